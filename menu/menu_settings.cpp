// The menu's settings panel with its two switches and its links, and the
// rate-us and quit prompts.
#include "menu/menu_links.h"
#include "menu/menu_manager.h"
#include "menu/menu_services.h"
#include "platform/engine/context.h"
#include "profile/pref_keys.h"
#include "sound/audio_manager.h"

namespace tablaro {

namespace {

void show(GameObject* o, bool shown) {
    if (o) o->setActive(shown);
}

}  // namespace

void MenuManager::refreshToggle(Image* toggle, const char* key) const {
    if (!toggle) return;
    // Both switches are on by default.
    toggle->sprite = context().prefs().getInt(key, 1) == 1 ? enabledAudio : diabledAudio;
}

void MenuManager::ShowSettings() {
    playClick();
    show(settingsPanel, true);
}

void MenuManager::CloseSettings() {
    playClick();
    show(settingsPanel, false);
}

void MenuManager::ToggleAudio() {
    Prefs& prefs = context().prefs();
    if (prefs.getInt(prefkeys::AUDIO, prefkeys::AUDIO_DEFAULT) == 1) {
        // Silent: the sound is off from here on.
        prefs.setInt(prefkeys::AUDIO, 0);
        if (audioToggle) audioToggle->sprite = diabledAudio;
    } else {
        if (audioToggle) audioToggle->sprite = enabledAudio;
        prefs.setInt(prefkeys::AUDIO, 1);
        playClick();  // heard as the sign that sound is back
    }
}

void MenuManager::ToggleVibration() {
    Prefs& prefs = context().prefs();
    if (prefs.getInt(prefkeys::VIBRATE, prefkeys::VIBRATE_DEFAULT) == 1) {
        prefs.setInt(prefkeys::VIBRATE, 0);
        if (vibrationToggle) vibrationToggle->sprite = diabledAudio;
    } else {
        if (vibrationToggle) vibrationToggle->sprite = enabledAudio;
        prefs.setInt(prefkeys::VIBRATE, 1);
    }
    playClick();
}

void MenuManager::openWebAddress(const std::string& address) const {
    Context& ctx = context();
    if (!isWebAddress(address)) {
        ctx.log().warn("menu: not opening \"" + address.substr(0, 100) + "\": only http(s) addresses are opened");
        return;
    }
    ctx.device().openURL(address);
}

// The store app's page of the game where a store app exists, else the
// store's web page.
void MenuManager::openStorePage() {
    Context& ctx = context();
    const MenuLinks& links = menuLinks(ctx);
    const std::string market = links.marketAddress();
    if (ctx.device().canOpenURL(market)) {
        ctx.device().openURL(market);
        return;
    }
    openWebAddress(links.storeWebAddress());
}

void MenuManager::UpdateApp() {
    playClick();
    openStorePage();
}

void MenuManager::RateUs() { UpdateApp(); }

void MenuManager::LikeUs() {
    playClick();
    openWebAddress(menuLinks(context()).facebookPage);
}

void MenuManager::FollowUs() {
    playClick();
    openWebAddress(menuLinks(context()).twitterPage);
}

void MenuManager::ShareApp() {
    playClick();
    menuservices::shareText(context(), SHARE_TEXT + menuLinks(context()).shareAddress());
}

// The settings panel's log-in or log-out button belongs to the login controller.
void MenuManager::FacebookButtonClick() { menuservices::socialLoginButton(context()); }

void MenuManager::RateUsClicked() {
    playClick();
    context().prefs().setInt(prefkeys::CAN_SHOW_RATE_US, 0);
    UpdateApp();
    show(rateUsPanel, false);
}

void MenuManager::RateUsLaterClicked() {
    playClick();
    show(rateUsPanel, false);
}

void MenuManager::QuitGame() {
    playClick();
    context().log().info("menu: the player quits the game");
    context().device().quit();
}

void MenuManager::CancelQuit() {
    playClick();
    show(quitPanel, false);
}

}  // namespace tablaro
