// Tricks, hits, pick-ups and the two ends of a game, on virtual time.
#include <algorithm>

#include "offline_table.h"
#include "profile/leader_board_manager.h"

namespace tablaro::testing {
namespace {

using suitgame::cardId;
using suitgame::Suit;

bool holds(const std::vector<int>& hand, int id) { return std::find(hand.begin(), hand.end(), id) != hand.end(); }

// Rounds are timed to fractions of a second here, so no hint panel may stand in for the deal
// button or swallow a touch. All four one-time keys are therefore set to 0 before a scene opens.
class OfflineRound : public OfflineTable {
protected:
    void SetUp() override {
        OfflineTable::SetUp();
        // Must follow the base SetUp, which creates the context whose prefs are written here. For
        // the same reason a test that calls makeClient again has to call this again too.
        playedBefore();
    }
    // The user's card has landed and the computer has answered.
    void runUntilAnswered() {
        // Waits on the flag, not on a fixed time. Without a card in flight the flag is already
        // false and the wait proves nothing, so a successful press must come first. A failed
        // ASSERT returns from this helper only; the test body carries on.
        ASSERT_TRUE(runUntil([&] { return !gm().starAnimateUserCard; }, 2.0));
    }
};

// Ids run 13 to a suit, in the order spades, hearts, clubs, diamonds, with the ace first and the
// two last. Within a suit the lower id therefore wins: 0 (ace) beats 5 (nine), and 15 (13 + 2,
// queen) beats 20 (13 + 7, seven).
TEST_F(OfflineRound, the_higher_card_of_the_led_suit_wins_and_its_owner_leads_next) {
    // User: A spades, 7 hearts, 10 clubs. Computer: 9 spades, Q hearts, K diamonds.
    GameManager& g = openWith({0, 20, 30}, {5, 15, 40});
    ASSERT_TRUE(click(g.pushButton));  // the ace is already chosen
    runUntilAnswered();
    EXPECT_EQ(cardId(*g.lastCompCard), 5) << "the computer follows with its only spade";
    // The comparison depends on order: the led card comes first, then the answer.
    EXPECT_EQ(g.clearedCards, (std::vector<int>{0, 5}));
    EXPECT_FALSE(shown(g.pushButton));
    // Won by the user: after 1.7 s he leads, with any card.
    ASSERT_TRUE(runUntil([&] { return shown(g.pushButton); }, 3.0));
    // No thrown card means there is nothing to answer, so a heart and a club are both allowed
    // below. userTurn is false while the user leads and becomes true once the computer has led and
    // he has to answer.
    EXPECT_FALSE(g.thrownCard);
    EXPECT_FALSE(g.userTurn);
    EXPECT_TRUE(g.IsInteractable(view(20)));
    EXPECT_TRUE(g.IsInteractable(view(30)));

    // The trick is slid away and its views destroyed.
    EXPECT_TRUE(g.animator->getBool(offline::BOOL_SLIDE));
    // The user plays nothing meanwhile, so the slide has to end by itself while his lead is still
    // waiting.
    run(2.0);
    EXPECT_FALSE(g.animator->getBool(offline::BOOL_SLIDE));

    play(20);
    runUntilAnswered();
    EXPECT_EQ(cardId(*g.lastCompCard), 15);
    // Won by the computer: it leads next, its K of diamonds, 1.7 + 1.6 s later.
    ASSERT_TRUE(runUntil([&] { return g.comcards.size() == 0 && g.lastCompCard && cardId(*g.lastCompCard) == 40; }, 4.0));
    // The computer's moved view is now the card to answer. It is a diamond and the user has only
    // the ten of clubs left, which is why that card may be played.
    EXPECT_EQ(g.thrownCard, g.compMovedCardGO);
    EXPECT_TRUE(g.userTurn);
    ASSERT_TRUE(runUntil([&] { return shown(g.pushButton); }, 1.0));
    EXPECT_TRUE(g.IsInteractable(view(30))) << "no diamond: any card";
    // The king of diamonds already lies on the table but counts for nothing until it is answered,
    // so the number stays at the two finished tricks.
    EXPECT_EQ(g.tricksPlayed, 2);
}

// The computer holds the ace of spades and therefore leads first. Its hand goes from 3 cards to 2
// with the ace, and to 1 with the next lead, so a size of 1 below marks that second lead.
TEST_F(OfflineRound, a_lower_answer_to_the_computers_lead_lets_the_computer_lead_again) {
    GameManager& g = openWith({3, 13}, {0, 14, 40});
    play(3);
    runUntilAnswered();
    EXPECT_EQ(g.clearedCards, (std::vector<int>{0, 3}));
    // After 1.6 s the computer leads again; after 2.0 s the deal button returns.
    ASSERT_TRUE(runUntil([&] { return g.comcards.size() == 1; }, 2.0));
    EXPECT_FALSE(shown(g.pushButton));
    ASSERT_TRUE(runUntil([&] { return shown(g.pushButton); }, 1.0));
}

// A hit is an answer in another suit by a player who cannot follow. Whoever led takes both cards
// back and leads again, so here the computer picks up and keeps the lead.
TEST_F(OfflineRound, a_hit_on_the_computers_lead_makes_it_pick_up_and_learn_the_missing_suit) {
    // The computer leads the ace of spades; the user has no spade and hits.
    GameManager& g = openWith({13, 27}, {0, 30, 40});
    EXPECT_TRUE(g.IsInteractable(view(27)));
    play(27);
    runUntilAnswered();
    // The led ace (0) and the hitting king of clubs (27) join the 30 and 40 still held, and the
    // hand is in ascending id order again.
    EXPECT_EQ(g.comcards, (std::vector<int>{0, 27, 30, 40}));
    EXPECT_FALSE(g.userSuitAvailablity.at(Suit::SPADE));
    // The flag stays true while the picked-up cards fly. hittingUser tells who receives them:
    // false is the computer, true the user. The hands and table lists above and below are already
    // settled, before the flight has ended.
    EXPECT_TRUE(g.startHitDragging);
    EXPECT_FALSE(g.hittingUser);
    EXPECT_FALSE(g.thrownCard);
    EXPECT_TRUE(g.tableCards.empty());
    const size_t liveViews = ctx().findAllWithTag("card").size();
    // This falls between the removal of the views at 2.1 s and the next lead at 2.2 s. A later
    // count would already be mixed up with the new lead.
    run(2.15);
    EXPECT_EQ(ctx().findAllWithTag("card").size(), liveViews - 2) << "both picked-up views are gone after 2.1 s";
    // After 2.2 s the computer leads by weight: spades weigh nothing now,
    // clubs 2, diamonds 1, so a random club.
    ASSERT_TRUE(runUntil([&] { return g.comcards.size() == 3; }, 0.2));
    // The choice between the king (27) and the ten (30) of clubs is random, so only the suit can
    // be checked.
    EXPECT_EQ(g.lastCompCard->suit, Suit::CLUB);
    ASSERT_TRUE(runUntil([&] { return shown(g.pushButton); }, 0.2));
    // The deal button shows once for this turn (the pick-up's end adds no second time).
    const int turns = audio().startCount(AudioManager::PLAY_PLAYER_TURN);
    // The turn sound is counted because a button shown twice looks the same as one shown once,
    // while the sound would start again.
    run(0.5);
    EXPECT_EQ(audio().startCount(AudioManager::PLAY_PLAYER_TURN), turns);
}

// The mirror of the computer's pick-up: the user led, so both cards go to him and he leads again.
// The lists change at once, while the views need another second to arrive.
TEST_F(OfflineRound, a_hit_on_the_users_lead_sends_both_cards_into_his_columns_in_value_order) {
    // User leads the ace; the computer has no spade and hits with its
    // highest card, the ace of clubs (nothing is known about the user yet).
    GameManager& g = openWith({0, 3, 13}, {26, 30});
    ASSERT_TRUE(click(g.pushButton));
    runUntilAnswered();
    // The jack of spades (3) and ace of hearts (13) were still held; the led ace (0) and the ace
    // of clubs (26) are sorted in around them.
    EXPECT_EQ(g.usercards, (std::vector<int>{0, 3, 13, 26}));
    EXPECT_EQ(g.comcards, (std::vector<int>{30}));
    EXPECT_TRUE(g.hittingUser);
    EXPECT_TRUE(g.startHitDragging);
    EXPECT_FLOAT_EQ(g.endDuration, 1.0f);
    // The ace goes back below the jack; the jack moves up at once.
    ASSERT_EQ(g.spadeContainer->child(0), view(0));
    EXPECT_EQ(g.spadeContainer->child(1), view(3));
    // Slot k of a column lies at k times the vertical offset. The ace takes slot 0 and pushes the
    // jack to slot 1. Only the jack's position is checked now, since the ace is still on its way.
    EXPECT_FLOAT_EQ(view(3)->localPosition().y, GameManager::CARD_VERTICAL_OFFSET);
    // Both targets are positions within a column. The ace of spades and the ace of clubs each take
    // slot 0 of their own column, so both are zero.
    EXPECT_EQ(g.hitUserDesitnation, (Vec3{0, 0, 0}));
    EXPECT_EQ(g.hitDesitnation, (Vec3{0, 0, 0}));
    EXPECT_EQ(g.clubesContainer->child(0), view(26));
    // The flight ends after 1 s; 0.25 s later the user leads.
    ASSERT_TRUE(runUntil([&] { return !g.startHitDragging; }, 1.2));
    EXPECT_NEAR(view(26)->localScale().x, 1.0f, 1e-4);
    EXPECT_NEAR(view(0)->localPosition().y, 0.0f, 1e-4);
    EXPECT_FALSE(g.thrownCard);
    ASSERT_TRUE(runUntil([&] { return shown(g.pushButton); }, 0.4));
    // A heart being allowed shows that the user leads freely and is not still bound to the spade
    // he led before.
    EXPECT_TRUE(g.IsInteractable(view(13)));
}

// The ace takes the nine and neither side has a card left. The end is worked out in the same step
// as the answer, but the result panel follows about 2 s later and its buttons about 1 s after
// that.
TEST_F(OfflineRound, emptying_both_hands_in_one_trick_is_a_win_for_the_user) {
    GameManager& g = openWith({0}, {5});
    ASSERT_TRUE(click(g.pushButton));
    runUntilAnswered();
    EXPECT_TRUE(g.usercards.empty());
    EXPECT_TRUE(g.comcards.empty());
    EXPECT_TRUE(g.gameOver);
    EXPECT_TRUE(g.userWon);
    EXPECT_TRUE(shown(g.youWinPanel));
    EXPECT_TRUE(g.winParticle->getComponent<ParticleEffect>()->isPlaying());
    // The balance starts from 10000 when none is stored, so a win gives 10000 + 250. With 0 as the
    // fallback, a missing key cannot pass for a stored balance.
    EXPECT_EQ(prefs().getInt(prefkeys::COINS, 0), 10250) << "250 coins are stored at once";
    EXPECT_EQ(audio().startCount(AudioManager::PLAY_WIN), 1);
    EXPECT_EQ(audio().startCount(AudioManager::GAME_OVER), 1);
    EXPECT_FALSE(shown(g.gameOverPanel));

    // Stored after the game has ended but before the panel opens, so the panel has to read the
    // name when it is filled. With rich text off, the tag appears as typed.
    prefs().setString(prefkeys::NAME, "Ada <b>");
    run(2.05);
    ASSERT_TRUE(shown(g.gameOverPanel));
    EXPECT_EQ(g.winCoins->text, "250 coins");
    EXPECT_EQ(g.xps->text, "200 XP");
    EXPECT_TRUE(shown(g.trophy));
    EXPECT_EQ(g.playerName->text, "Ada <b>");
    EXPECT_FALSE(g.playerName->richText);
    EXPECT_EQ(g.winProfilePic->sprite, g.profilePic->sprite);
    EXPECT_EQ(prefs().getInt(prefkeys::XP, 0), 200);
    EXPECT_FALSE(g.retryButton->interactable);
    EXPECT_FALSE(g.homeButton->interactable);
    run(1.05);
    EXPECT_TRUE(g.retryButton->interactable);
    EXPECT_TRUE(g.homeButton->interactable);
    // A timer left over from the last trick would bring the deal button back over the result.
    EXPECT_FALSE(g.isInvoking(offline::TIMER_SHOW_PUSH_CONTROL));
}

// The ace of clubs is the computer's only card, so hitting with it empties its hand and wins.
// Unlike after a win by the user, the result panel is up as soon as the answer is in.
TEST_F(OfflineRound, a_hit_with_the_computers_last_card_ends_the_game_before_the_pick_up_lands) {
    GameManager& g = openWith({0, 13}, {26});
    ASSERT_TRUE(click(g.pushButton));
    runUntilAnswered();
    EXPECT_TRUE(g.startHitDragging) << "the pick-up is still flying";
    EXPECT_TRUE(g.gameOver);
    EXPECT_FALSE(g.userWon);
    EXPECT_TRUE(shown(g.gameOverPanel));
    EXPECT_FALSE(shown(g.youWinPanel));
    EXPECT_EQ(audio().startCount(AudioManager::PLAY_LOSE), 1);
    EXPECT_EQ(g.winCoins->text, "0 coins");
    EXPECT_EQ(g.xps->text, "50 XP");
    EXPECT_FALSE(shown(g.trophy));
    // The fallback equals the expected balance, so this holds whether the key is absent or stores
    // the unchanged amount.
    EXPECT_EQ(prefs().getInt(prefkeys::COINS, 10000), 10000);
    EXPECT_EQ(prefs().getInt(prefkeys::XP, 0), 50);
    EXPECT_EQ(g.usercards, (std::vector<int>{0, 13, 26}));
    // Well past the 1 s flight and the 0.25 s after it, when an unfinished game would show the
    // deal button.
    run(2.0);
    EXPECT_FALSE(shown(g.pushButton)) << "nothing follows the pick-up of a finished game";
}

TEST_F(OfflineRound, without_a_leader_board_manager_the_coins_are_stored_and_no_xp_is_awarded) {
    GameManager& g = openWith({0}, {5});
    // Destroyed once the scene is open but before the last card, so the result has to be stored
    // with no instance to be found. The panel still shows 200 XP, since that text does not depend
    // on the award.
    ctx().destroy(LeaderBoardManager::getInstance()->gameObject());
    ASSERT_EQ(LeaderBoardManager::getInstance(), nullptr);
    ASSERT_TRUE(click(g.pushButton));
    ASSERT_TRUE(runUntil([&] { return shown(g.gameOverPanel); }, 4.0));
    EXPECT_EQ(g.xps->text, "200 XP");
    EXPECT_EQ(prefs().getInt(prefkeys::COINS, 0), 10250);
    // hasKey is used because a stored 0 and a missing key would read the same through getInt.
    EXPECT_FALSE(prefs().hasKey(prefkeys::XP));
}

// 2147483600 + 250 is 2147483850, which is 203 more than a 32-bit int can hold. The stored amount
// stops at the limit and does not wrap to a negative balance.
TEST_F(OfflineRound, a_win_near_the_largest_balance_saturates_the_stored_coins) {
    prefs().setInt(prefkeys::COINS, 2147483600);
    GameManager& g = openWith({0}, {5});
    ASSERT_TRUE(click(g.pushButton));
    runUntilAnswered();
    EXPECT_TRUE(g.userWon);
    EXPECT_EQ(prefs().getInt(prefkeys::COINS, 0), 2147483647);
}

// A press with no chosen card must leave the game as it was: same hand, button still shown, no
// card in flight. Only the help text and one more run of the message strip may follow.
TEST_F(OfflineRound, the_deal_button_without_a_choice_only_shows_help) {
    struct Case {
        std::vector<int> user, computer;
        const char* message;
    };
    const Case cases[] = {
        // The first lead: the user's ace of spades is the card to play.
        {{0, 20}, {5, 40}, "Choose a Spade card and press 'deal'"},
        // The computer led spades and the user holds spades.
        {{3, 20}, {0, 40}, "Choose a Spade card and press 'deal'"},
        // The computer led spades and the user holds none.
        {{20, 40}, {0, 41}, offline::CHOOSE_ANY_MESSAGE},
    };
    for (const Case& c : cases) {
        makeClient(5);
        playedBefore();
        GameManager& g = openWith(c.user, c.computer);
        g.lastCard = nullptr;  // undo the ace's preselection
        const auto hand = g.usercards;
        // Taken as a base, so that any strip shown earlier in the game does not count towards this
        // press.
        const int before = g.dealAnimator->triggerCount(offline::TRIGGER_MOVE);
        ASSERT_TRUE(click(g.pushButton));
        EXPECT_EQ(g.dealMessage->text, c.message);
        EXPECT_EQ(g.dealAnimator->triggerCount(offline::TRIGGER_MOVE), before + 1);
        EXPECT_EQ(g.usercards, hand);
        EXPECT_TRUE(shown(g.pushButton));
        EXPECT_FALSE(g.starAnimateUserCard);
    }
}

// The hand holds a card of each suit, so the message depends on the led card alone. Id 26, for
// example, is 26 / 13 = 2, the third suit, clubs.
TEST_F(OfflineRound, the_help_names_the_suit_to_follow) {
    GameManager& g = openWith({0, 20, 30, 45}, {5, 40});
    struct Case {
        int led;  // -1: nothing to answer
        const char* message;
    };
    for (Case c : {Case{13, "Choose a Heart card and press 'deal'"}, Case{26, "Choose a Club card and press 'deal'"},
                   Case{39, "Choose a Diamond card and press 'deal'"}, Case{-1, offline::CHOOSE_ANY_MESSAGE}}) {
        // The led card is put in place directly, without a trick being played, which lets one game
        // cover all four answers.
        g.thrownCard = c.led < 0 ? nullptr : &ctx().instantiate(*g.cards[static_cast<size_t>(c.led)], nullptr);
        EXPECT_EQ(g.getDealHelpMessage(), c.message);
    }
}

TEST_F(OfflineRound, a_card_is_chosen_by_touch_and_only_in_the_users_own_hand) {
    GameManager& g = openWith({3, 13, 45}, {0, 30});
    // The computer's ace of spades lies on the table; the user must answer in spades.
    run(0.6);
    // Goes through the camera and the input queue, unlike play(), which calls touchCard directly.
    // The queued press and release take effect only while time runs, hence the short run at the
    // end.
    auto tap = [&](const GameObject& v, float dy) {
        const Vec3 p = v.position();
        const Vec2 s = ctx().camera().worldToScreenPoint({p.x, p.y + dy, p.z});
        ctx().input().queuePress(s);
        ctx().input().queueRelease(s);
        run(0.05);
    };
    // Touches are ignored while the quit dialog is shown.
    ASSERT_TRUE(click(g.closeButton));
    tap(*view(3), 0.55f);
    EXPECT_EQ(g.lastCard, nullptr);
    ASSERT_TRUE(click(g.quitDialog, offline::CANCEL_QUIT_BUTTON));

    tap(*view(13), 0.55f);
    EXPECT_EQ(g.lastCard, nullptr) << "a heart cannot answer a spade";
    tap(*g.compMovedCardGO, 0.0f);
    EXPECT_EQ(g.lastCard, nullptr) << "the card on the table is not the user's";
    // The same point was tapped in vain while the quit dialog was open, so that refusal came from
    // the dialog and not from a missed card.
    tap(*view(3), 0.55f);
    ASSERT_EQ(g.lastCard, view(3));
    EXPECT_FLOAT_EQ(view(3)->localPosition().x, GameManager::OFFSET_MOVEMENT);
    EXPECT_TRUE(shown(g.arrowImage));
    // One start in all: the three refused taps made no sound.
    EXPECT_EQ(audio().startCount("select_card"), 1);
}

TEST_F(OfflineRound, the_diamond_column_moves_its_chosen_card_to_the_left) {
    // The computer leads the ace of spades; the user has none, so any card.
    GameManager& g = openWith({20, 40, 45}, {0, 2});
    ASSERT_TRUE(g.IsInteractable(view(40)));
    g.shiftCard(view(40));
    EXPECT_FLOAT_EQ(view(40)->localPosition().x, -GameManager::OFFSET_MOVEMENT);
    // Choosing another card puts the earlier one back at x 0, so one card at most stands out of
    // the hand.
    g.shiftCard(view(20));
    EXPECT_FLOAT_EQ(view(40)->localPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(view(20)->localPosition().x, GameManager::OFFSET_MOVEMENT);
}

TEST_F(OfflineRound, playing_a_card_closes_the_gap_in_its_column) {
    // Spades A, J, 8, 4 with the computer holding no spade.
    GameManager& g = openWith({0, 3, 6, 10}, {13, 14});
    ASSERT_TRUE(click(g.pushButton));
    // No time has run since the press. The ace leaves its column and the other three move to slots
    // 0, 1 and 2 at once, while the ace itself is still flying.
    EXPECT_EQ(g.spadeContainer->childCount(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(g.spadeContainer->child(k)->localPosition().y, GameManager::CARD_VERTICAL_OFFSET * k);
    EXPECT_FALSE(holds(g.usercards, 0));
    EXPECT_EQ(g.tableCards, (std::vector<int>{0}));
}

TEST_F(OfflineRound, leaving_and_replaying) {
    bool menuLoaded = false;
    ctx().scenes().registerScene(offline::MENU_SCENE, [&](Context& c) {
        addPersistentControllers(c);
        menuLoaded = true;
    });
    GameManager& first = openWith({0}, {5});
    ASSERT_TRUE(click(first.closeButton));
    EXPECT_TRUE(shown(first.quitDialog));
    ASSERT_TRUE(click(first.quitDialog, offline::CANCEL_QUIT_BUTTON));
    EXPECT_FALSE(shown(first.quitDialog));
    EXPECT_EQ(audio().startCount(AudioManager::PLAY_CLICK), 2);

    ASSERT_TRUE(click(first.pushButton));
    // The limit has to cover the 2 s before the panel opens and the further second before its
    // buttons react.
    ASSERT_TRUE(runUntil([&] { return first.retryButton->interactable; }, 5.0));
    ASSERT_TRUE(click(first.retryButton));
    run(0.05);
    GameManager* second = GameManager::getInstance();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, &first);
    EXPECT_EQ(ctx().scenes().activeScene(), offline::SCENE);
    EXPECT_EQ(ctx().scenes().loadCount(), 2);

    // gm() and view() still refer to the first controller, because only open() updates them. From
    // here the test has to go through second.
    ASSERT_TRUE(runUntil([&] { return second->gameStarted; }, 5.0));
    ASSERT_TRUE(click(second->closeButton));
    ASSERT_TRUE(click(second->quitDialog, offline::QUIT_BUTTON));
    run(0.05);
    EXPECT_TRUE(menuLoaded);
    EXPECT_EQ(ctx().scenes().activeScene(), offline::MENU_SCENE);
    // The controller goes with its scene, so the menu must not find one.
    EXPECT_EQ(GameManager::getInstance(), nullptr);
}

}  // namespace
}  // namespace tablaro::testing

namespace tablaro::testing {
namespace {

class OfflineMessages : public OfflineTable {
protected:
    void SetUp() override {
        OfflineTable::SetUp();
        playedBefore();
    }
};

// The computer's 3 cards become 1 after the ace and the second lead. The text has to be empty
// right after the play and must not come back with the new lead, as nobody has pressed the button
// again.
TEST_F(OfflineMessages, the_deal_help_goes_once_a_card_is_played_and_stays_gone_for_the_next_lead) {
    // The computer leads its ace of spades; the user answers with his jack and
    // loses the trick, so the computer leads again: the king of clubs.
    GameManager& g = openWith({3, 13}, {0, 27, 40});
    run(0.6);
    ASSERT_TRUE(click(g.pushButton));
    EXPECT_EQ(g.dealMessage->text, "Choose a Spade card and press 'deal'");
    play(3);
    EXPECT_EQ(g.dealMessage->text, "") << "the help is about the card just played";
    ASSERT_TRUE(runUntil([&] { return g.comcards.size() == 1; }, 6.0)) << "the computer leads again";
    EXPECT_EQ(cardId(*g.lastCompCard), 27);
    EXPECT_EQ(g.dealMessage->text, "");
}

// No card is played here, so only the passing of time can clear the text.
TEST_F(OfflineMessages, a_message_left_unanswered_goes_when_its_strip_has_passed) {
    GameManager& g = openWith({3, 13}, {0, 27, 40});
    run(0.6);
    ASSERT_TRUE(click(g.pushButton));
    EXPECT_TRUE(g.dealAnimator->hideWhenIdle) << "the strip shows only while it slides through";
    run(GameManager::DEAL_MESSAGE_SECONDS + 0.1);
    EXPECT_EQ(g.dealMessage->text, "");
}

TEST_F(OfflineMessages, the_result_panel_names_the_winner_and_stands_alone) {
    struct Case {
        std::vector<int> user, computer;
        const char* title;
    };
    // The first pair ends in a trick won by the ace, the second in a hit with the computer's last
    // card. The panel comes about 2 s late in the first and at once in the second; the wait below
    // covers both.
    for (const Case& c : {Case{{0}, {5}, "You won!"}, Case{{0, 13}, {26}, "The computer won"}}) {
        makeClient(5);
        playedBefore();
        GameManager& g = openWith(c.user, c.computer);
        ASSERT_TRUE(click(g.pushButton));
        ASSERT_TRUE(runUntil([&] { return shown(g.gameOverPanel); }, 5.0));
        EXPECT_EQ(g.resultTitle->text, c.title);
        for (GameObject* column : {g.spadeContainer, g.heartContainer, g.clubesContainer, g.diamondContainer})
            EXPECT_FALSE(shown(column)) << "the hand would be drawn over the panel";
        EXPECT_FALSE(shown(g.pushButton));
    }
}

TEST_F(OfflineMessages, the_add_button_that_has_nothing_to_do_is_not_shown) {
    GameManager& g = open(GameMode::HELP_MODE);
    run(1.0);
    EXPECT_FALSE(shown(g.addButton));
}

}  // namespace
}  // namespace tablaro::testing

namespace tablaro::testing {
namespace {

class OfflineBackKey : public OfflineTable {
protected:
    void SetUp() override {
        OfflineTable::SetUp();
        playedBefore();
    }
    // The key is only queued; the controller sees it while time runs.
    void back() {
        ctx().input().queueBack();
        run(0.05);
    }
};

// What the key does depends on what is open: with nothing open it shows the quit dialog, with the
// dialog open it closes it, and on the result panel it loads the menu without asking.
TEST_F(OfflineBackKey, backAsksWhetherToLeaveClosesTheQuestionAndGoesHomeFromTheResult) {
    ctx().scenes().registerScene(offline::MENU_SCENE, [](Context& c) { c.createObject("MenuStandIn"); });
    GameManager& g = openWith({0}, {5});
    back();
    EXPECT_TRUE(shown(g.quitDialog));
    back();
    EXPECT_FALSE(shown(g.quitDialog));
    ASSERT_TRUE(click(g.pushButton));
    ASSERT_TRUE(runUntil([&] { return shown(g.gameOverPanel); }, 5.0));
    back();
    run(0.1);
    EXPECT_EQ(ctx().scenes().activeScene(), offline::MENU_SCENE);
}

}  // namespace
}  // namespace tablaro::testing
