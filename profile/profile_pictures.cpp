/*
 * Checks picture addresses and user ids, and loads a social picture in two asynchronous steps.
 * loadSocialPicture asks the graph for an address, and the answer's callback passes that address
 * to the downloader. The sprite changes only at the very end, so a failure on the way leaves the
 * image as it was.
 */
#include "profile/profile_pictures.h"

#include <algorithm>
#include <cctype>

#include "platform/engine/components.h"
#include "platform/engine/context.h"

namespace tablaro {

namespace {

constexpr size_t MAX_ADDRESS_BYTES = 2048;
constexpr size_t MAX_USER_ID_DIGITS = 32;

// Only text is lowered, so prefix must be given in lower case.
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
        // Without the cast, bytes above 0x7f could be negative where char is signed and would fail
        // the comparison; as it is, they pass.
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

void loadSocialPicture(Context& ctx, const std::string& path, Image* image, std::weak_ptr<void> alive) {
    SocialGraph* graph = ctx.service<SocialGraph>();
    if (!graph || !image) return;
    Context* c = &ctx;
    // The callbacks hold plain pointers. The weak alive guards image, while the context is used
    // for logging before that check and so must outlive both requests.
    graph->graphGet(path, [c, image, alive](const GraphAnswer& answer) {
        if (answer.cancelled || !answer.error.empty()) {
            c->log().info(cat("picture not given: ", answer.cancelled ? "cancelled" : answer.error));
            return;
        }
        const nlohmann::json& r = answer.result;
        // The order matters: each test makes the next lookup valid, because indexing a const json
        // object with a missing key is undefined.
        if (!r.is_object() || !r.contains("data") || !r["data"].is_object() || !r["data"].contains("url") ||
            !r["data"]["url"].is_string()) {
            c->log().info("picture answer without an address");
            return;
        }
        const std::string url = r["data"]["url"].get<std::string>();
        PictureDownloader* downloader = c->service<PictureDownloader>();
        if (!isPictureAddress(url) || !downloader || alive.expired()) return;
        downloader->download(url, MAX_PICTURE_BYTES, [c, image, alive](std::optional<DownloadedPicture> picture) {
            if (!picture) {
                c->log().info("picture download failed or was no picture");
                return;
            }
            // Checked again because the image's owner may have gone during the download.
            if (alive.expired()) return;
            image->sprite = picture->sprite;
        });
    });
}

std::string pictureGraphPath(const std::string& playerid) {
    return "/" + playerid + "/picture?type=square&width=100&height=100&redirect=false";
}

}  // namespace tablaro
