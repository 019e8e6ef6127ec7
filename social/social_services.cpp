/*
 * Adapts one SocialNetwork to the interfaces the profile code asks for, login state and graph
 * reads, and registers all three in the context. The adapters share ownership of the network.
 */
#include "social/social_services.h"

#include "platform/engine/context.h"
#include "platform/social/social_network.h"
#include "profile/player_login.h"
#include "profile/profile_pictures.h"

namespace tablaro {

namespace {

class NetworkLogin : public PlayerLogin {
  public:
    explicit NetworkLogin(std::shared_ptr<social::SocialNetwork> n) : network_(std::move(n)) {}
    bool isLoggedIn() const override { return network_->isInitialized() && network_->isLoggedIn(); }
    // Goes through isLoggedIn, so a user id left in the network is not reported after a logout.
    std::string userId() const override { return isLoggedIn() ? network_->accessTokenUserId() : std::string(); }

  private:
    std::shared_ptr<social::SocialNetwork> network_;
};

class NetworkGraph : public SocialGraph {
  public:
    explicit NetworkGraph(std::shared_ptr<social::SocialNetwork> n) : network_(std::move(n)) {}
    void graphGet(const std::string& path, Callback done) override {
        // The callback is moved into the lambda, which outlives this call. It may be empty; the
        // answer is then dropped.
        network_->api(path, social::HttpMethod::GET, [done = std::move(done)](const social::SocialResult& r) {
            GraphAnswer answer;
            answer.cancelled = r.cancelled;
            answer.error = r.error;
            answer.result = r.resultDictionary;
            if (done) done(answer);
        });
    }

  private:
    std::shared_ptr<social::SocialNetwork> network_;
};

}  // namespace

// The network must not be null, since the adapters use it unchecked.
void installSocialNetwork(Context& context, std::shared_ptr<social::SocialNetwork> network) {
    context.setService<social::SocialNetwork>(network);
    context.setService<PlayerLogin>(std::make_shared<NetworkLogin>(network));
    context.setService<SocialGraph>(std::make_shared<NetworkGraph>(network));
    // A weak pointer keeps the poller from holding the network alive. lock keeps it alive for the
    // length of one poll.
    std::weak_ptr<social::SocialNetwork> weak = network;
    context.addFramePoller([weak] {
        if (auto n = weak.lock()) n->poll();
    });
}

}  // namespace tablaro
