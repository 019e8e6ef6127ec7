#pragma once
// The menu's calls into the ads, the social network and the share sheet,
// through the context's services. Where a service is absent the request is
// logged at debug level and nothing visible happens (a video then counts as
// not available).
#include <cstdint>
#include <string>

namespace tablaro {

class Context;

namespace menuservices {

void setBannerShown(Context& context, bool shown);
bool hasAds(const Context& context);
// Answers false when no rewarded video can be shown.
bool showRewardedVideo(Context& context);
void retryRewardedVideo(Context& context);
// The coins a rewarded video pays (500 without an ad service).
int32_t rewardedVideoCoins(const Context& context);
void inviteFriends(Context& context);
void shareOnSocialNetwork(Context& context);
void socialLoginButton(Context& context);
void shareText(Context& context, const std::string& message);

}  // namespace menuservices
}  // namespace tablaro
