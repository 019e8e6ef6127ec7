#include "menu/menu_manager.h"

#include <cstdio>

#include "platform/engine/context.h"
#include "profile/coins.h"
#include "profile/pref_keys.h"
#include "sound/audio_manager.h"

namespace tablaro {

namespace {

// amount / unit as a single-precision number with two decimals.
std::string twoDecimals(int amount, float unit) {
    const float quotient = static_cast<float>(amount) / unit;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(quotient));
    return buffer;
}

void playSound(const char* name) {
    if (AudioManager* audio = AudioManager::getInstance()) audio->PlaySound(name);
}

}  // namespace

std::string MenuManager::getRepresentationcoins(int coins) {
    if (coins < 10000) return std::to_string(coins);
    if (coins < 1000000) {
        if (coins % 1000 == 0) return std::to_string(coins / 1000) + "K";
        return twoDecimals(coins, 1000.0f) + "K";
    }
    if (coins % 1000000 == 0) return std::to_string(coins / 1000000) + "M";
    return twoDecimals(coins, 1000000.0f) + "M";
}

void MenuManager::setBannerShown(bool shown) {
    bannerShown_ = shown;
    context().log().info(shown ? "banner ad shown" : "banner ad hidden");
}

void MenuManager::CanShowLevelUp() {
    Prefs& prefs = context().prefs();
    if (prefs.getInt(prefkeys::LEVEL_UP, prefkeys::LEVEL_UP_DEFAULT) != 1) return;
    if (levelUpParticle) levelUpParticle->play();
    setBannerShown(false);
    if (levelUpBackground) levelUpBackground->setActive(true);
    prefs.setInt(prefkeys::LEVEL_UP, 0);
    playSound(AudioManager::PLAY_WIN);
    if (levelUpPanel) levelUpPanel->setActive(true);
    if (levelUpLevelText)
        levelUpLevelText->text = std::to_string(prefs.getInt(prefkeys::LEVEL, prefkeys::LEVEL_DEFAULT));
}

void MenuManager::CollectLevelUpCoins() {
    Prefs& prefs = context().prefs();
    setBannerShown(true);
    if (levelUpPanel) levelUpPanel->setActive(false);
    if (levelUpBackground) levelUpBackground->setActive(false);
    prefs.setInt(prefkeys::LEVEL_UP, 0);
    playSound(AudioManager::PLAY_COIN_COLLECT);
    // Not reported to the score service here: the next save carries it.
    const int32_t balance = creditStoredCoins(prefs, LEVEL_UP_COINS);
    if (coinsText) coinsText->text = getRepresentationcoins(balance);
}

}  // namespace tablaro
