#pragma once
// The main menu's controller. Only the coin text and the level-up panel live
// here so far; the rest of the menu builds on these.
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/components.h"

namespace tablaro {

inline constexpr int LEVEL_UP_COINS = 1000;

class MenuManager : public Behaviour {
public:
    // --- Scene references (absent ones are skipped) ---
    ParticleEffect* levelUpParticle = nullptr;
    GameObject* levelUpBackground = nullptr;
    GameObject* levelUpPanel = nullptr;
    Label* levelUpLevelText = nullptr;  // the panel's level number
    Label* coinsText = nullptr;         // the menu's coin caption

    // The short text of a coin amount used by every coin caption: below
    // 10000 the plain number; then thousands ("25K", "12.35K"); from a
    // million on millions ("2M", "1.25M").
    static std::string getRepresentationcoins(int coins);

    // Shows the level-up panel once when a level-up is waiting.
    void CanShowLevelUp();
    // The panel's button: closes it and credits the level-up coins.
    void CollectLevelUpCoins();

    // Whether the banner ad is meant to be shown; the ad controller follows it.
    bool bannerShown() const { return bannerShown_; }

private:
    void setBannerShown(bool shown);
    bool bannerShown_ = true;
};

}  // namespace tablaro
