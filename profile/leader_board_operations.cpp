// LeaderBoardManager: the score-service reads (the profile read-back after a
// login, the lists and the player's rank) and their answers.
#include "platform/engine/context.h"
#include "platform/scores/score_client.h"
#include "profile/leader_board_manager.h"
#include "profile/leaderboard_names.h"
#include "profile/player_login.h"
#include "profile/social_profile.h"

namespace tablaro {

// Asks for one record by the player's own id. The answer goes to GetUserDataCallback, which fills
// the local profile or falls back to the social network's data.
void LeaderBoardManager::GetUserScore() {
    Context& ctx = context();
    if (!isPlayerLoggedIn(ctx)) return;
    ScoreClient* client = scoreClient();
    if (!client) {
        ctx.log().info("no score service: profile not read back");
        return;
    }
    OrderedJson params = {{"table", TABLE},
                          {"playerid", loggedInUserId(ctx)},
                          {"perpage", 1},
                          {"highest", true},
                          {"source", SOURCE_KEY}};
    // The callback holds the context, not `this`, and looks the instance up when the answer
    // arrives, so an answer that finds no manager is dropped.
    Context* c = &ctx;
    client->leaderboards("list", params, [c](const ScoreAnswer& answer) {
        if (LeaderBoardManager* instance = c->instance<LeaderBoardManager>())
            instance->GetUserDataCallback(answer);
    });
}

// Takes the first record as the profile if it carries the logged-in player's id or no id at all. A
// failed read, an empty list and a record of another player all end in getUserFacebookData.
void LeaderBoardManager::GetUserDataCallback(const ScoreAnswer& answer) {
    Context& ctx = context();
    // The player may have logged out while the read was on its way; the
    // record then belongs to nobody on this device.
    if (!isPlayerLoggedIn(ctx)) {
        ctx.log().info("profile read back after a logout: ignored");
        return;
    }
    SocialProfileController* social = ctx.findComponent<SocialProfileController>();
    // A failed answer becomes an empty list, so the check below rejects it without a case of its
    // own.
    const ScoreList list = answer.success ? readScoreList(answer) : ScoreList{};
    // The service answers the record of the player asked for; a record of
    // anybody else must not replace this player's profile.
    const bool usable =
        !list.scores.empty() && (list.scores.front().playerid.empty() ||
                                 list.scores.front().playerid == loggedInUserId(ctx));
    if (usable) {
        applyServiceProfile(list.scores.front());
        ctx.log().info("profile read back from the score service");
        if (social) {
            social->loadProfilePhoto();
            if (anim) anim->setTrigger(leaderboardnames::FADE_TRIGGER);
            social->showHomeScreen();
        }
        return;
    }
    if (!answer.success)
        ctx.log().warn(
            cat("profile read back failed: error ", answer.errorcode, " ", answer.message));
    else
        ctx.log().info("no profile on the score service yet");
    if (social) social->getUserFacebookData();
}

// Needs no login: a logged-out player sees the list too. openTab calls this after clearList, which
// has turned the loader on, so each way out has to turn it off again.
void LeaderBoardManager::loadList(const std::string& mode) {
    Context& ctx = context();
    ScoreClient* client = scoreClient();
    if (!client) {
        ctx.log().info("no score service: list not loaded");
        if (loader) loader->setActive(false);
        return;
    }
    OrderedJson params = {{"table", TABLE}, {"page", 1},       {"perpage", LEADER_BOARD_PAGE_SIZE},
                          {"mode", mode},   {"highest", true}, {"source", SOURCE_KEY}};
    Context* c = &ctx;
    // clearList has already bumped listEpoch_ for this tab, so the value kept here matches until
    // the next tab change or scene release. If today's list is asked for at epoch 4 and another
    // tab moves it to 5, the late answer is dropped and cannot add rows to the wrong tab.
    const unsigned epoch = listEpoch_;
    client->leaderboards("list", params, [c, epoch, mode](const ScoreAnswer& answer) {
        LeaderBoardManager* instance = c->instance<LeaderBoardManager>();
        if (!instance) return;
        if (epoch != instance->listEpoch_) {
            c->log().info(cat("list of ", mode, " arrived after the panel moved on: dropped"));
            return;
        }
        instance->ListResponseCallback(answer);
    });
}

// Runs before loadList when a tab opens and leaves the loader alone on its early returns, as
// loadList still needs it.
void LeaderBoardManager::GetPlayerRank(const std::string& mode) {
    Context& ctx = context();
    if (!isPlayerLoggedIn(ctx)) {
        if (fb) fb->setActive(true);
        if (playerItem) playerItem->setActive(false);
        return;
    }
    if (fb) fb->setActive(false);
    if (playerItem) playerItem->setActive(true);
    ScoreClient* client = scoreClient();
    if (!client) {
        ctx.log().info("no score service: rank not asked");
        return;
    }
    OrderedJson params = {{"table", TABLE},
                          {"playerid", loggedInUserId(ctx)},
                          {"mode", mode},
                          {"source", SOURCE_KEY}};
    Context* c = &ctx;
    const unsigned epoch = listEpoch_;
    client->leaderboards("rank", params, [c, epoch](const ScoreAnswer& answer) {
        LeaderBoardManager* instance = c->instance<LeaderBoardManager>();
        if (instance && epoch == instance->listEpoch_) instance->PlayerRankResponse(answer);
    });
}

// On failure, or without a rank, the header keeps the NO_RANK text that clearList put there.
void LeaderBoardManager::PlayerRankResponse(const ScoreAnswer& answer) {
    Context& ctx = context();
    if (loader) loader->setActive(false);
    if (!answer.success) {
        ctx.log().info(cat("rank not known: error ", answer.errorcode, " ", answer.message));
        return;
    }
    const ScoreRecord record = readRankRecord(answer);
    if (!record.rank) {
        ctx.log().warn("rank answer without a rank");
        return;
    }
    // The header shows the received rank plus one: 0 appears as "1".
    if (playerRank) playerRank->text = std::to_string(*record.rank + 1);
    if (playerPoint) playerPoint->text = std::to_string(record.points);
}

// Reached only for the current epoch, so the rows go into a container that clearList has emptied.
void LeaderBoardManager::ListResponseCallback(const ScoreAnswer& answer) {
    Context& ctx = context();
    if (loader) loader->setActive(false);
    if (!answer.success) {
        // LoadData returns early while this flag is set; clearing it lets the next opening of the
        // panel ask again.
        dataLoaded = false;
        ctx.log().warn(cat("list failed: error ", answer.errorcode, " ", answer.message));
        return;
    }
    dataLoaded = true;
    const ScoreList list = readScoreList(answer);
    // A page of 100 records gives a height of 100 * 190 = 19000 units.
    if (parentContainer) {
        const Vec2 size = parentContainer->rectSize();
        // Width delta 0: the container keeps the width its parent gives it.
        parentContainer->setRectSize(
            {size.x, leaderboardnames::ROW_HEIGHT * static_cast<float>(list.scores.size())});
    }
    const bool loggedIn = isPlayerLoggedIn(ctx);
    const std::string me = loggedInUserId(ctx);
    // The check for an empty id keeps records without a playerid from being taken for the player's
    // own.
    for (const ScoreRecord& record : list.scores) {
        // The player is shown in the header row only.
        if (loggedIn && !me.empty() && record.playerid == me) continue;
        // addRow raises rowsShown_ itself, so a skipped record leaves no gap: with the player
        // second of three, the third record gets index 1 and sits 190 units below the first.
        addRow(record, rowsShown_);
    }
    ctx.log().info(cat("list of ", list.scores.size(), " records, ", list.numscores, " in all"));
}

}  // namespace tablaro
