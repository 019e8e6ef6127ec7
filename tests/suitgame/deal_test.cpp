// The deal: sizes, the ace of spades rule, the first lead, the face-down display.
#include <algorithm>
#include <set>

#include "offline_table.h"

namespace tablaro::testing {
namespace {

using suitgame::ACE_OF_SPADES;

bool holds(const std::vector<int>& hand, int id) { return std::find(hand.begin(), hand.end(), id) != hand.end(); }

class OfflineDeal : public OfflineTable {};

TEST_F(OfflineDeal, cards_to_deal_are_drawn_from_39_to_45_when_the_scene_opens) {
    std::set<int> seen;
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        makeClient(seed);
        // Each seed gets a new client, so the totals are independent draws rather than successive
        // draws of one game.
        playedBefore();
        const int total = open().TOTAL_CARDS;
        EXPECT_GE(total, 39);
        EXPECT_LE(total, 45);
        seen.insert(total);
    }
    // Equality demands that each of the seven totals turns up, both ends included, which the range
    // checks above cannot show.
    EXPECT_EQ(seen, (std::set<int>{39, 40, 41, 42, 43, 44, 45}));
}

TEST_F(OfflineDeal, thirty_nine_outside_the_tutorial_gives_20_and_19_and_the_ace_lands_somewhere) {
    int aceAddedToUser = 0, aceAddedToComputer = 0, aceAmongThem = 0;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        makeClient(seed);
        playedBefore();
        GameManager& g = open();
        // Opening the scene has already drawn a total, so it is overwritten here, before the
        // frames that deal the cards.
        g.TOTAL_CARDS = 39;
        runUntilDealt();
        // A computer holding the ace of spades has led it already.
        const bool computerLed = holds(g.tableCards, ACE_OF_SPADES);
        // An ace that has been led lies on the table, so the table's cards count towards the
        // computer's share.
        const size_t u = g.usercards.size(), c = g.comcards.size() + g.tableCards.size();
        // Exactly one of the two must hold: either the user has the ace or the computer has led
        // it. It may never stay among the undealt cards.
        EXPECT_NE(holds(g.usercards, ACE_OF_SPADES), computerLed) << "seed " << seed;
        EXPECT_FALSE(holds(g.comcards, ACE_OF_SPADES));
        EXPECT_EQ(g.undealtCards.size(), 52 - u - c);
        // 39 cards split into 20 and 19. If the ace is not among them it is added on top, giving
        // 21 and 19 or 20 and 20, so 13 or 12 cards remain undealt.
        if (u == 20 && c == 19)
            ++aceAmongThem;
        else if (u == 21 && c == 19 && holds(g.usercards, ACE_OF_SPADES))
            ++aceAddedToUser;
        else if (u == 20 && c == 20 && computerLed)
            ++aceAddedToComputer;
        else
            ADD_FAILURE() << "seed " << seed << ": " << u << " and " << c;
        EXPECT_TRUE(std::is_sorted(g.usercards.begin(), g.usercards.end()));
        EXPECT_TRUE(std::is_sorted(g.comcards.begin(), g.comcards.end()));
    }
    // All three outcomes must occur over the 40 seeds; otherwise a deal that never gave the extra
    // ace to one side would still pass.
    EXPECT_GT(aceAmongThem, 0);
    EXPECT_GT(aceAddedToUser, 0);
    EXPECT_GT(aceAddedToComputer, 0);
}

// The hand sizes expected for a total. An odd total leaves the user one card ahead: 45 gives 23
// and 22.
struct TutorialSize {
    int total;
    size_t user, computer;
};

// The fixture base already derives from the test class, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second test base.
class TutorialDeal : public OfflineTable, public ::testing::WithParamInterface<TutorialSize> {};

