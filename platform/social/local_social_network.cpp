/*
 * Plays a social network out of configured data: login, graph answers, dialogs and the app link.
 * Results are queued in pending_ through later(), and poll() runs those that are due, so a
 * callback does not run inside the call that asked for it. userId_ is the login state: the
 * constructor may restore it from the token file, a login sets it and logOut() clears it, and
 * graph calls and dialogs fail while it is empty. The callback queued by init() must have run
 * before a login can succeed.
 */
#include "platform/social/local_social_network.h"

#include <algorithm>
#include <fstream>

#include "platform/engine/display_text.h"

namespace tablaro::social {

namespace {

// An empty text fails, as do "-1" and "12a"; "0042" passes, since leading zeros are allowed.
bool isDigits(const std::string& s, size_t maxLength) {
    return !s.empty() && s.size() <= maxLength &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The message goes into error and, as JSON, into rawResult; resultDictionary stays empty, so
// text() finds nothing in a failed result.
SocialResult failed(std::string error) {
    SocialResult r;
    r.error = std::move(error);
    r.rawResult = nlohmann::json{{"error", {{"message", r.error}}}}.dump();
    return r;
}

SocialResult cancelledResult() {
    SocialResult r;
    r.cancelled = true;
    r.rawResult = R"({"cancelled":true})";
    r.resultDictionary = {{"cancelled", true}};
    return r;
}

// Goes through the text form so that rawResult and resultDictionary hold the same answer.
SocialResult fromJson(const nlohmann::json& j) { return resultFromRaw(j.dump()); }

}  // namespace

std::optional<std::string> identityProblem(const LocalIdentity& identity) {
    if (!isDigits(identity.id, 32)) return "the local identity's id must be 1 to 32 digits";
    // One bad friend id rejects the whole identity, and the constructor then drops it, so logins
    // fail.
    for (const auto& f : identity.friends)
        if (!isDigits(f.id, 32)) return "a friend's id must be 1 to 32 digits";
    return std::nullopt;
}

LocalSocialNetwork::LocalSocialNetwork(LocalSocialSettings settings) : settings_(std::move(settings)) {
    if (settings_.identity && identityProblem(*settings_.identity)) settings_.identity.reset();
    // A kept token counts only for the identity now configured.
    if (!settings_.tokenFile.empty() && settings_.identity) {
        std::ifstream in(settings_.tokenFile);
        std::string kept;
        // Only the first line is compared. A token of another identity leaves the player logged
        // out, and the file stays as it was until the next login or logout.
        if (in && std::getline(in, kept) && kept == settings_.identity->id) userId_ = kept;
    }
}

// Queued between polls 5 and 6, an answer is marked 6 and runs in the next poll; queued by a
// callback during poll 6, it is marked 7. The marks never decrease along the queue, so poll() can
// stop at the first one not yet due.
void LocalSocialNetwork::later(std::function<void()> fn) { pending_.emplace_back(polls_ + 1, std::move(fn)); }

void LocalSocialNetwork::answer(Callback done, SocialResult result) {
    if (!done) return;
    later([done = std::move(done), result = std::move(result)] { done(result); });
}

void LocalSocialNetwork::poll() {
    ++polls_;
    // Answers queued during this poll wait for the next one.
    std::deque<std::pair<unsigned long long, std::function<void()>>> due;
    // Due answers are moved out before any runs, because a callback may add to pending_ while the
    // loop below is going.
    while (!pending_.empty() && pending_.front().first <= polls_) {
        due.push_back(std::move(pending_.front()));
        pending_.pop_front();
    }
    for (auto& [at, fn] : due) fn();
}

void LocalSocialNetwork::init(std::function<void()> onInitComplete) {
    later([this, done = std::move(onInitComplete)] {
        initialized_ = true;
        if (done) done();
    });
}

// After a logout this writes an empty line, which equals no valid id, so the next run starts
// logged out.
void LocalSocialNetwork::saveToken() const {
    if (settings_.tokenFile.empty()) return;
    std::ofstream out(settings_.tokenFile, std::ios::trunc);
    if (out) out << userId_ << "\n";
}

void LocalSocialNetwork::logInWithReadPermissions(const std::vector<std::string>&, Callback done) {
    if (!initialized_) return answer(std::move(done), failed("the social network is not initialised"));
    if (!settings_.identity) return answer(std::move(done), failed("no local identity is configured"));
    // The token is there when the answer is.
    later([this, done = std::move(done)] {
        if (!settings_.identity) return;
        // Set and saved before the callback, which may therefore make graph calls straight away.
        userId_ = settings_.identity->id;
        saveToken();
        if (done) done(fromJson({{"user_id", userId_}, {"granted_permissions", "public_profile"}}));
    });
}

void LocalSocialNetwork::logOut() {
    userId_.clear();
    saveToken();
}

const LocalFriend* LocalSocialNetwork::friendById(const std::string& id) const {
    if (!settings_.identity) return nullptr;
    for (const auto& f : settings_.identity->friends)
        if (f.id == id) return &f;
    return nullptr;
}

SocialResult LocalSocialNetwork::graphGet(const std::string& fullPath) const {
    std::string path = fullPath;
    // "/me?fields=first_name" and "me?fields=first_name" both end up as the node "me"; without a
    // "?" the whole path is the node.
    if (!path.empty() && path[0] == '/') path.erase(0, 1);
    const auto q = path.find('?');
    const std::string node = path.substr(0, q);
    // An identity must be configured here. api() ensures it by checking the login first, as
    // userId_ is only filled from a configured identity.
    const LocalIdentity& me = *settings_.identity;
    auto picture = [](const std::string& url) {
        if (url.empty()) return fromJson({{"data", {{"is_silhouette", true}}}});
        return fromJson({{"data", {{"url", url}, {"is_silhouette", false}, {"width", 100}, {"height", 100}}}});
    };
    if (node == "me") return fromJson({{"first_name", me.firstName}, {"id", me.id}});
    // The player is not in the friends list, so their own id has to be matched before the friend
    // lookup below.
    if (node == "me/picture" || node == me.id + "/picture") return picture(me.picture);
    if (const auto slash = node.find('/'); slash != std::string::npos && node.substr(slash) == "/picture") {
        if (const LocalFriend* f = friendById(node.substr(0, slash))) return picture(f->picture);
        return failed("unknown user " + node.substr(0, slash));
    }
    // For "77_123" the request is 77 and the user 123; it is answered only when 123 is the
    // player's own id.
    if (const auto underscore = node.find('_'); underscore != std::string::npos) {
        const std::string requestId = node.substr(0, underscore);
        if (node.substr(underscore + 1) != me.id) return failed("the request is not for this user");
        for (const auto& r : settings_.requests)
            if (r.requestId == requestId)
                return fromJson({{"id", node}, {"data", r.data}, {"message", "a request"}});
        return failed("no request " + requestId);
    }
    return failed("unsupported graph path " + node);
}

void LocalSocialNetwork::api(const std::string& path, HttpMethod method, Callback done) {
    // Recorded before the checks, so refused calls are listed too.
    graphCalls_.push_back((method == HttpMethod::GET ? "GET " : method == HttpMethod::DELETE ? "DELETE " : "POST ") + path);
    if (!isLoggedIn()) return answer(std::move(done), failed("no user is logged in"));
    // The answer is worked out now and delivered at a later poll, so a request deleted in between
    // still appears in it.
    if (method == HttpMethod::GET) return answer(std::move(done), graphGet(path));
    if (method == HttpMethod::DELETE) {
        // Brought to the same form as in graphGet(): "/77_123" gives the node "77_123" and the
        // request id "77".
        std::string node = path.substr(0, path.find('?'));
        if (!node.empty() && node[0] == '/') node.erase(0, 1);
        const auto underscore = node.find('_');
        const std::string requestId = node.substr(0, underscore);
        auto& rs = settings_.requests;
        const auto it = std::find_if(rs.begin(), rs.end(), [&](const LocalRequest& r) { return r.requestId == requestId; });
        if (it == rs.end()) return answer(std::move(done), failed("no request " + requestId));
        rs.erase(it);
        deleted_.push_back(node);
        return answer(std::move(done), fromJson({{"success", true}}));
    }
    answer(std::move(done), failed("unsupported graph method"));
}

// Both ways lead through later(), so then runs from poll() even if the prompt answers at once.
// Without a prompt the configured answer is used and the texts are not shown.
void LocalSocialNetwork::ask(const std::string& title, const std::string& question, const std::string& yes,
                             std::function<void(bool)> then) {
    if (prompt_) {
        // The prompt's answer still reaches the caller a frame later, like a dialog's.
        prompt_(title, question, yes, [this, then = std::move(then)](bool confirmed) {
            later([then, confirmed] { then(confirmed); });
        });
        return;
    }
    later([then = std::move(then), confirmed = settings_.dialogsConfirm] { then(confirmed); });
}

void LocalSocialNetwork::appRequest(const AppRequest& request, Callback done) {
    if (!isLoggedIn()) return answer(std::move(done), failed("no user is logged in"));
    std::vector<std::string> to = request.to;
    if (to.empty())
        for (const auto& f : settings_.identity->friends) to.push_back(f.id);
    // With five recipients and a limit of three, the first three stay. A limit of 0 cuts nothing.
    if (request.maxRecipients > 0 && static_cast<int>(to.size()) > request.maxRecipients)
        to.resize(static_cast<size_t>(request.maxRecipients));
    if (to.empty()) return answer(std::move(done), cancelledResult());
    std::string names;
    for (size_t i = 0; i < to.size(); ++i) {
        // Three names read "A, B and C". A recipient who is not a configured friend is shown by
        // id.
        const LocalFriend* f = friendById(to[i]);
        // Names from the network are cut for the dialog; the ids stay whole.
        names += (i == 0 ? "" : i + 1 == to.size() ? " and " : ", ") + cutForDisplay(f ? f->name : to[i], 16);
    }
    ask(request.title, "Send \"" + request.message + "\" to " + names + "?", "Send",
        [this, request, to, done = std::move(done)](bool confirmed) {
            if (!confirmed) {
                if (done) done(cancelledResult());
                return;
            }
            std::string joined;
            for (const auto& id : to) joined += (joined.empty() ? "" : ",") + id;
            // Added before the answer is built, so the first request is numbered 1000001.
            sent_.emplace_back(request, to);
            if (done) done(fromJson({{"request", std::to_string(1000000 + sent_.size())}, {"to", joined}}));
        });
}

void LocalSocialNetwork::shareLink(const ShareLinkContent& content, Callback done) {
    if (!isLoggedIn()) return answer(std::move(done), failed("no user is logged in"));
    ask(content.contentTitle, "Post \"" + content.contentTitle + "\" (" + content.contentDescription + ") to your timeline?",
        "Post", [done = std::move(done)](bool confirmed) {
            if (!done) return;
            if (!confirmed) return done(cancelledResult());
            done(fromJson({{"posted", true}, {"postId", "1_1"}}));
        });
}

// Unlike the other two dialogs it asks nothing: a logged-in player gets a completed answer.
void LocalSocialNetwork::appInvite(const std::string&, const std::string&, Callback done) {
    if (!isLoggedIn()) return answer(std::move(done), failed("no user is logged in"));
    answer(std::move(done), fromJson({{"didComplete", true}}));
}

// Needs neither init() nor a login.
void LocalSocialNetwork::getAppLink(Callback done) { answer(std::move(done), fromJson({{"url", settings_.appLink}})); }

}  // namespace tablaro::social
