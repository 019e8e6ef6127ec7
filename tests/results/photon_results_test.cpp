/*
 * Drives the end of a match on a single client and checks what the player receives and sees, from
 * the finishing order and stored balances to panels, podium pictures, video offers and shared
 * text. Each test builds a Table with its own Context and calls the manager through run, which
 * opens a ContextScope for the call. A bet other than the default has to be set before
 * deductBetCoins and GameOver, since both work from it. Delayed effects are reached by moving the
 * context forward with advance.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/multiplayer_names.h"
#include "core/photon_manager.h"
#include "core/results.h"
#include "core/results_scene.h"
#include "core/rewarded_video_offers.h"
#include "game/persistent_controllers.h"
#include "platform/engine/context.h"
#include "platform/engine/headless.h"
#include "profile/leader_board_manager.h"
#include "profile/level_manager.h"
#include "profile/pref_keys.h"

namespace tablaro {
namespace {

constexpr int32_t MAX = std::numeric_limits<int32_t>::max();
constexpr int32_t W = 1, X = 2, Y = 3, Z = 4;

// Scans the ids upwards. The count drops only on a matching card, because && skips nth-- for the
// others, so nth = 1 gives the second match. Returns -1 when there are too few such cards.
int32_t cardOf(VornCardValue value, int nth = 0) {
    const auto& table = vornCardTable();
    for (int32_t id = 0; id < TOTAL_VORN_CARDS; ++id)
        if (table[static_cast<size_t>(id)].cardValue == value && nth-- == 0) return id;
    return -1;
}

// Counts the requests and answers them with available, so a test can act out both a shown and a
// refused video. It credits nothing itself; tests call showCoinRewardPanel or showDoubledCoins to
// play the reward.
class FakeAds : public RewardedVideoOffers {
public:
    bool available = true;
    int doubleAsks = 0, plainAsks = 0, retries = 0;
    bool showRewardedVideoToDoubleCoins() override { ++doubleAsks; return available; }
    bool showRewardedVideo() override { ++plainAsks; return available; }
    void RetryRewardedVideo() override { ++retries; }
    int32_t watchAdCoins() const override { return 500; }
};

// One client's table at the end of a match: the four-seat example (W empties
// the hand; X holds a SKIP and a 3, Y two WILD_CARDs, Z five cards), the
// result objects of the scene and a seat picture per seat.
struct Table {
    Context ctx;
    // Points at a component of an object created in ctx, so it is usable only as long as this
    // Table lives.
    PhotonManager* pm = nullptr;
    std::map<int32_t, GameObject*> pictures;
    std::vector<std::string> shared;

    // The seat list may be shorter than four, but each entry must be a key of the hands below,
    // because hands.at throws for an unknown seat.
    explicit Table(int32_t local, std::vector<int32_t> seats = {W, X, Y, Z}, bool withBoard = true) {
        // This scope ends with the constructor, so later calls that need the context open their
        // own, as setBet and run do.
        ContextScope scope(ctx);
        if (withBoard) {
            addPersistentControllers(ctx);
        } else {
            // Without the persistent controllers only LevelManager is added, which leaves the
            // table without a LeaderBoardManager.
            ctx.createObject("LevelManager").addComponent<LevelManager>();
        }
        GameObject& root = ctx.createObject(multiplayer::PHOTON_MANAGER);
        pm = &root.addComponent<PhotonManager>();
        buildResultViews(ctx, *pm, &root);
        pm->thisPlayerId = local;
        pm->shareUrl = "https://store.example/tablaro";
        // The lambda captures this, so a Table must stay where it was built; a copy would still
        // append to the first object's list.
        pm->shareText = [this](const std::string& text) { shared.push_back(text); };
        pm->match.vornPlayers = seats;
        const Hands hands{{W, {}},
                          {X, {cardOf(SKIP), cardOf(THREE)}},
                          {Y, {cardOf(WILD_CARD), cardOf(WILD_CARD, 1)}},
                          {Z, {cardOf(ONE), cardOf(TWO), cardOf(FOUR), cardOf(FIVE), cardOf(SEVEN)}}};
        for (int32_t s : seats) {
            pm->match.vornPlayersCard[s] = hands.at(s);
            GameObject& picture = ctx.createObject("Seat" + std::to_string(s));
            picture.setPosition({static_cast<float>(s) * 10, -5, 0});
            pm->gamePlayerInfos[s].view = &picture;
            pictures[s] = &picture;
        }
        advance(ctx, 1.1);  // the level table is filled one second after start-up
    }
    void setBet(int bet) {
        ContextScope scope(ctx);
        LevelManager::getInstance()->gameBet = bet;
    }
    template <class F>
    void run(F f) {
        ContextScope scope(ctx);
        f(*pm);
    }
    int coins() { return ctx.prefs().getInt(prefkeys::COINS, prefkeys::COINS_DEFAULT); }
    int xp() { return ctx.prefs().getInt(prefkeys::XP, prefkeys::XP_DEFAULT); }
    // The child must exist and carry a Label, since both lookups are dereferenced directly.
    std::string rewardText(const char* child) {
        return pm->adRewardedPanel->find(child)->getComponent<Label>()->text;
    }
};

TEST(MatchResults, everyPlaceOfTheFourSeatExampleAtStake250) {
    const struct {
        int32_t local;
        int place;
        int32_t prize;
        int32_t xp;
    } cases[] = {{W, 1, 500, 200}, {Y, 2, 250, 100}, {X, 3, 125, 50}, {Z, 4, 0, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local);
        Table t(c.local);
        t.setBet(250);
        t.run([](PhotonManager& pm) { pm.deductBetCoins(); });
        EXPECT_EQ(t.coins(), 9750);
        t.run([](PhotonManager& pm) { pm.GameOver(W); });
        EXPECT_EQ(t.pm->finishedPlaces, (std::vector<int32_t>{W, Y, X, Z}));
        EXPECT_TRUE(t.pm->match.vornPlayers.empty());
        // The stake is gone before the prize arrives, so third place ends at 10000 - 250 + 125 =
        // 9875.
        EXPECT_EQ(t.coins(), 10000 - 250 + c.prize);
        EXPECT_EQ(t.xp(), c.xp);
        EXPECT_EQ(t.pm->vornCoins->text, std::to_string(c.prize));
        EXPECT_EQ(t.pm->vornXps->text, std::to_string(c.xp));
        // Fourth place wins no coins, so there is nothing to double and the plain video is offered
        // in its place.
        EXPECT_EQ(t.pm->rewardedVideoUI->activeSelf(), c.place == 4);
        EXPECT_EQ(t.pm->doubleCoinsUI->activeSelf(), c.place != 4);
    }
}

TEST(MatchResults, theWinnerIsOfferedTheRateUsPrompt) {
    Table t(W);
    t.run([](PhotonManager& pm) { pm.GameOver(W); });
    t.run([](PhotonManager&) { EXPECT_TRUE(LevelManager::getInstance()->showRateUsFlag); });
    // A second Table brings a second Context, so the flag raised by the first win does not carry
    // over.
    Table loser(X);
    loser.run([](PhotonManager& pm) { pm.GameOver(W); });
    loser.run([](PhotonManager&) { EXPECT_FALSE(LevelManager::getInstance()->showRateUsFlag); });
}

TEST(MatchResults, theStakeIsTakenOnlyWhenCoveredAndPrizesArePaidAnyway) {
    Table t(W);
    t.ctx.prefs().setInt(prefkeys::COINS, 100);
    t.setBet(250);
    t.run([](PhotonManager& pm) { pm.deductBetCoins(); });
    EXPECT_EQ(t.coins(), 100);
    EXPECT_EQ(t.pm->betTaken, 0);
    t.run([](PhotonManager& pm) { pm.GameOver(W); });
    // The uncovered stake left the 100 coins alone, and the win still pays twice the bet: 100 +
    // 500 = 600.
    EXPECT_EQ(t.coins(), 600);
}

TEST(MatchResults, theMatchEndsOnce) {
    Table t(W);
    t.run([](PhotonManager& pm) {
        pm.GameOver(W);
        pm.GameOver(W);
        pm.ShowGameOver();
    });
    // A second payout would show as 11000 coins and 400 XP. No stake was deducted here, hence
    // 10000 + 500.
    EXPECT_EQ(t.coins(), 10500);
    EXPECT_EQ(t.xp(), 200);
}

TEST(MatchResults, thePanelFollowsFiveSecondsLaterAndThePicturesGlideToThePodium) {
    Table t(X);
    const Vec3 start = t.pictures[Y]->position();
    t.run([](PhotonManager& pm) { pm.GameOver(W); });
    EXPECT_TRUE(t.pm->gameOverPanel->activeSelf());
    EXPECT_TRUE(t.pm->gameOverParticle->activeSelf());
    for (GameObject* rank : t.pm->VorngameOverRanks) EXPECT_TRUE(rank->activeSelf());
    EXPECT_FALSE(t.pm->vornGameOverPanel->activeSelf());
    // Half of the five seconds: the panel must still be hidden, and the picture should be midway
    // between its seat and the second-place marker.
    advance(t.ctx, 2.5);
    EXPECT_FALSE(t.pm->vornGameOverPanel->activeSelf());
    const Vec3 target = t.pm->secondPlayerPosition->position();
    const Vec3 half = t.pictures[Y]->position();
    EXPECT_NEAR(half.x, (start.x + target.x) / 2, 0.1f);
    EXPECT_NEAR(half.y, (start.y + target.y) / 2, 0.1f);
    // This brings the total to 5.1 seconds, just past the point where the glide ends and the panel
    // opens.
    advance(t.ctx, 2.6);
    EXPECT_TRUE(t.pm->vornGameOverPanel->activeSelf());
    EXPECT_TRUE(t.pm->VorngameOverParticle->activeSelf());
    const std::pair<int32_t, GameObject*> podium[] = {{W, t.pm->firstPlayerPosition},
                                                      {Y, t.pm->secondPlayerPosition},
                                                      {X, t.pm->thirdPlayerPosition},
                                                      {Z, t.pm->fourthPlayerPosition}};
    // Unlike the halfway check this one has no tolerance: the pictures must end on the marker's
    // own position.
    for (const auto& [seat, marker] : podium) EXPECT_EQ(t.pictures[seat]->position(), marker->position()) << seat;
}

TEST(MatchResults, aSeatWithoutSeatInformationStillTakesItsPlace) {
    Table t(Z);
    // Only the seat information is removed, not the hand, so Y is still ranked second. Its picture
    // has lost its link to the manager and stays put, while the test reaches it through its own
    // map.
    t.pm->gamePlayerInfos.erase(Y);
    t.run([](PhotonManager& pm) { pm.GameOver(W); });
    EXPECT_EQ(t.pm->finishedPlaces, (std::vector<int32_t>{W, Y, X, Z}));
    advance(t.ctx, 6);
    EXPECT_NE(t.pictures[Y]->position(), t.pm->secondPlayerPosition->position());
    EXPECT_EQ(t.pictures[Z]->position(), t.pm->fourthPlayerPosition->position());
}

TEST(MatchResults, twoSeatsTheLoserIsSecondAndGetsTheStakeBack) {
    Table t(X, {W, X});
    t.setBet(250);
    t.run([](PhotonManager& pm) {
        pm.deductBetCoins();
        pm.GameOver(W);
    });
    EXPECT_EQ(t.pm->finishedPlaces, (std::vector<int32_t>{W, X}));
    // Second place returns the stake: 10000 - 250 + 250. Although X is last of two, its place
    // carries a prize, so the plain video stays hidden.
    EXPECT_EQ(t.coins(), 10000);
    EXPECT_EQ(t.xp(), 100);
    EXPECT_FALSE(t.pm->rewardedVideoUI->activeSelf());
}

TEST(MatchResults, threeSeatsThreePlaces) {
    Table t(Z, {W, X, Z});
    t.run([](PhotonManager& pm) { pm.GameOver(W); });
    EXPECT_EQ(t.pm->finishedPlaces, (std::vector<int32_t>{W, X, Z}));
    // Z is last but third, so it earns half of the default bet of 250. No stake was deducted in
    // this test.
    EXPECT_EQ(t.coins(), 10000 + 125);
    EXPECT_EQ(t.xp(), 50);
}

TEST(MatchResults, withoutLeaderBoardManagerCoinsAreStoredButNoXp) {
    Table t(W, {W, X, Y, Z}, false);
    t.run([](PhotonManager& pm) { pm.GameOver(W); });
    EXPECT_EQ(t.coins(), 10500);
    EXPECT_EQ(t.xp(), 0);
    // The XP label stays blank rather than showing a number, as no XP was credited.
    EXPECT_EQ(t.pm->vornXps->text, "");
    EXPECT_EQ(t.pm->vornCoins->text, "500");
}

TEST(MatchResults, theLastPlaceIsOfferedAPlainVideo) {
    Table t(Z);
    auto ads = std::make_shared<FakeAds>();
    t.ctx.setService<RewardedVideoOffers>(ads);
    t.run([](PhotonManager& pm) { pm.GameOver(W); });
    EXPECT_EQ(t.pm->vornCoins->text, "0");
    EXPECT_EQ(t.pm->watchAddMessage->text, "Watch a video to get 500 coins.");
    EXPECT_EQ(t.pm->watchApXp->text, "300 XP");
    t.run([](PhotonManager& pm) { pm.ShowRewardedVideo(); });
    EXPECT_EQ(ads->plainAsks, 1);
    EXPECT_FALSE(t.pm->adRewardedRetryPanel->activeSelf());
    // The fake only counts the request, so the test itself reports the finished video by opening
    // the reward panel.
    t.run([](PhotonManager& pm) { pm.showCoinRewardPanel(500, 300); });
    EXPECT_TRUE(t.pm->adRewardedPanel->activeSelf());
    EXPECT_EQ(t.rewardText(multiplayer::REWARD_MESSAGE), "You have received 500 coins.");
    EXPECT_EQ(t.rewardText(multiplayer::REWARD_XP), "300 XP");
    t.run([](PhotonManager& pm) { pm.rewardedDialogOkClicked(); });
    EXPECT_TRUE(t.pm->isRewarded);
    EXPECT_FALSE(t.pm->adRewardedPanel->activeSelf());
}

TEST(MatchResults, theDoubleCoinsVideoCreditsTwiceThePrize) {
    Table t(W);
    t.setBet(500);
    t.run([](PhotonManager& pm) {
        pm.deductBetCoins();
        pm.GameOver(W);
    });
    EXPECT_EQ(t.coins(), 10000 - 500 + 1000);
    t.run([](PhotonManager& pm) { pm.showDoubledCoins(300); });
    // The video credit is twice the prize of 1000 and comes on top of it: 9500 + 1000 + 2000 =
    // 12500. The 300 passed in is only the XP shown.
    EXPECT_EQ(t.coins(), 10000 - 500 + 1000 + 2000);
    EXPECT_EQ(t.rewardText(multiplayer::REWARD_MESSAGE), "You have received 2000 coins.");
    EXPECT_EQ(t.rewardText(multiplayer::REWARD_XP), "300 XP");
}

TEST(MatchResults, creditsNeverWrapTheBalance) {
    Table t(W);
    // First place at stake 2500 pays 5000 with room for just 100, so the balance stops at the
    // maximum and the later video credit adds nothing.
    t.ctx.prefs().setInt(prefkeys::COINS, MAX - 100);
    t.setBet(2500);
    t.run([](PhotonManager& pm) { pm.GameOver(W); });
    EXPECT_EQ(t.coins(), MAX);
    t.run([](PhotonManager& pm) { pm.showDoubledCoins(300); });
    EXPECT_EQ(t.coins(), MAX);
}

TEST(MatchResults, withoutAVideoTheRetryDialogOpens) {
    Table t(W);
    // With no video service registered, the request ends in the retry dialog. The fake added later
    // refuses the video and must lead to the same dialog.
    t.run([](PhotonManager& pm) {
        pm.GameOver(W);
        pm.DoubleRewardCoins();
    });
    EXPECT_TRUE(t.pm->adRewardedRetryPanel->activeSelf());
    auto ads = std::make_shared<FakeAds>();
    ads->available = false;
    t.ctx.setService<RewardedVideoOffers>(ads);
    t.run([](PhotonManager& pm) { pm.rewardedDialogRetryClicked(); });
    EXPECT_FALSE(t.pm->adRewardedRetryPanel->activeSelf());
    EXPECT_EQ(ads->retries, 1);
    t.run([](PhotonManager& pm) { pm.DoubleRewardCoins(); });
    EXPECT_EQ(ads->doubleAsks, 1);
    EXPECT_TRUE(t.pm->adRewardedRetryPanel->activeSelf());
}

TEST(MatchResults, sharingTheCoinsWonAfterASecondPlace) {
    Table t(Y);
    t.setBet(1000);
    t.run([](PhotonManager& pm) {
        pm.GameOver(W);
        pm.ShareScore();
    });
    // The size is asserted first because the next check reads element 0. The text names the prize,
    // which for second place equals the stake of 1000, and not the balance.
    ASSERT_EQ(t.shared.size(), 1u);
    EXPECT_EQ(t.shared[0],
              "I earned 1000 coins in  Tablaro.\nDownload today and join me!\nhttps://store.example/tablaro");
}

TEST(MatchResults, thePrizeTableShowsTheStakesRewards) {
    Table t(W);
    t.setBet(250);
    // The table depends on the bet alone, so it can be shown without a finished match.
    t.run([](PhotonManager& pm) { pm.showPrizeTable(); });
    const char* coins[] = {"500", "250", "125", "0"};
    const char* xps[] = {"200", "100", "50", "25"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(t.pm->winningCoins[static_cast<size_t>(i)]->text, coins[i]);
        EXPECT_EQ(t.pm->winningXps[static_cast<size_t>(i)]->text, xps[i]);
    }
}

}  // namespace
}  // namespace tablaro