TEST_P(TutorialDeal, the_user_gets_the_ace_first_and_the_larger_half) {
    for (uint64_t seed : {3u, 11u, 29u}) {
        makeClient(seed);
        GameManager& g = open(GameMode::HELP_MODE);
        g.TOTAL_CARDS = GetParam().total;
        run(0.1);
        ASSERT_TRUE(shown(g.initialHelpPanel));
        EXPECT_TRUE(g.usercards.empty()) << "the tutorial waits for its panels before dealing";
        // The panels must be passed in this order: the first leads to the card help, whose begin
        // button lets the deal start.
        ASSERT_TRUE(click(g.initialHelpPanel, offline::NEXT_HELP_BUTTON));
        ASSERT_TRUE(click(g.cardHelpPanel, offline::BEGIN_BUTTON));
        runUntilDealt();
        EXPECT_EQ(g.usercards.size(), GetParam().user);
        EXPECT_EQ(g.comcards.size(), GetParam().computer);
        EXPECT_EQ(g.usercards.front(), ACE_OF_SPADES);
        EXPECT_TRUE(g.turnOne);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TutorialDeal,
                         ::testing::Values(TutorialSize{39, 20, 19}, TutorialSize{42, 21, 21},
                                           TutorialSize{45, 23, 22}));

TEST_F(OfflineDeal, the_hand_is_laid_out_in_suit_columns_from_the_ace_up) {
    playedBefore();
    // Spades A, 10, 4; hearts K; diamonds 2.
    GameManager& g = openWith({0, 4, 10, 14, 51}, {1, 2});
    ASSERT_EQ(g.spadeContainer->childCount(), 3);
    const float offset = GameManager::CARD_VERTICAL_OFFSET;
    const int expectedIds[] = {0, 4, 10};
    for (int k = 0; k < 3; ++k) {
        // The vertical step follows the place in the column, while z follows the rank in the suit.
        // Ids 0, 4 and 10 therefore sit at 0, 1 and 2 offsets, but at z 0, 4 and 10.
        GameObject* v = g.spadeContainer->child(k);
        EXPECT_EQ(suitgame::cardId(*suitgame::cardOfView(v)), expectedIds[k]);
        EXPECT_FLOAT_EQ(v->localPosition().y, offset * k);
        EXPECT_FLOAT_EQ(v->localPosition().z, static_cast<float>(expectedIds[k] % 13));
    }
    EXPECT_EQ(g.heartContainer->childCount(), 1);
    EXPECT_EQ(g.clubesContainer->childCount(), 0);
    EXPECT_EQ(g.diamondContainer->childCount(), 1);
    EXPECT_TRUE(shown(g.compCardContainer));
    EXPECT_TRUE(shown(g.cardHolder));
    EXPECT_TRUE(shown(g.closeButton));
    EXPECT_FALSE(shown(g.addButton));
    // Laying out the five cards plays the sound once for the whole hand, not once per card.
    EXPECT_EQ(audio().startCount(AudioManager::PLAY_ADD_CARD), 1);
}

TEST_F(OfflineDeal, outside_the_tutorial_the_users_ace_is_selected_for_the_first_lead) {
    playedBefore();
    GameManager& g = openWith({0, 5, 20}, {1, 30});
    EXPECT_TRUE(g.turnOne);
    EXPECT_TRUE(shown(g.pushButton));
    // The selection shows in two ways: lastCard points at the ace's view, and that view is shifted
    // sideways by OFFSET_MOVEMENT.
    ASSERT_EQ(g.lastCard, view(0));
    EXPECT_FLOAT_EQ(view(0)->localPosition().x, GameManager::OFFSET_MOVEMENT);
    EXPECT_EQ(g.dealMessage->text, offline::NOT_ALL_DEALT_MESSAGE);
    EXPECT_EQ(g.dealAnimator->triggerCount(offline::TRIGGER_MOVE), 1);
    // While the first lead is due only the ace may be chosen.
    EXPECT_TRUE(g.IsInteractable(view(0)));
    EXPECT_FALSE(g.IsInteractable(view(5)));
    EXPECT_FALSE(g.IsInteractable(view(20)));
    EXPECT_EQ(ctx().device().vibrations(), 1);
}

TEST_F(OfflineDeal, the_computer_leads_the_ace_of_spades_at_once_and_the_user_must_answer_in_spades) {
    playedBefore();
    GameManager& g = openWith({3, 13, 40}, {0, 27});
    // The ace has left the computer's hand and is now the card to answer, so the opening lead is
    // over and turnOne is false.
    EXPECT_FALSE(holds(g.comcards, ACE_OF_SPADES));
    ASSERT_TRUE(g.lastCompCard.has_value());
    EXPECT_EQ(suitgame::cardId(*g.lastCompCard), ACE_OF_SPADES);
    EXPECT_EQ(g.thrownCard, g.compMovedCardGO);
    EXPECT_TRUE(g.userTurn);
    EXPECT_FALSE(g.turnOne);
    EXPECT_TRUE(shown(g.pushButton));
    // Id 3 is the jack of spades. Because the user can follow suit, the ace of hearts (13) and the
    // king of diamonds (40) are refused.
    EXPECT_TRUE(g.IsInteractable(view(3)));
    EXPECT_FALSE(g.IsInteractable(view(13)));
    EXPECT_FALSE(g.IsInteractable(view(40)));
    // Nothing has been selected yet, so pushing only brings up the prompt naming the suit to
    // follow.
    g.pushUserCard();
    EXPECT_EQ(g.dealMessage->text, "Choose a Spade card and press 'deal'");
    // The computer's card flies to its place on the table.
    run(0.6);
    const Vec3 at = g.compMovedCardGO->position(), target = g.computerCardLocation->position();
    EXPECT_NEAR(at.x, target.x, 1e-4);
    EXPECT_NEAR(at.y, target.y, 1e-4);
    EXPECT_NEAR(g.compMovedCardGO->localScale().x, 0.8f, 1e-4);
}

TEST_F(OfflineDeal, face_down_views_show_the_size_of_the_computers_hand) {
    playedBefore();
    GameManager& g = openWith({0}, {1});
    const size_t views = g.defaultCards.size();
    // More than three views keep the count of 3 a partly filled row, distinct from the full one.
    ASSERT_GT(views, 3u);
    for (size_t c : {size_t{0}, size_t{3}, views - 1, views, views + 4}) {
        // The same id is repeated because only the number of cards matters to the display.
        g.comcards.assign(c, 1);
        g.updateCompCards();
        // The row fills from its end: with 3 cards and 13 views, views 10, 11 and 12 would show.
        // No cards show none, and a hand larger than the row shows every view.
        for (size_t i = 0; i < views; ++i)
            EXPECT_EQ(shown(g.defaultCards[i]), c >= views || i + c >= views) << c << " cards, view " << i;
    }
}

}  // namespace
}  // namespace tablaro::testing
