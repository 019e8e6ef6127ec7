#pragma once
// The social network's stand-in: a local provider that behaves like a real
// SDK without reaching any network. It initialises, and logs in only when a
// local identity is configured (a name, a user id of 1 to 32 digits, a
// picture address, friends); otherwise the login fails cleanly. Graph answers
// come from that configuration, one frame or more after the request, as a
// real SDK's do. Its dialogs (app request, link share) ask the player
// through a prompt the game supplies (a yes/no question); without a prompt
// they answer as `dialogsConfirm` says.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/social/social_network.h"

namespace tablaro::social {

struct LocalFriend {
    std::string id;
    std::string name;
    std::string picture;  // an address; may be empty
};

struct LocalIdentity {
    std::string firstName;
    std::string id;       // 1 to 32 decimal digits
    std::string picture;  // an http(s) address of the profile picture; may be empty
    std::vector<LocalFriend> friends;
};

// A request waiting on the social network for this player (as a friend's
// app request would leave it), and the app link that opened the game.
struct LocalRequest {
    std::string requestId;  // digits
    std::string data;       // "invite" or a room code
};

struct LocalSocialSettings {
    std::optional<LocalIdentity> identity;
    std::string appLink;                  // the address the game was opened with; may be empty
    std::vector<LocalRequest> requests;   // answered to GET "/<requestId>_<userId>"
    bool dialogsConfirm = true;           // dialogs' answer when no prompt is set
    // A file that keeps the login across runs (the access token's user id),
    // like a real SDK's kept token; empty keeps it in memory only.
    std::string tokenFile;
};

// Why a configured identity cannot be used (an id that is not 1 to 32
// digits, a friend without an id), or nothing when it can.
std::optional<std::string> identityProblem(const LocalIdentity& identity);

class LocalSocialNetwork : public SocialNetwork {
  public:
    explicit LocalSocialNetwork(LocalSocialSettings settings);

    // The player's yes/no answer to a dialog's question; the answer may come
    // at any later time.
    using Prompt = std::function<void(const std::string& title, const std::string& question,
                                      const std::string& yes, std::function<void(bool)> answer)>;
    void setPrompt(Prompt prompt) { prompt_ = std::move(prompt); }

    void init(std::function<void()> onInitComplete) override;
    bool isInitialized() const override { return initialized_; }
    bool isLoggedIn() const override { return !userId_.empty(); }
    void logInWithReadPermissions(const std::vector<std::string>& permissions, Callback done) override;
    void logOut() override;
    std::string accessTokenUserId() const override { return userId_; }
    void api(const std::string& path, HttpMethod method, Callback done) override;
    void appRequest(const AppRequest& request, Callback done) override;
    void shareLink(const ShareLinkContent& content, Callback done) override;
    void appInvite(const std::string& appLinkUrl, const std::string& previewImageUrl, Callback done) override;
    void getAppLink(Callback done) override;
    void poll() override;

    // Graph requests asked so far, as "GET path" or "DELETE path" (tests).
    const std::vector<std::string>& graphCalls() const { return graphCalls_; }
    // Requests deleted so far (tests).
    const std::vector<std::string>& deletedRequests() const { return deleted_; }
    // App requests sent so far, with their recipients (tests).
    const std::vector<std::pair<AppRequest, std::vector<std::string>>>& sentRequests() const { return sent_; }

  private:
    // Answers at the first poll after the current one.
    void later(std::function<void()> fn);
    void answer(Callback done, SocialResult result);
    void ask(const std::string& title, const std::string& question, const std::string& yes,
             std::function<void(bool)> then);
    SocialResult graphGet(const std::string& path) const;
    const LocalFriend* friendById(const std::string& id) const;
    void saveToken() const;

    LocalSocialSettings settings_;
    Prompt prompt_;
    bool initialized_ = false;
    std::string userId_;
    unsigned long long polls_ = 0;
    std::deque<std::pair<unsigned long long, std::function<void()>>> pending_;
    std::vector<std::string> deleted_;
    std::vector<std::string> graphCalls_;
    std::vector<std::pair<AppRequest, std::vector<std::string>>> sent_;
};

}  // namespace tablaro::social
