/*
 * Turns the config file into a StandInSettings and installs the services it chooses. Loading reads
 * all lines into a map of trimmed keys and values, then checks key by key and stops at the first
 * bad value, so a caller gets either complete settings or none. Installing trusts those checks and
 * registers each chosen service in the context, where the rest of the game looks it up.
 */
#include "game/stand_in_setup.h"

#include <fstream>
#include <map>

#include "platform/ads/house_ads.h"
#include "platform/engine/context.h"
#include "platform/engine/overlay.h"
#include "platform/share/clipboard_share.h"
#include "profile/profile_pictures.h"

namespace tablaro {

namespace {

// Text made up only of spaces, tabs and line ends gives an empty string. Stripping "\r" lets files
// with Windows line ends read the same.
std::string trim(const std::string& s) {
    const auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    return s.substr(begin, s.find_last_not_of(" \t\r\n") - begin + 1);
}

// Keeps empty parts and returns at least one: "a,,b" split by a comma gives "a", "" and "b", and
// an empty text gives one empty part. Callers therefore test for an empty value before splitting.
std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const auto at = text.find(by, start);
        out.push_back(trim(text.substr(start, at == std::string::npos ? std::string::npos : at - start)));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

// Writes out only on success, so a default survives a refusal. The whole text must be a number:
// "5s" fails because one character of two was used. The range includes both ends, and the negated
// test also refuses NaN, which compares false with everything. std::stod throws for text without a
// number or one too large.
bool parseNumber(const std::string& text, double low, double high, double& out) {
    try {
        size_t used = 0;
        const double v = std::stod(text, &used);
        if (used != text.size() || !(v >= low && v <= high)) return false;
        out = v;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// The error pointer is written without a null check, so callers must pass a real string.
std::optional<StandInSettings> loadStandInSettings(const std::string& configFile, std::string* error) {
    StandInSettings s;
    if (configFile.empty()) return s;
    std::ifstream in(configFile);
    if (!in) {
        *error = "cannot read the settings file " + configFile;
        return std::nullopt;
    }
    // A repeated key keeps its last value, and the order of the lines does not matter. Keys that
    // no check below asks for are ignored without an error.
    std::map<std::string, std::string> v;
    std::string line;
    while (std::getline(in, line)) {
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        // Only the first equals sign separates, so "k = a=b" gives the key "k" and the value
        // "a=b". Lines without one are skipped.
        const auto eq = line.find('=');
        if (eq != std::string::npos) v[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    auto bad = [&](const std::string& key, const std::string& why) {
        *error = configFile + " (" + key + "): " + why;
        return std::nullopt;
    };
    // An absent key counts as success and keeps the default; false means the key is there with
    // some other text, an empty one included.
    auto choice = [&](const char* key, const char* on, const char* off, bool& out) {
        if (!v.count(key)) return true;
        if (v[key] == on) out = true;
        else if (v[key] == off) out = false;
        else return false;
        return true;
    };
    if (!choice("social", "local", "none", s.localSocial)) return bad("social", "expected local or none");
    if (!choice("share", "clipboard", "none", s.clipboardShare)) return bad("share", "expected clipboard or none");
    if (!choice("ads", "house", "none", s.houseAds)) return bad("ads", "expected house or none");
    if (!choice("ads_fail", "1", "0", s.adsFail)) return bad("ads_fail", "expected 0 or 1");
    if (v.count("ads_load_seconds") && !parseNumber(v["ads_load_seconds"], 0, 60, s.adsLoadSeconds))
        return bad("ads_load_seconds", "expected seconds from 0 to 60");
    if (v.count("ads_video_seconds")) {
        // The setting is a float while parseNumber fills a double, hence the detour.
        double seconds = 0;
        if (!parseNumber(v["ads_video_seconds"], 1, 120, seconds))
            return bad("ads_video_seconds", "expected seconds from 1 to 120");
        s.adsVideoSeconds = static_cast<float>(seconds);
    }
    auto address = [&](const char* key, std::string& out) {
        if (!v.count(key)) return true;
        if (!isPictureAddress(v[key])) return false;
        out = v[key];
        return true;
    };
    for (auto [key, target] : {std::pair<const char*, std::string*>{"share_photo", &s.links.sharePhotoUrl},
                               {"invite_app_link", &s.links.inviteAppLinkUrl},
                               {"invite_preview", &s.links.invitePreviewUrl}})
        if (!address(key, *target)) return bad(key, "expected an http(s) address");
    // Unit ids are taken as they stand, and an empty value keeps the default.
    for (auto [key, target] : {std::pair<const char*, std::string*>{"ad_banner_unit", &s.adUnits.Android_Banner_Ad_Unit},
                               {"ad_rewarded_unit", &s.adUnits.Android_Rewarded_Ad_Unit},
                               {"ad_interstitial_unit", &s.adUnits.Android_Interstitials_Ad_Unit}})
        if (v.count(key) && !v[key].empty()) *target = v[key];

    // Without a social_id the name, picture and friends are not looked at, so mistakes in them go
    // unreported.
    if (v.count("social_id") && !v["social_id"].empty()) {
        social::LocalIdentity id;
        id.id = v["social_id"];
        id.firstName = v.count("social_name") ? v["social_name"] : std::string();
        if (v.count("social_picture") && !v["social_picture"].empty()) {
            if (!isPictureAddress(v["social_picture"])) return bad("social_picture", "expected an http(s) address");
            id.picture = v["social_picture"];
        }
        if (v.count("social_friends") && !v["social_friends"].empty()) {
            for (const auto& entry : split(v["social_friends"], ',')) {
                // "7|Ann" gives two parts and "7|Ann|" three with an empty picture, which counts
                // as none. A trailing comma in the list makes an empty entry with one part, which
                // is refused.
                const auto parts = split(entry, '|');
                if (parts.size() < 2 || parts.size() > 3) return bad("social_friends", "expected id|name[|picture]");
                social::LocalFriend f{parts[0], parts[1], parts.size() == 3 ? parts[2] : std::string()};
                if (!f.picture.empty() && !isPictureAddress(f.picture))
                    return bad("social_friends", "a friend's picture must be an http(s) address");
                id.friends.push_back(f);
            }
        }
        // Runs after the friends are added, so the check sees the whole identity before it is
        // stored.
        if (auto problem = social::identityProblem(id)) return bad("social_id", *problem);
        s.social.identity = id;
    }
    if (v.count("social_app_link")) s.social.appLink = v["social_app_link"];
    if (v.count("social_requests") && !v["social_requests"].empty()) {
        for (const auto& entry : split(v["social_requests"], ',')) {
            const auto parts = split(entry, '|');
            // The data may be empty, as in "5|", but the request id may not.
            if (parts.size() != 2 || parts[0].empty()) return bad("social_requests", "expected requestid|data");
            s.social.requests.push_back({parts[0], parts[1]});
        }
    }
    return s;
}

void installStandIns(Context& context, const StandInSettings& settings, const std::string& tokenFolder,
                     std::function<bool(const std::string&)> copy) {
    if (settings.localSocial) {
        // A copy, because the token path is filled in here and the caller's settings are const.
        social::LocalSocialSettings social = settings.social;
        if (!tokenFolder.empty()) social.tokenFile = tokenFolder + "/social_login";
        auto network = std::make_shared<social::LocalSocialNetwork>(social);
        installSocialNetwork(context, network);
        context.setService(std::make_shared<SocialLinkSettings>(settings.links));
        context.log().info(settings.social.identity ? "social network: local identity configured"
                                                    : "social network: local, no identity (guest play only)");
        // The dialogs ask the player on a panel over the scene.
        auto& prompt = OverlayPanel::create(context, "SocialDialog", 930);
        OverlayPanel* panel = &prompt;
        network->setPrompt([panel](const std::string& title, const std::string& question, const std::string& yes,
                                   std::function<void(bool)> answer) {
            // Both buttons need the same answer function, so it sits in a shared holder that the
            // first tap empties. A second tap finds it empty and only hides the panel.
            auto once = std::make_shared<std::function<void(bool)>>(std::move(answer));
            auto reply = [panel, once](bool confirmed) {
                // Hiding comes before the answer runs, so a new question opened by the answer on
                // this same panel stays visible.
                panel->hide();
                if (*once) {
                    // Moved out and cleared before the call, so the answer cannot run twice even
                    // if it leads back here.
                    auto f = std::move(*once);
                    *once = nullptr;
                    f(confirmed);
                }
            };
            panel->show(title, question, {{"Cancel", [reply] { reply(false); }}, {yes, [reply] { reply(true); }}});
        });
    }
    // An empty copy function means there is no clipboard, and SystemShare is then not registered.
    if (settings.clipboardShare && copy)
        context.setService<SystemShare>(std::make_shared<ClipboardShare>(context, std::move(copy)));
    if (settings.houseAds) {
        ads::HouseAdSettings house;
        house.failLoads = settings.adsFail;
        house.loadSeconds = settings.adsLoadSeconds;
        house.videoSeconds = settings.adsVideoSeconds;
        context.setService<ads::AdNetwork>(std::make_shared<ads::HouseAdNetwork>(context, house));
        context.setService(std::make_shared<AdUnitSettings>(settings.adUnits));
        context.log().info(settings.adsFail ? "ads: house ads, every load fails" : "ads: house ads");
    }
}

}  // namespace tablaro
