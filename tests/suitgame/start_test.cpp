// The start steps around the deal: the profile picture, the tall-screen
// columns, the inert result buttons and the turn's vibration.
#include "offline_table.h"

namespace tablaro::testing {
namespace {

class OfflineStart : public OfflineTable {
protected:
    void SetUp() override {
        OfflineTable::SetUp();
        playedBefore();
    }
};

TEST_F(OfflineStart, the_profile_picture_is_the_stored_avatar_when_it_exists) {
    struct Case {
        int avatar;
        const char* sprite;
    };
    // 3 has a picture of its own; 99 and -1 have none and fall back to picture 0.
    for (Case c : {Case{3, "avatar/3"}, Case{0, "avatar/0"}, Case{99, "avatar/0"}, Case{-1, "avatar/0"}}) {
        makeClient(1);
        playedBefore();
        // Has to be stored before open(), since the picture is chosen while the scene starts.
        prefs().setInt(prefkeys::AVATAR, c.avatar);
        GameManager& g = open();
        run(0.05);
        EXPECT_EQ(g.profilePic->sprite, c.sprite) << "avatar " << c.avatar;
    }
}

TEST_F(OfflineStart, a_tall_screen_moves_the_columns_and_the_canvas_animation_is_switched_off) {
    struct Case {
        int width, height;
        float spadeX, heartX, clubX, diamondX;
    };
    // 1200 / 540 is about 2.22 and counts as tall; 960 / 540 is about 1.78 and does not. The tall
    // screen draws the columns closer together.
    for (Case c : {Case{540, 1200, -1.9f, -0.6f, 0.69f, 2.0f}, Case{540, 960, -2.1f, -0.7f, 0.7f, 2.1f}}) {
        makeClient(1);
        playedBefore();
        ctx().device().setScreenSize(c.width, c.height);
        GameManager& g = open();
        // Read before the start step has run, so the later comparison shows that only x is
        // changed.
        const float y = g.spadeContainer->position().y;
        run(0.05);
        EXPECT_FALSE(g.canvasScaleAnimator->enabled);
        EXPECT_FLOAT_EQ(g.spadeContainer->position().x, c.spadeX);
        EXPECT_FLOAT_EQ(g.heartContainer->position().x, c.heartX);
        EXPECT_FLOAT_EQ(g.clubesContainer->position().x, c.clubX);
        EXPECT_FLOAT_EQ(g.diamondContainer->position().x, c.diamondX);
        EXPECT_FLOAT_EQ(g.spadeContainer->position().y, y);
    }
}

TEST_F(OfflineStart, the_result_buttons_are_inert_until_the_result_panel_has_shown) {
    GameManager& g = open();
    run(0.05);
    EXPECT_FALSE(g.homeButton->interactable);
    EXPECT_FALSE(g.retryButton->interactable);
    // click() reports false on an inert button, so nothing is loaded.
    EXPECT_FALSE(g.retryButton->click());
}

// The user holds the ace of spades, so his turn comes with the end of the deal. Its sound still
// starts once: the two settings are separate.
TEST_F(OfflineStart, the_turn_vibrates_only_while_vibration_is_on) {
    prefs().setInt(prefkeys::VIBRATE, 0);
    GameManager& g = openWith({0, 5}, {20});
    EXPECT_TRUE(shown(g.pushButton));
    EXPECT_EQ(ctx().device().vibrations(), 0);
    EXPECT_EQ(audio().startCount(AudioManager::PLAY_PLAYER_TURN), 1);
}

TEST_F(OfflineStart, with_sound_off_no_effect_and_no_selection_click_plays) {
    prefs().setInt(prefkeys::AUDIO, 0);
    GameManager& g = openWith({3, 13}, {0, 20});
    g.touchCard(view(3));
    // Turning the sound off silences the choice but must not prevent it.
    EXPECT_EQ(g.lastCard, view(3));
    EXPECT_EQ(audio().startCount("select_card"), 0);
    EXPECT_EQ(audio().startCount(AudioManager::PLAY_PLAYER_TURN), 0);
}

}  // namespace
}  // namespace tablaro::testing
