/*
 * Passes the menu's requests on to the ad, social and share services. Each call looks its service
 * up in the context again and nothing is kept between calls, so a service registered later is used
 * from the next call on. The requests are dropped with a log line when the lookup finds nothing,
 * while the two const queries answer without logging.
 */
#include "menu/menu_services.h"

#include "platform/ads/ad_service.h"
#include "platform/engine/context.h"
#include "platform/share/share_sheet.h"
#include "platform/social/social_actions.h"
#include "profile/level_manager.h"

namespace tablaro::menuservices {

void setBannerShown(Context& ctx, bool shown) {
    if (AdService* ads = ctx.service<AdService>()) {
        shown ? ads->showAd() : ads->hideAd();
        return;
    }
    ctx.log().debug(shown ? "ads: no ad service to show the banner" : "ads: no ad service to hide the banner");
}

bool hasAds(const Context& ctx) { return ctx.service<AdService>() != nullptr; }

// False has two sources the caller can't tell apart: no service at all, or the service's own
// answer.
bool showRewardedVideo(Context& ctx) {
    if (AdService* ads = ctx.service<AdService>()) return ads->showRewardedVideo();
    ctx.log().debug("ads: no ad service, so no rewarded video");
    return false;
}

void retryRewardedVideo(Context& ctx) {
    if (AdService* ads = ctx.service<AdService>()) return ads->RetryRewardedVideo();
    ctx.log().debug("ads: no ad service to request a rewarded video");
}

// Falls back to the constant, so a caller has an amount to display even when hasAds() is false.
int32_t rewardedVideoCoins(const Context& ctx) {
    const AdService* ads = ctx.service<AdService>();
    return ads ? ads->watchAdCoins() : WATCH_VIDEO_COINS;
}

void inviteFriends(Context& ctx) {
    if (SocialActions* social = ctx.service<SocialActions>()) return social->Challenge();
    ctx.log().debug("social: no social-network controller for the invite request");
}

void shareOnSocialNetwork(Context& ctx) {
    if (SocialActions* social = ctx.service<SocialActions>()) return social->ShareFacebook();
    ctx.log().debug("social: no social-network controller for the link share");
}

void socialLoginButton(Context& ctx) {
    if (SocialActions* social = ctx.service<SocialActions>()) return social->FacebookButtonClick();
    ctx.log().debug("social: no social-network controller for the login button");
}

void shareText(Context& ctx, const std::string& message) {
    if (ShareSheet* sheet = ctx.service<ShareSheet>()) return sheet->ShareRoomId(message);
    ctx.log().debug("share: no share sheet for: " + message);
}

}  // namespace tablaro::menuservices
