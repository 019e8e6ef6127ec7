#pragma once
// What the leaderboard needs from the social network and the web to show a
// player's own picture: a graph request for the picture's address and a
// picture download. Both are services of the context, put there by the social
// login (or by tests, with fakes); without them a social picture is never
// shown and the image keeps what it had.
//
// Callbacks of both run later, on the main loop, exactly once (the
// implementation hands answers over from its own thread where it has one).
#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tablaro {

// One answer of the social network's graph.
struct GraphAnswer {
    bool cancelled = false;
    std::string error;                                 // empty: no error
    nlohmann::json result = nlohmann::json::object();  // the parsed answer
};

class SocialGraph {
  public:
    virtual ~SocialGraph() = default;
    using Callback = std::function<void(const GraphAnswer&)>;
    // A GET of path ("/123/picture?...") with the current access token.
    virtual void graphGet(const std::string& path, Callback done) = 0;
};

// A downloaded picture, decoded and registered with the window under a sprite
// name that an Image can show (the whole picture, pivot at its centre).
struct DownloadedPicture {
    std::string sprite;
    int width = 0;   // pixels
    int height = 0;  // pixels
};

class PictureDownloader {
  public:
    virtual ~PictureDownloader() = default;
    using Callback = std::function<void(std::optional<DownloadedPicture>)>;
    // Downloads url (an http or https address) and decodes it as an image.
    // Answers nothing when the transfer fails, the body is larger than
    // maxBytes (the transfer is stopped there) or does not decode.
    virtual void download(const std::string& url, size_t maxBytes, Callback done) = 0;
};

// The largest picture body taken from the web.
inline constexpr size_t MAX_PICTURE_BYTES = 1 << 20;

// True for an http:// or https:// address (scheme in any case) with a host,
// at most 2048 bytes and free of spaces and control characters. Addresses
// from outside answers are downloaded only when this holds.
bool isPictureAddress(const std::string& url);

// True for a social-network user id as it may go into a graph path: 1 to 32
// decimal digits.
bool isSocialUserId(const std::string& id);

class Context;
class Image;

// Asks the graph for the picture at path ("me/picture?...&redirect=false"),
// downloads the address it answers (http(s) only, at most MAX_PICTURE_BYTES)
// and shows it in image, unless alive has expired by then. Without a graph
// or a downloader, or on any failure, the image keeps what it shows (logged).
void loadSocialPicture(Context& context, const std::string& path, Image* image, std::weak_ptr<void> alive);

// The graph path of a player's square 100-pixel picture, answered as an
// address ("data" -> "url") instead of a redirect.
std::string pictureGraphPath(const std::string& playerid);

}  // namespace tablaro
