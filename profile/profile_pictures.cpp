#include "profile/profile_pictures.h"

#include <algorithm>
#include <cctype>

namespace tablaro {

namespace {

constexpr size_t MAX_ADDRESS_BYTES = 2048;
constexpr size_t MAX_USER_ID_DIGITS = 32;

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

bool isPictureAddress(const std::string& url) {
    if (url.size() > MAX_ADDRESS_BYTES) return false;
    size_t hostStart = 0;
    if (startsWithNoCase(url, "https://"))
        hostStart = 8;
    else if (startsWithNoCase(url, "http://"))
        hostStart = 7;
    else
        return false;
    const bool clean = std::all_of(url.begin(), url.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u != 0x7f;
    });
    if (!clean) return false;
    // A host must follow the scheme: not empty, not starting with a path.
    return hostStart < url.size() && url[hostStart] != '/' && url[hostStart] != '?' &&
           url[hostStart] != '#';
}

bool isSocialUserId(const std::string& id) {
    return !id.empty() && id.size() <= MAX_USER_ID_DIGITS &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string pictureGraphPath(const std::string& playerid) {
    return "/" + playerid + "/picture?type=square&width=100&height=100&redirect=false";
}

}  // namespace tablaro
