// The tutorial's panels, its stored keys, and the three one-time hints.
#include "offline_table.h"

namespace tablaro::testing {
namespace {

// Hints are not switched off here: a client is a fresh install until a test calls playedBefore(),
// after which single keys can be set back to 1 to make one hint due.
class OfflineTutorial : public OfflineTable {};

TEST_F(OfflineTutorial, a_fresh_install_sees_the_explanation_once_and_the_next_game_deals_at_once) {
    GameManager& first = open();
    EXPECT_TRUE(first.firstLaunch);
    EXPECT_FALSE(first.userTurnHelpShown);
    EXPECT_FALSE(first.hitHelpShown);
    EXPECT_FALSE(first.OpponentHitHelpShown);
    // The fallback 1 differs from the expected 0, so a key that was never written fails the check.
    EXPECT_EQ(prefs().getInt(prefkeys::FIRST_LAUNCH, 1), 0);
    EXPECT_EQ(prefs().getInt(prefkeys::SHOW_HELP, 1), 0);
    run(0.1);
    EXPECT_TRUE(shown(first.initialHelpPanel));
    // No card is dealt while the explanation is open.
    EXPECT_TRUE(first.usercards.empty());

    // Opened in the same context, so it sees the keys the first game stored, as a second game on
    // the same device would.
    GameManager& second = open();
    EXPECT_FALSE(second.firstLaunch);
    // Hints not yet shown stay due.
    EXPECT_FALSE(second.userTurnHelpShown);
    run(0.1);
    EXPECT_FALSE(shown(second.initialHelpPanel));
    EXPECT_FALSE(second.usercards.empty());
}

// No hands are fixed here, yet the user must get the ace of spades and the lead, because every
// later panel builds on that. The order is explanation, cards, deal, own hand, ace, deal button.
TEST_F(OfflineTutorial, the_tutorial_walks_through_its_panels_to_the_first_lead) {
    GameManager& g = open(GameMode::HELP_MODE);
    run(0.1);
    ASSERT_TRUE(click(g.initialHelpPanel, offline::NEXT_HELP_BUTTON));
    EXPECT_FALSE(shown(g.initialHelpPanel));
    EXPECT_TRUE(shown(g.cardHelpPanel));
    ASSERT_TRUE(click(g.cardHelpPanel, offline::BEGIN_BUTTON));
    EXPECT_FALSE(shown(g.cardHelpPanel));
    runUntilDealt();
    EXPECT_TRUE(shown(g.yourCardsPanel));
    EXPECT_TRUE(shown(g.pushButton));
    EXPECT_TRUE(g.turnOne);
    EXPECT_NE(g.dealMessage->text, offline::NOT_ALL_DEALT_MESSAGE);
    EXPECT_EQ(g.lastCard, nullptr) << "the ace waits for its panel";

    // Only the ace of spades may be chosen; other cards are refused.
    for (int id : g.usercards) EXPECT_EQ(g.IsInteractable(view(id)), id == 0) << "card " << id;
    for (int id : g.usercards)
        if (id != 0) g.touchCard(view(id));
    EXPECT_EQ(g.lastCard, nullptr);
    ASSERT_TRUE(click(g.pushButton));
    EXPECT_EQ(g.dealMessage->text, "Choose a Spade card and press 'deal'");

    ASSERT_TRUE(click(g.yourCardsPanel, offline::OK_CARD_HELP_BUTTON));
    EXPECT_TRUE(shown(g.aceCardsPanel));
    ASSERT_TRUE(click(g.aceCardsPanel, offline::OK_CARD_ACE_HELP_BUTTON));
    // The ace is chosen by closing its panel, without a touch.
    EXPECT_EQ(g.lastCard, view(0));
    EXPECT_FALSE(shown(g.aceCardsPanel));
    EXPECT_TRUE(shown(g.dealButtonPanel));
    ASSERT_TRUE(click(g.pushButton));
    EXPECT_FALSE(shown(g.dealButtonPanel));
    EXPECT_FALSE(g.turnOne);
    EXPECT_EQ(g.tableCards, (std::vector<int>{0}));
}

TEST_F(OfflineTutorial, the_tutorial_shows_every_hint_again_and_leaves_first_launch_alone) {
    // The stored zeros would silence every hint in an ordinary game; the tutorial has to ignore
    // them.
    playedBefore();
    GameManager& g = open(GameMode::HELP_MODE);
    EXPECT_TRUE(g.firstLaunch);
    EXPECT_FALSE(g.userTurnHelpShown);
    EXPECT_FALSE(g.hitHelpShown);
    EXPECT_FALSE(g.OpponentHitHelpShown);
    EXPECT_EQ(prefs().getInt(prefkeys::SHOW_HELP, 1), 0);
    // The fallback 7 tells a stored 0 from a missing key.
    EXPECT_EQ(prefs().getInt(prefkeys::FIRST_LAUNCH, 7), 0);
    // The dialog's texts are replaced in the start step, so they can be checked only after some
    // time has run.
    run(0.05);
    EXPECT_EQ(g.quitMessage->text, "Do you want to\nexit the tutorials?");
    EXPECT_EQ(g.quitButton->text, "Exit");

    makeClient(2);
    GameManager& fresh = open(GameMode::HELP_MODE);
    EXPECT_TRUE(fresh.firstLaunch);
    EXPECT_FALSE(prefs().hasKey(prefkeys::FIRST_LAUNCH)) << "the tutorial neither reads nor writes it";
}

TEST_F(OfflineTutorial, the_quit_dialog_keeps_the_scenes_texts_outside_the_tutorial) {
    playedBefore();
    GameManager& g = open();
    run(0.05);
    EXPECT_NE(g.quitMessage->text, offline::TUTORIAL_QUIT_MESSAGE);
    EXPECT_NE(g.quitButton->text, offline::TUTORIAL_QUIT_BUTTON);
}

TEST_F(OfflineTutorial, the_first_lead_hint_replaces_the_deal_button_once) {
    playedBefore();
    // Set after playedBefore(), so this is the one hint still due. The ace beats the nine, and the
    // user's next lead brings the panel where the button would be.
    prefs().setInt(prefkeys::USER_TURN, 1);
    GameManager& g = openWith({0, 20}, {5, 15});
    ASSERT_TRUE(click(g.pushButton));
    ASSERT_TRUE(runUntil([&] { return shown(g.userTurnPanel); }, 4.0));
    EXPECT_FALSE(shown(g.pushButton));
    // Stored when the panel appears, before OK is pressed, so leaving the game at this point does
    // not bring the hint back.
    EXPECT_EQ(prefs().getInt(prefkeys::USER_TURN, 1), 0);
    ASSERT_TRUE(click(g.userTurnPanel, offline::USER_TURN_OK_BUTTON));
    EXPECT_FALSE(shown(g.userTurnPanel));
    EXPECT_TRUE(shown(g.pushButton));

    GameManager& next = openWith({0, 20}, {5, 15});
    EXPECT_TRUE(next.userTurnHelpShown);
    ASSERT_TRUE(click(next.pushButton));
    ASSERT_TRUE(runUntil([&] { return shown(next.pushButton); }, 4.0));
    EXPECT_FALSE(shown(next.userTurnPanel));
}

TEST_F(OfflineTutorial, a_hit_on_the_users_lead_before_the_hint_skips_it_for_that_game_only) {
    playedBefore();
    prefs().setInt(prefkeys::USER_TURN, 1);
    // The computer has no spade and hits the ace; then the user leads hearts and wins.
    GameManager& g = openWith({0, 20}, {14, 26, 30});
    ASSERT_TRUE(click(g.pushButton));
    ASSERT_TRUE(runUntil([&] { return g.startHitDragging; }, 1.0));
    // Only this game's flag is set. The stored key stays 1, as checked below, which keeps the hint
    // due for the next game.
    EXPECT_TRUE(g.userTurnHelpShown);
    ASSERT_TRUE(runUntil([&] { return shown(g.pushButton); }, 2.0));
    play(20);
    ASSERT_TRUE(runUntil([&] { return !g.starAnimateUserCard; }, 1.0));
    // Waits for either one, so a wrongly shown panel is caught by the next check and not by a
    // timeout.
    ASSERT_TRUE(runUntil([&] { return shown(g.pushButton) || shown(g.userTurnPanel); }, 4.0));
    EXPECT_FALSE(shown(g.userTurnPanel));
    EXPECT_EQ(prefs().getInt(prefkeys::USER_TURN, 0), 1);

    GameManager& next = open();
    EXPECT_FALSE(next.userTurnHelpShown) << "still due in the next game";
}

TEST_F(OfflineTutorial, the_hit_hint_shows_when_the_user_cannot_follow_the_computers_lead) {
    playedBefore();
    prefs().setInt(prefkeys::HIT_HELP, 1);
    GameManager& g = openWith({13, 14}, {0, 26});
    EXPECT_FALSE(shown(g.hithelpPanel)) << "shown once the card has landed";
    ASSERT_TRUE(runUntil([&] { return shown(g.hithelpPanel); }, 1.0));
    EXPECT_EQ(prefs().getInt(prefkeys::HIT_HELP, 1), 0);
    EXPECT_TRUE(g.hitHelpShown);
    // Touches are ignored while it is shown.
    const Vec3 p = view(13)->position();
    // A press without a release is enough: it would choose the card if the hint were not open.
    ctx().input().queuePress(ctx().camera().worldToScreenPoint({p.x, p.y + 0.55f, p.z}));
    run(0.05);
    EXPECT_EQ(g.lastCard, nullptr);
    ASSERT_TRUE(click(g.hithelpPanel, offline::HIT_HELP_OK_BUTTON));
    EXPECT_FALSE(shown(g.hithelpPanel));
    g.touchCard(view(13));
    EXPECT_EQ(g.lastCard, view(13));

    // The next game on this device does not show it again.
    GameManager& next = openWith({13, 14}, {0, 26});
    run(1.0);
    EXPECT_FALSE(shown(next.hithelpPanel));
}

// The hint belongs to the arrival of the cards, so it must stay away during the 1 s flight. Unlike
// the first-lead hint, it does not take the place of the deal button.
TEST_F(OfflineTutorial, the_opponent_hit_hint_shows_when_the_pick_up_reaches_the_user) {
    playedBefore();
    prefs().setInt(prefkeys::OPPONENT_HIT_HELP, 1);
    GameManager& g = openWith({0, 3, 13}, {26, 30});
    ASSERT_TRUE(click(g.pushButton));
    ASSERT_TRUE(runUntil([&] { return g.startHitDragging; }, 1.0));
    EXPECT_FALSE(shown(g.opponentHithelpPanel));
    ASSERT_TRUE(runUntil([&] { return !g.startHitDragging; }, 1.2));
    EXPECT_TRUE(shown(g.opponentHithelpPanel));
    EXPECT_EQ(prefs().getInt(prefkeys::OPPONENT_HIT_HELP, 1), 0);
    // The deal button is still shown 0.25 s later.
    ASSERT_TRUE(runUntil([&] { return shown(g.pushButton); }, 0.4));
    ASSERT_TRUE(click(g.opponentHithelpPanel, offline::OPPONENT_HIT_BUTTON));
    EXPECT_FALSE(shown(g.opponentHithelpPanel));
}

TEST_F(OfflineTutorial, every_tutorial_button_plays_click_first) {
    GameManager& g = open(GameMode::HELP_MODE);
    run(0.05);
    const std::pair<GameObject*, const char*> panels[] = {
        {g.dealDialog, offline::OK_DEAL_DIALOG_BUTTON},
        {g.hithelpPanel, offline::HIT_HELP_OK_BUTTON},
        {g.opponentHithelpPanel, offline::OPPONENT_HIT_BUTTON},
        {g.dealButtonPanel, offline::OK_DEAL_BUTTON_HELP_BUTTON},
    };
    int clicks = audio().startCount(AudioManager::PLAY_CLICK);
    for (auto [panel, button] : panels) {
        // Each panel is opened directly, so no game has to be steered into the four situations.
        // One press must hide the panel and add exactly one click sound.
        panel->setActive(true);
        ASSERT_TRUE(click(panel, button));
        EXPECT_FALSE(shown(panel));
        EXPECT_EQ(audio().startCount(AudioManager::PLAY_CLICK), ++clicks);
    }
}

}  // namespace
}  // namespace tablaro::testing
