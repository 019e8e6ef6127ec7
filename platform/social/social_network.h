#pragma once
// The social network as the game reaches it: initialisation, the login with
// its access token, graph requests and the three dialogs (app request, link
// share, app invite), and the app link that opened the game. A real SDK or
// the local stand-in (local_social_network.h) implements it; the game never
// knows which one it has.
//
// Threading: every call is made on the main loop, and every callback runs on
// the main loop, later (never inside the call that asked), exactly once. An
// implementation whose SDK answers on its own thread hands the answers over
// in poll(), which the game calls once per frame.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tablaro::social {

// The result of a login, a graph request or a dialog: an error text (empty
// when none), the cancelled flag, the raw answer and its decoded JSON (an
// object; empty when the raw text was no JSON object).
struct SocialResult {
    std::string error;
    bool cancelled = false;
    std::string rawResult;
    nlohmann::json resultDictionary = nlohmann::json::object();

    bool ok() const { return error.empty() && !cancelled; }
    // A text at `key` of the decoded answer, or empty when absent or not a text.
    std::string text(const std::string& key) const;
};

// Builds a result from a raw JSON text; a text that is no JSON object gives
// an empty dictionary (the raw text is kept).
SocialResult resultFromRaw(std::string raw);

enum class HttpMethod { GET, POST, DELETE };

struct AppRequest {
    std::string message;
    std::vector<std::string> to;          // preset recipients
    std::vector<std::string> filters;
    std::vector<std::string> excludeIds;
    int maxRecipients = 0;                // 0: the network's own limit
    std::string data;
    std::string title;
};

struct ShareLinkContent {
    std::string contentURL;
    std::string contentTitle;
    std::string contentDescription;
    std::string photoURL;
};

class SocialNetwork {
  public:
    virtual ~SocialNetwork() = default;
    using Callback = std::function<void(const SocialResult&)>;

    virtual void init(std::function<void()> onInitComplete) = 0;
    virtual bool isInitialized() const = 0;
    virtual bool isLoggedIn() const = 0;
    // Read permissions; empty asks for the public profile only.
    virtual void logInWithReadPermissions(const std::vector<std::string>& permissions, Callback done) = 0;
    virtual void logOut() = 0;
    // The user id of the current access token; empty when logged out.
    virtual std::string accessTokenUserId() const = 0;
    // A graph request with the current access token. `path` starts with "/"
    // or names an edge relative to the root ("me?fields=first_name").
    virtual void api(const std::string& path, HttpMethod method, Callback done) = 0;
    // The app request dialog; its answer carries "request" and "to" (the
    // recipients' ids joined by ",").
    virtual void appRequest(const AppRequest& request, Callback done) = 0;
    // The share-link dialog; its answer carries "posted" (true once posted).
    virtual void shareLink(const ShareLinkContent& content, Callback done) = 0;
    // The app invite dialog.
    virtual void appInvite(const std::string& appLinkUrl, const std::string& previewImageUrl, Callback done) = 0;
    // The app link that opened the game; its answer's "url" is empty when none.
    virtual void getAppLink(Callback done) = 0;
    // Hands over answers that are due; called on the main loop once per frame.
    virtual void poll() {}
};

}  // namespace tablaro::social
