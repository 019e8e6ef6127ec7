#pragma once
// The outside services a phone would bring and the desktop has not: the
// social network, the system share sheet and the ad network. Each is chosen
// in the game's config file ("key = value" lines, "#" starts a comment) and
// stands behind its interface, so a real SDK can take its place:
//
//   social               = local | none      (default local)
//   social_name          = the local identity's first name
//   social_id            = its user id, 1 to 32 digits (without it no login succeeds)
//   social_picture       = its picture, an http(s) address (may be absent)
//   social_friends       = id|name[|picture], id|name ...
//   social_app_link      = the address the game was opened with (a request link)
//   social_requests      = requestid|data, ... (requests waiting for the identity)
//   share                = clipboard | none  (default clipboard)
//   ads                  = house | none      (default house)
//   ads_fail             = 1 makes every ad load fail (default 0)
//   ads_load_seconds     = how long a house ad takes to load (default 0.5)
//   ads_video_seconds    = the length of a house video (default 5)
//   ad_banner_unit, ad_rewarded_unit, ad_interstitial_unit = the ad unit ids
//   share_photo, invite_app_link, invite_preview = addresses of the link share and the app invite
#include <functional>
#include <optional>
#include <string>

#include "ads/ad_manager.h"
#include "platform/social/local_social_network.h"
#include "social/social_services.h"

namespace tablaro {

class Context;

struct StandInSettings {
    bool localSocial = true;
    social::LocalSocialSettings social;
    bool clipboardShare = true;
    bool houseAds = true;
    bool adsFail = false;
    double adsLoadSeconds = 0.5;
    float adsVideoSeconds = 5;
    AdUnitSettings adUnits;
    SocialLinkSettings links;
};

// The defaults overridden by the config file's keys (an empty path gives the
// defaults). Answers nothing and sets error for an unreadable file or a value
// of the wrong form (a bad id, a picture that is not http(s), an unknown choice).
std::optional<StandInSettings> loadStandInSettings(const std::string& configFile, std::string* error);

// Installs the chosen stand-ins into the context. tokenFolder keeps the local
// login across runs (empty: in memory); copy puts a text on the clipboard
// (empty: no clipboard, so the share sheet is left out).
void installStandIns(Context& context, const StandInSettings& settings, const std::string& tokenFolder,
                     std::function<bool(const std::string&)> copy);

}  // namespace tablaro
