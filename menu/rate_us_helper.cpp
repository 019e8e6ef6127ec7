/*
 * Activates the panel once at start; without a LevelManager or a panel nothing changes.
 */
#include "menu/rate_us_helper.h"

#include "platform/engine/game_object.h"
#include "profile/level_manager.h"

namespace tablaro {

void RateUsHelper::start() {
    LevelManager* level = LevelManager::getInstance();
    if (level && level->canShowRateUs() && rateUsPanel) rateUsPanel->setActive(true);
}

}  // namespace tablaro
