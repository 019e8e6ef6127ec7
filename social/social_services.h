#pragma once
// Connects a context to a social network: the network itself (polled once
// per frame), the login state the score saves ask for (PlayerLogin) and the
// graph the pictures of the table and the leaderboard ask (SocialGraph).
#include <memory>
#include <string>

namespace tablaro {

class Context;
namespace social {
class SocialNetwork;
}

// The addresses the social controller shares and invites with; settings of
// the build, put into the context beside the network.
struct SocialLinkSettings {
    std::string shareUrl = "https://play.google.com/store/apps/details?id=com.tablaro.game";
    std::string sharePhotoUrl = "https://tablaro.example/promo.png";
    std::string inviteAppLinkUrl = "https://tablaro.example/app";
    std::string invitePreviewUrl = "https://tablaro.example/preview.png";
};

void installSocialNetwork(Context& context, std::shared_ptr<social::SocialNetwork> network);

}  // namespace tablaro
