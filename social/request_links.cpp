/*
 * Parses app links and request data by plain text search, and answers nothing as soon as a part
 * does not fit. The accepted results consist of digits, commas or one underscore, so callers can
 * place them in a graph path.
 */
#include "social/request_links.h"

#include <algorithm>

namespace tablaro::requests {

namespace {

// An empty text fails too. Comparing with '0' and '9' keeps the test independent of the locale.
bool allDigits(const std::string& s, size_t maxLength) {
    return !s.empty() && s.size() <= maxLength &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

constexpr size_t MAX_ID_TEXT = 512;

}  // namespace

std::optional<std::string> requestIdText(const std::string& appLinkUrl) {
    const auto question = appLinkUrl.find('?');
    if (question == std::string::npos) return std::nullopt;
    std::string query = appLinkUrl.substr(question + 1);
    // The fragment is cut off first, so markers after a '#' are not found.
    if (const auto hash = query.find('#'); hash != std::string::npos) query.erase(hash);
    static const std::string START = "request_ids=", END = "&ref=";
    const auto start = query.find(START);
    if (start == std::string::npos) return std::nullopt;
    const auto from = start + START.size();
    const auto end = query.find(END, from);
    if (end == std::string::npos) return std::nullopt;
    std::string ids;
    for (size_t i = from; i < end; ++i) {
        const char c = query[i];
        // "12%2C34" becomes "12,34": the step of 2 and the loop's own increment skip the three
        // characters together. The bound keeps the escape from reaching into the end marker.
        if (c == '%' && i + 2 < end && query[i + 1] == '2' &&
            (query[i + 2] == 'C' || query[i + 2] == 'c')) {
            ids += ',';
            i += 2;
            continue;
        }
        if (!(c >= '0' && c <= '9') && c != ',') return std::nullopt;
        ids += c;
    }
    if (ids.empty() || ids.size() > MAX_ID_TEXT) return std::nullopt;
    // Refuses a text made of commas alone.
    if (std::none_of(ids.begin(), ids.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    return ids;
}

std::optional<std::string> roomCodeOfRequest(const std::string& data) {
    if (data.find(INVITE_DATA) != std::string::npos) return std::nullopt;
    if (!allDigits(data, 8)) return std::nullopt;
    return data;
}

bool isRequestObjectId(const std::string& id) {
    const auto underscore = id.find('_');
    if (underscore == std::string::npos) return allDigits(id, 64);
    // A second underscore ends up in the right part and fails there, so "1_2_3" is refused.
    return allDigits(id.substr(0, underscore), 64) && allDigits(id.substr(underscore + 1), 32);
}

}  // namespace tablaro::requests
