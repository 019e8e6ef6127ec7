/*
 * Shows the player's level and XP, applies XP gains and exchanges the profile with the score
 * service. The first manager to awake becomes the instance; a later scene's copy hands its
 * references to that instance in start() and destroys itself. Prefs hold the profile:
 * UpdatePlayerXp() raises the XP, setLevelAndXP() draws it, and applyServiceProfile() overwrites
 * it from a service record. Saves are skipped while nobody is logged in; otherwise they wait in
 * pendingSaves_, and the answer to one sends the next.
 */
#include "profile/leader_board_manager.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "menu/menu_manager.h"
#include "menu/menu_names.h"
#include "platform/engine/context.h"
#include "platform/engine/singleton.h"
#include "platform/scores/score_client.h"
#include "profile/coins.h"
#include "profile/level_table.h"
#include "profile/player_login.h"
#include "profile/pref_keys.h"

namespace tablaro {

namespace {

// The whole text must be a number in range: "120" gives 120, while "", "12a", " 5", "+5" and
// "2147483648" give nothing.
std::optional<int32_t> parseInt32(const std::string& text) {
    int32_t v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return v;
}

}  // namespace

LeaderBoardManager* LeaderBoardManager::getInstance() {
    Context* ctx = Context::currentOrNull();
    return ctx ? ctx->instance<LeaderBoardManager>() : nullptr;
}

void LeaderBoardManager::awake() {
    Context& ctx = context();
    LeaderBoardManager* existing = ctx.instance<LeaderBoardManager>();
    if (existing && existing != this) {
        // A later scene's copy: the scene builder fills its references after
        // this, so it hands them over at start and then removes itself. The
        // instance lets go of the old scene's objects now, as they are gone.
        isCopy_ = true;
        existing->releaseSceneReferences();
        return;
    }
    claimSingleton(this);
    // The score client delivers its answers once per frame on the main loop.
    Context* c = &ctx;
    // Only the instance gets this far, so the client is polled once per frame however many copies
    // come and go. onDestroy() needs the returned id to remove the poller.
    scorePoller_ = ctx.addFramePoller(
        [c] {
            // Looked up on each poll rather than captured, so a client set or removed later is
            // followed.
            if (ScoreClient* client = c->service<ScoreClient>()) client->poll();
        },
        [c] {
            // Answers arrive on the transport's own time: quiet only with none awaited.
            const ScoreClient* client = c->service<ScoreClient>();
            // A missing client counts as quiet too. While an answer is awaited the result is minus
            // infinity, the opposite extreme.
            return !client || client->idle() ? std::numeric_limits<double>::infinity()
                                             : -std::numeric_limits<double>::infinity();
        });
}

void LeaderBoardManager::start() {
    Context& ctx = context();
    if (isCopy_) {
        if (LeaderBoardManager* instance = ctx.instance<LeaderBoardManager>()) {
            instance->takeSceneReferences(*this);
            // The instance's own start() belongs to its first scene, so the new scene's labels are
            // filled from here.
            instance->setLevelAndXP();
        }
        ctx.destroy(gameObject());
        return;
    }
    invoke(SET_LEVEL_AND_XP_TIMER, SET_LEVEL_AND_XP_DELAY, [this] { setLevelAndXP(); });
}

void LeaderBoardManager::onDestroy() {
    Context& ctx = context();
    if (scorePoller_) ctx.removeFramePoller(scorePoller_);
    scorePoller_ = 0;
    // A copy being destroyed must not unregister the instance that took over its references.
    if (ctx.instance<LeaderBoardManager>() == this) ctx.setInstance<LeaderBoardManager>(nullptr);
}

// Only scene references move. The level table, the queued saves and the in-flight flag stay with
// the instance, so a change of scene loses no save.
void LeaderBoardManager::takeSceneReferences(const LeaderBoardManager& copy) {
    avatars = copy.avatars;
    listItem = copy.listItem;
    parentContainer = copy.parentContainer;
    titles = copy.titles;
    states = copy.states;
    loader = copy.loader;
    playerName = copy.playerName;
    playerRank = copy.playerRank;
    playerPoint = copy.playerPoint;
    playerImage = copy.playerImage;
    fb = copy.fb;
    playerItem = copy.playerItem;
    level = copy.level;
    levelNumber = copy.levelNumber;
    dataLoaded = copy.dataLoaded;
    // The first scene's animator is gone with that scene; the new scene's
    // one (if any) takes its place.
    anim = copy.anim;
    selectedText = nullptr;
}

void LeaderBoardManager::releaseSceneReferences() {
    ++listEpoch_;
    ++sceneEpoch_;
    rowsShown_ = 0;
    avatars.clear();
    listItem = nullptr;
    parentContainer = nullptr;
    titles.clear();
    states.clear();
    selectedText = nullptr;
    loader = nullptr;
    playerName = nullptr;
    playerRank = nullptr;
    playerPoint = nullptr;
    playerImage = nullptr;
    fb = nullptr;
    playerItem = nullptr;
    anim = nullptr;
    level = nullptr;
    levelNumber = nullptr;
    dataLoaded = false;
}

// --- Levels and XP ---

void LeaderBoardManager::fillLevels() {
    // A table of exactly one entry counts as not filled and is parsed again; any other size is
    // kept. When parsing fails, levels stays as it was.
    if (levels && levels->size() != 1) return;
    if (auto parsed = parseLevelTable(LEVELS)) {
        levels = std::move(*parsed);
    } else {
        context().log().warn(cat("level table not parsed: \"", LEVELS, "\""));
    }
}

void LeaderBoardManager::setLevelAndXP() {
    fillLevels();
    // Without a level label the level-up check at the end is skipped as well.
    if (!levels || levels->empty() || !level) return;
    Context& ctx = context();
    const int32_t xp = ctx.prefs().getInt(prefkeys::XP, prefkeys::XP_DEFAULT);
    const int shown = displayedLevel(*levels, xp);
    if (levelNumber) levelNumber->text = cat("LEVEL ", shown);
    level->richText = true;
    // With 120 XP and a target of 200 the label reads 120/200, the slash in yellow.
    level->text = cat(xp, "<color=#ffff00ff>/</color>", levelTarget(*levels, xp));
    ctx.log().info(cat("level ", shown, " (stored ",
                       ctx.prefs().getInt(prefkeys::LEVEL, prefkeys::LEVEL_DEFAULT), "), xp ", xp));
    if (GameObject* menu = ctx.find(menunames::MENU_MANAGER))
        if (auto* manager = menu->getComponent<MenuManager>()) manager->CanShowLevelUp();
}

// Answers the new XP total, or -1 with nothing stored when no level table is loaded. One call
// raises the level by one at most, however large the gain.
int LeaderBoardManager::UpdatePlayerXp(int xps) {
    if (!levels) return -1;
    Context& ctx = context();
    Prefs& prefs = ctx.prefs();
    const int32_t total = saturatingAdd(prefs.getInt(prefkeys::XP, prefkeys::XP_DEFAULT), xps);
    prefs.setInt(prefkeys::XP, total);
    const int count = static_cast<int>(levels->size());
    const int32_t stored = prefs.getInt(prefkeys::LEVEL, prefkeys::LEVEL_DEFAULT);
    // With five thresholds, stored level 5 is tested against the last one and may become 6. From
    // then on XP still grows and is saved, but no level is tested and the labels are not redrawn.
    if (stored <= count && count > 0) {
        // A stored level below 1 is not one the game writes; it is tested
        // against the first threshold rather than read outside the table.
        const int index = stored < 1 ? 0 : stored - 1;
        // A stored next threshold wins over the table. The table is the fallback, where level 3
        // reads index 2.
        const int32_t nextXp = prefs.getInt(prefkeys::NEXT_XP, (*levels)[static_cast<size_t>(index)]);
        if (total >= nextXp) {
            // The flag and the level are written before setLevelAndXP() below, which ends by
            // calling the menu's CanShowLevelUp().
            prefs.setInt(prefkeys::LEVEL_UP, 1);
            prefs.setInt(prefkeys::LEVEL, saturatingAdd(stored, 1));
            ctx.log().info("Level Up!");
        }
        setLevelAndXP();
    }
    // Comes last because the save reads the level back from Prefs and must find the raised one.
    saveXpAndLevels(total);
    return total;
}

int LeaderBoardManager::levelFromServicePoints(int64_t points) const {
    // With no table loaded an empty one is passed on.
    return levelForServicePoints(levels ? *levels : std::vector<int32_t>{}, points);
}

// --- Coins ---

void LeaderBoardManager::UpdatePlayerCoins(int coins) {
    // Sends the balance it is given without writing it to Prefs; the other values come from Prefs.
    // The caller stores the coins itself if they are to last.
    Context& ctx = context();
    if (!isPlayerLoggedIn(ctx)) return;
    const Prefs& prefs = ctx.prefs();
    ScoreRecord r;
    r.playername = prefs.getString(prefkeys::NAME, "Guest");
    r.playerid = loggedInUserId(ctx);
    r.points = prefs.getInt(prefkeys::XP, prefkeys::XP_DEFAULT);
    r.fields = {{KEY_COINS, std::to_string(coins)},
                {KEY_AVATAR, std::to_string(prefs.getInt(prefkeys::AVATAR, prefkeys::AVATAR_DEFAULT))},
                {KEY_LEVEL, std::to_string(prefs.getInt(prefkeys::LEVEL, prefkeys::LEVEL_DEFAULT))}};
    sendSave(r);
}

// Does nothing when there is no context or no instance.
void LeaderBoardManager::synchPlayerCoins(int coins) {
    if (LeaderBoardManager* instance = getInstance()) instance->UpdatePlayerCoins(coins);
}

// --- Score-service saves ---

ScoreClient* LeaderBoardManager::scoreClient() const { return context().service<ScoreClient>(); }

void LeaderBoardManager::saveXpAndLevels(int xp) {
    Context& ctx = context();
    if (!isPlayerLoggedIn(ctx)) return;
    const Prefs& prefs = ctx.prefs();
    ScoreRecord r;
    r.playername = prefs.getString(prefkeys::NAME, "Guest");
    r.playerid = loggedInUserId(ctx);
    r.points = xp;
    r.fields = {
        {KEY_COINS, std::to_string(prefs.getInt(prefkeys::COINS, prefkeys::COINS_DEFAULT))},
        {KEY_AVATAR, std::to_string(prefs.getInt(prefkeys::AVATAR, prefkeys::AVATAR_DEFAULT))},
        {KEY_LEVEL, std::to_string(prefs.getInt(prefkeys::LEVEL, prefkeys::LEVEL_DEFAULT))}};
    sendSave(r);
}

// The name and avatar are sent as given and not stored here. A later save reads both from Prefs
// again, so they must be stored there too or it will send the old ones.
void LeaderBoardManager::UpdatePlayerDetail(const std::string& name, int avatar) {
    Context& ctx = context();
    if (!isPlayerLoggedIn(ctx)) return;
    const Prefs& prefs = ctx.prefs();
    ScoreRecord r;
    r.playername = name;
    r.playerid = loggedInUserId(ctx);
    r.points = prefs.getInt(prefkeys::XP, prefkeys::XP_DEFAULT);
    r.fields = {
        {KEY_AVATAR, std::to_string(avatar)},
        {KEY_COINS, std::to_string(prefs.getInt(prefkeys::COINS, prefkeys::COINS_DEFAULT))},
        {KEY_LEVEL, std::to_string(prefs.getInt(prefkeys::LEVEL, prefkeys::LEVEL_DEFAULT))}};
    sendSave(r);
}

// Resets only the service's record, under the same name and id; the local Prefs keep their values.
void LeaderBoardManager::Clear() {
    Context& ctx = context();
    if (!isPlayerLoggedIn(ctx)) return;
    ScoreRecord r;
    r.playername = ctx.prefs().getString(prefkeys::NAME, "Guest");
    r.playerid = loggedInUserId(ctx);
    r.points = 0;
    r.fields = {{KEY_COINS, "0"}, {KEY_AVATAR, "0"}, {KEY_LEVEL, "1"}};
    sendSave(r);
}

void LeaderBoardManager::sendSave(const ScoreRecord& record) {
    ScoreClient* client = scoreClient();
    if (!client) {
        context().log().info("no score service: save not sent");
        return;
    }
    ScoreRecord r = record;
    r.table = TABLE;
    r.source = SOURCE_KEY;
    Context* ctx = &context();
    // Saves go one at a time, in the order they were made: each carries the
    // whole profile, and two in flight could reach the service in the other
    // order, leaving it with the older one.
    pendingSaves_.push_back([ctx, params = r.toJson()] {
        ScoreClient* c = ctx->service<ScoreClient>();
        if (!c) return false;
        c->leaderboards("save", params, [ctx](const ScoreAnswer& answer) {
            // The answer may arrive after this manager is gone, so the current instance is looked
            // up instead of capturing this.
            if (LeaderBoardManager* instance = ctx->instance<LeaderBoardManager>()) {
                instance->UpdateUserDetailCallback(answer);
                // Cleared before the next save goes out, since sendNextSave() sets it again; the
                // other order would mark a running save as finished.
                instance->saveInFlight_ = false;
                instance->sendNextSave();
            }
        });
        return true;
    });
    // With a save in flight the new one just waits, and the answer's callback sends it.
    if (!saveInFlight_) sendNextSave();
}

void LeaderBoardManager::sendNextSave() {
    while (!pendingSaves_.empty()) {
        auto send = std::move(pendingSaves_.front());
        pendingSaves_.pop_front();
        // A save that finds no client is dropped and the next is tried. If none can be sent, the
        // queue ends empty and the flag stays false, so a later save starts afresh.
        if (send()) {
            saveInFlight_ = true;
            return;
        }
    }
}

// A failed save is only logged, not sent again; the queue moves on either way.
void LeaderBoardManager::UpdateUserDetailCallback(const ScoreAnswer& answer) const {
    if (answer.success)
        context().log().info("score save done");
    else
        context().log().warn(cat("score save failed: error ", answer.errorcode, " ", answer.message));
}

void LeaderBoardManager::applyServiceProfile(const ScoreRecord& record) {
    Prefs& prefs = context().prefs();
    // The table has to be loaded before the level is worked out from the points below.
    fillLevels();
    // Points are 64-bit in the record and 32-bit in Prefs: -5 becomes 0 and 3000000000 becomes
    // 2147483647.
    const int32_t points = static_cast<int32_t>(
        std::clamp<int64_t>(record.points, 0, std::numeric_limits<int32_t>::max()));
    prefs.setString(prefkeys::NAME, record.playername);
    prefs.setInt(prefkeys::XP, points);
    // Worked out from the points; the record's own level field is not read.
    prefs.setInt(prefkeys::LEVEL, levelFromServicePoints(points));
    // Field values come from outside: only whole 32-bit numbers are taken.
    if (auto avatar = record.field(KEY_AVATAR)) {
        if (auto v = parseInt32(*avatar)) prefs.setInt(prefkeys::AVATAR, *v);
        else context().log().warn("service avatar is not a number; kept the local one");
    }
    // An absent field leaves the local balance alone without a warning; a text such as "12.5"
    // leaves it alone with one.
    if (auto coins = record.field(KEY_COINS)) {
        if (auto v = parseInt32(*coins)) prefs.setInt(prefkeys::COINS, *v);
        else context().log().warn("service coins are not a number; kept the local balance");
    }
    // Runs after all the values are stored, because it draws from Prefs.
    setLevelAndXP();
}

}  // namespace tablaro
