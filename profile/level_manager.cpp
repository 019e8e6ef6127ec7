/*
 * Claims the single instance on awake and decides about the rate-us prompt from a flag read by
 * showRateUs and a stored day.
 */
#include "profile/level_manager.h"

#include "platform/engine/singleton.h"
#include "profile/pref_keys.h"

namespace tablaro {

LevelManager* LevelManager::getInstance() {
    Context* ctx = Context::currentOrNull();
    return ctx ? ctx->instance<LevelManager>() : nullptr;
}

void LevelManager::awake() { claimSingleton(this); }

void LevelManager::showRateUs() {
    showRateUsFlag =
        context().prefs().getInt(prefkeys::CAN_SHOW_RATE_US, prefkeys::CAN_SHOW_RATE_US_DEFAULT) == 1;
}

bool LevelManager::canShowRateUs() {
    if (!showRateUsFlag) return false;
    Context& ctx = context();
    const int today = ctx.localTime().tm_mday;
    // The default of 100 is no day of a month, so the first check passes.
    if (ctx.prefs().getInt(prefkeys::LAST_DAY, prefkeys::LAST_DAY_DEFAULT) == today) return false;
    if (!canShowRateUsPanel) return false;
    // Stored only after every test has passed, so a refusal does not use up the day.
    ctx.prefs().setInt(prefkeys::LAST_DAY, today);
    return true;
}

}  // namespace tablaro
