// The first run, guest play, the login with the profile read back, the
// profile editor and the settings button that logs in or out.
#include <gtest/gtest.h>

#include <regex>

#include "social_client.h"

namespace tablaro::testing {
namespace {

namespace n = loginscene;

// A missing ad manager or a banner view not yet made counts as hidden, so a client built without
// ads gives false here.
bool bannerVisible(SocialClient& c) {
    const AdManager* ads = c.ctx.instance<AdManager>();
    return ads && ads->bannerView && ads->bannerView->visible();
}

// Ads are switched on so that the banner can be followed too: it stays hidden behind the login
// panel and appears once guest play has closed that panel.
TEST(FirstRun, showsTheLoginPanelAndHidesTheBannerThenGuestPlayGivesAGuestName) {
    SocialClientOptions o;
    o.ads = true;
    SocialClient c(o);
    EXPECT_TRUE(c.shown(n::LOGIN_PANEL));
    EXPECT_FALSE(c.shown(n::PROFILE_PANEL));
    EXPECT_FALSE(c.shown(n::BANNER_PANEL));
    EXPECT_FALSE(bannerVisible(c));

    c.click(n::GUEST_BUTTON);
    const std::string name = c.prefs().getString(prefkeys::NAME, "");
    ASSERT_TRUE(std::regex_match(name, std::regex("Guest[1-9][0-9]{3}"))) << name;
    // The fallback -5 is no avatar the test expects, so a key that was never written fails here
    // instead of passing as 0.
    EXPECT_EQ(c.prefs().getInt(prefkeys::AVATAR, -5), 0);
    EXPECT_FALSE(c.shown(n::LOGIN_PANEL));
    EXPECT_TRUE(c.shown(n::PROFILE_PANEL));
    EXPECT_TRUE(c.gameModes->activeSelf());
    EXPECT_TRUE(bannerVisible(c));
    EXPECT_EQ(c.login->playerName->text, name);
    EXPECT_EQ(c.login->uPic->sprite, "avatar/0");
    EXPECT_FALSE(c.network->isLoggedIn());
}

// Builds its own context for each seed because the shared client has no seed option. One run could
// hit a valid number by luck; forty make a slip at either end of the range more likely to show.
TEST(FirstRun, guestNamesStayInTheirRangeOverManySeeds) {
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        ContextOptions options;
        options.seed = seed;
        Context ctx(std::move(options));
        // The scope must outlive the direct button click below, which is made without the client's
        // helper that would otherwise open one.
        ContextScope scope(ctx);
        ctx.scenes().registerScene("menu", [](Context& c) { buildSocialPanels(c, {}); });
        ctx.scenes().loadScene("menu");
        advance(ctx, 0.1);
        ctx.findIncludingInactive(n::GUEST_BUTTON)->getComponent<Button>()->click();
        const std::string name = ctx.prefs().getString(prefkeys::NAME, "");
        // Five letters of "Guest" and four digits make 9 characters; the number then starts at
        // index 5.
        ASSERT_EQ(name.size(), 9u) << name;
        const int number = std::stoi(name.substr(5));
        EXPECT_GE(number, 1000);
        EXPECT_LE(number, 9999);
    }
}

TEST(Login, aConfiguredIdentityLogsInAndTheFirstNameArrivesAFrameOrMoreLater) {
    SocialClient c;
    {
        // The client's own click helper runs 0.1 seconds of frames afterwards, which could already
        // deliver the answer, so the button is pressed here without it.
        ContextScope scope(c.ctx);
        c.ctx.findIncludingInactive(n::LOGIN_BUTTON)->getComponent<Button>()->click();
    }
    // Nothing answers inside the call.
    EXPECT_FALSE(c.network->isLoggedIn());
    EXPECT_EQ(c.prefs().getString(prefkeys::NAME, "unset"), "unset");
    c.run(0.2);
    EXPECT_TRUE(c.network->isLoggedIn());
    EXPECT_EQ(c.prefs().getString(prefkeys::NAME, ""), "Ana");
    // A stored avatar of -1 stands for the social network's picture; 0 and above are the built-in
    // ones.
    EXPECT_EQ(c.prefs().getInt(prefkeys::AVATAR, 0), -1);
    EXPECT_FALSE(c.shown(n::LOGIN_PANEL));
    EXPECT_TRUE(c.shown(n::PROFILE_PANEL));
    EXPECT_EQ(c.login->playerName->text, "Ana");
    EXPECT_EQ(c.graphCalls("GET me?fields=first_name"), 1u);
    EXPECT_EQ(c.graphCalls("GET me/picture?type=square&width=100&height=100&redirect=false"), 1u);
}

// With no identity the login attempt must leave no trace: neither key may exist afterwards, and
// the panel stays so that the guest button can still be used.
TEST(Login, withoutAConfiguredIdentityTheLoginFailsCleanlyAndGuestPlayGoesOn) {
    SocialClientOptions o;
    o.identity.reset();
    SocialClient c(o);
    c.click(n::LOGIN_BUTTON);
    EXPECT_FALSE(c.network->isLoggedIn());
    EXPECT_TRUE(c.shown(n::LOGIN_PANEL));
    EXPECT_FALSE(c.prefs().hasKey(prefkeys::NAME));
    EXPECT_FALSE(c.prefs().hasKey(prefkeys::AVATAR));
    c.click(n::GUEST_BUTTON);
    EXPECT_FALSE(c.shown(n::LOGIN_PANEL));
}

// The id "12a" differs from a usable one by a single letter, which is enough for the login to be
// refused as if no identity were set.
TEST(Login, anIdentityWithAnIdThatIsNotDigitsIsNotUsed) {
    SocialClientOptions o;
    o.identity = ana();
    o.identity->id = "12a";
    SocialClient c(o);
    c.click(n::LOGIN_BUTTON);
    EXPECT_FALSE(c.network->isLoggedIn());
    EXPECT_TRUE(c.shown(n::LOGIN_PANEL));
}

TEST(Login, aLoggedInPlayerWithAStoredNameIsNotAskedForTheFirstNameAgain) {
    SocialClient c;
    c.click(n::LOGIN_BUTTON);
    ASSERT_EQ(c.graphCalls("GET me?fields=first_name"), 1u);
    // A name unlike the network's "Ana", so that a second fetch would show both in the call count
    // and in the overwritten header.
    c.prefs().setString(prefkeys::NAME, "Anita");
    // The next visit of the menu: a new controller on the kept login.
    c.act([&] { c.ctx.scenes().loadScene("offline"); });
    // Loading the menu runs the client's scene builder again, which points c.login at the new
    // controller; the lines below therefore look at the second visit. The picture is fetched
    // again, the first name is not.
    c.act([&] { c.ctx.scenes().loadScene("menu"); });
    c.run(0.2);
    EXPECT_EQ(c.graphCalls("GET me?fields=first_name"), 1u);
    EXPECT_EQ(c.graphCalls("GET me/picture?type=square&width=100&height=100&redirect=false"), 2u);
    EXPECT_EQ(c.login->playerName->text, "Anita");
    EXPECT_FALSE(c.shown(n::LOGIN_PANEL));
}

// Storage and display are separate: the preference and the editor's input keep the full text,
// while only the header label is shortened.
TEST(Login, aNameFromTheNetworkIsStoredAsGivenAndShownCutAndAsText) {
    SocialClientOptions o;
    o.identity = ana();
    const std::string odd = "<color=#FF0000FF>Maximiliana</color> the Long";
    o.identity->firstName = odd;
    SocialClient c(o);
    c.click(n::LOGIN_BUTTON);
    EXPECT_EQ(c.prefs().getString(prefkeys::NAME, ""), odd);
    EXPECT_FALSE(c.login->playerName->richText);
    // Eleven characters of the name and one ellipsis (three bytes in UTF-8) make twelve. Markup in
    // a name counts as ordinary characters because rich text is off for this label.
    EXPECT_EQ(c.login->playerName->text, "<color=#FF0\xE2\x80\xA6");
    EXPECT_EQ(c.login->playerNameInput->text, odd);
}

TEST(Login, aFirstNameAnswerWithoutTheNameKeepsTheProfile) {
    SocialClientOptions o;
    o.identity = ana();
    o.identity->firstName = "";
    SocialClient c(o);
    c.click(n::LOGIN_BUTTON);
    EXPECT_TRUE(c.network->isLoggedIn());
    // The fallback "x" would come back if the key were absent, so the expected empty string means
    // an empty name is stored.
    EXPECT_EQ(c.prefs().getString(prefkeys::NAME, "x"), "");
}

// --- The read-back over the score service (on a fake transport here) ---


TEST(Login, withAScoreServiceTheBackedUpProfileReplacesTheLocalOne) {
    SocialClientOptions o;
    o.scores = true;
    SocialClient c(o);
    // A local balance that differs from the record's 4321, so the later check shows which of the
    // two won.
    c.prefs().setInt(prefkeys::COINS, 777);
    c.click(n::LOGIN_BUTTON);
    EXPECT_TRUE(c.shown(n::LOADER));
    ASSERT_EQ(c.transport->sent().size(), 1u);  // the read-back
    c.transport->answer(c.transport->sent()[0].id,
                        R"({"success":true,"errorcode":0,"numscores":1,"scores":[{"playername":"Ana B.",)"
                        R"("playerid":"10203","points":600,"fields":{"coins":"4321","avatar":"3","levels":"3"}}]})");
    c.run(0.2);
    EXPECT_EQ(c.prefs().getString(prefkeys::NAME, ""), "Ana B.");
    EXPECT_EQ(c.coins(), 4321);
    // The record carries its numbers as strings; avatar "3" must arrive as the integer 3 and also
    // select the matching button and header picture.
    EXPECT_EQ(c.prefs().getInt(prefkeys::AVATAR, 0), 3);
    EXPECT_FALSE(c.shown(n::LOADER));
    EXPECT_FALSE(c.shown(n::LOGIN_PANEL));
    EXPECT_EQ(c.login->playerName->text, "Ana B.");
    EXPECT_EQ(c.login->selectedAvatar, c.login->avatars[3]);
    EXPECT_EQ(c.login->uPic->sprite, "avatar/3");
    // The name is not asked of the network: the record had one.
    EXPECT_EQ(c.graphCalls("GET me?fields=first_name"), 0u);
}

// An empty score list is a valid answer meaning that no record exists. The login then falls back
// to the network's first name and sends a second request to save the profile.
TEST(Login, withoutARecordTheFirstNameIsFetchedAndSavedToCreateOne) {
    SocialClientOptions o;
    o.scores = true;
    SocialClient c(o);
    c.click(n::LOGIN_BUTTON);
    ASSERT_EQ(c.transport->sent().size(), 1u);
    c.transport->answer(c.transport->sent()[0].id, R"({"success":true,"errorcode":0,"numscores":0,"scores":[]})");
    c.run(0.2);
    EXPECT_EQ(c.prefs().getString(prefkeys::NAME, ""), "Ana");
    ASSERT_EQ(c.transport->sent().size(), 2u);  // UpdatePlayerDetail
    EXPECT_NE(c.transport->sent()[1].formBody.find("data="), std::string::npos);
    EXPECT_FALSE(c.shown(n::LOGIN_PANEL));
}

// --- The profile editor ---

TEST(ProfileEditor, buttonZeroStandsForTheSocialPictureOnlyWhileLoggedIn) {
    struct Case {
        bool loggedIn;
        int button;
        int stored;
    };
    for (const Case k : {Case{true, 0, -1}, Case{false, 0, 0}, Case{true, 3, 3}, Case{false, 5, 5}}) {
        SocialClient c;
        c.click(k.loggedIn ? n::LOGIN_BUTTON : n::GUEST_BUTTON);
        c.click(n::EDIT_PROFILE_BUTTON);
        EXPECT_TRUE(c.shown(n::EDIT_PROFILE_PANEL));
        c.click(c.login->avatars[static_cast<size_t>(k.button)]);
        c.click(n::SAVE_BUTTON);
        // The fallback 99 matches no row, so a save that wrote nothing cannot pass.
        EXPECT_EQ(c.prefs().getInt(prefkeys::AVATAR, 99), k.stored) << k.loggedIn << " " << k.button;
        EXPECT_FALSE(c.shown(n::EDIT_PROFILE_PANEL));
        EXPECT_EQ(c.login->avatars[static_cast<size_t>(k.button)]->getComponent<Image>()->color,
                  c.login->avatarSelectedColor);
    }
}

// Name and avatar are saved together or not at all: avatar 4 is picked before the save, yet the
// stored avatar remains the guest's 0 because the name is empty.
TEST(ProfileEditor, anEmptyNameIsNotSavedAndThePanelStaysOpen) {
    SocialClient c;
    c.click(n::GUEST_BUTTON);
    const std::string before = c.prefs().getString(prefkeys::NAME, "");
    c.click(n::EDIT_PROFILE_BUTTON);
    c.login->playerNameInput->text.clear();
    c.click(c.login->avatars[4]);
    c.click(n::SAVE_BUTTON);
    EXPECT_TRUE(c.shown(n::EDIT_PROFILE_PANEL));
    EXPECT_EQ(c.prefs().getString(prefkeys::NAME, ""), before);
    EXPECT_EQ(c.prefs().getInt(prefkeys::AVATAR, 9), 0);
}

TEST(ProfileEditor, aTypedNameIsStoredExactlyAndTheHeaderShowsItCut) {
    SocialClient c;
    c.click(n::GUEST_BUTTON);
    c.click(n::EDIT_PROFILE_BUTTON);
    // Leading and trailing spaces and letters of more than one byte are included to show that
    // storing neither trims nor re-encodes the name.
    const std::string typed = "  Ünïcode player with a name far too long  ";
    c.login->playerNameInput->text = typed;
    c.click(n::SAVE_BUTTON);
    EXPECT_EQ(c.prefs().getString(prefkeys::NAME, ""), typed);
    EXPECT_EQ(c.login->playerName->text, FacebookLogin::displayName(typed));
    // Both sizes are in bytes, so this only says that something was cut; the line above fixes the
    // exact text.
    EXPECT_LT(c.login->playerName->text.size(), typed.size());
}

// Both ways out of the editor, the close button and a save, must bring the banner back, so each is
// tried after its own opening.
TEST(ProfileEditor, theBannerHidesWhileTheEditorIsOpen) {
    SocialClientOptions o;
    o.ads = true;
    SocialClient c(o);
    c.click(n::GUEST_BUTTON);
    ASSERT_TRUE(bannerVisible(c));
    c.click(n::EDIT_PROFILE_BUTTON);
    EXPECT_FALSE(bannerVisible(c));
    c.click(n::CLOSE_EDIT_BUTTON);
    EXPECT_TRUE(bannerVisible(c));
    EXPECT_FALSE(c.shown(n::EDIT_PROFILE_PANEL));
    // Saving closes the editor too, and the banner comes back with it.
    c.click(n::EDIT_PROFILE_BUTTON);
    c.click(n::SAVE_BUTTON);
    EXPECT_FALSE(c.shown(n::EDIT_PROFILE_PANEL));
    EXPECT_TRUE(bannerVisible(c));
}

// --- The settings button ---

TEST(SettingsButton, loggingOutKeepsCoinsXpAndLevelAndGivesAGuestName) {
    SocialClient c;
    c.click(n::LOGIN_BUTTON);
    ASSERT_TRUE(c.network->isLoggedIn());
    c.prefs().setInt(prefkeys::COINS, 12345);
    c.prefs().setInt(prefkeys::XP, 600);
    c.prefs().setInt(prefkeys::LEVEL, 3);
    // The same method serves both directions and chooses by the current login state, which is why
    // calling it again further down logs in.
    c.act([&] { c.login->FacebookButtonClick(); });
    EXPECT_FALSE(c.network->isLoggedIn());
    EXPECT_EQ(c.coins(), 12345);
    EXPECT_EQ(c.xp(), 600);
    EXPECT_EQ(c.prefs().getInt(prefkeys::LEVEL, 0), 3);
    EXPECT_TRUE(std::regex_match(c.prefs().getString(prefkeys::NAME, ""), std::regex("Guest[0-9]{4}")));
    EXPECT_EQ(c.prefs().getInt(prefkeys::AVATAR, -1), 0);
    EXPECT_EQ(c.login->uPic->sprite, c.login->defaultAvatar);
    // A second press logs in again.
    c.act([&] { c.login->FacebookButtonClick(); });
    c.run(0.2);
    EXPECT_TRUE(c.network->isLoggedIn());
}

TEST(SettingsButton, logoutGivesButtonZeroItsOwnPictureBackAndLeavesTheOthers) {
    SocialClient c;
    c.click(n::LOGIN_BUTTON);
    c.act([&] { c.login->FacebookButtonClick(); });
    // During the login button 0 stands for the social picture, so after logout its sprite must be
    // "avatar/0" again. The loop covers the other buttons to show that the reset did not touch
    // them.
    for (int i = 0; i < loginscene::AVATAR_COUNT; ++i)
        EXPECT_EQ(c.login->avatars[static_cast<size_t>(i)]->child(0)->child(0)->getComponent<Image>()->sprite,
                  "avatar/" + std::to_string(i));
    EXPECT_EQ(c.login->selectedAvatar, c.login->avatars[0]);
}

}  // namespace
}  // namespace tablaro::testing
