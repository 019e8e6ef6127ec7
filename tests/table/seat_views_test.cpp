// Which screen seat shows which player, what a seat shows, and the screen
// adaptation of the table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>


#include "core/multiplayer_names.h"
#include "profile/player_login.h"
#include "profile/pref_keys.h"
#include "profile/profile_pictures.h"
#include "table/view_placer.h"
#include "tests/table/table_fixture.h"

namespace tablaro::tabletest {
namespace {

// The screen seat whose container holds a player's cards.
int seatOf(PhotonManager& pm, int32_t id) {
    // A player without a seat and a container that belongs to no view both give -1.
    const GamePlayerInfo* info = pm.seatInfo(id);
    if (!info) return -1;
    // Containers are compared as pointers: a player's info refers to the very object of its screen
    // seat, and that identity tells which seat it is.
    for (size_t k = 0; k < pm.playerViews.size(); ++k)
        if (pm.playerViews[k].container == info->vornCardContainer) return static_cast<int>(k);
    return -1;
}

// Reads the view's own switch. k must be a valid index into playerViews, as nothing checks it
// here.
bool seatShown(PhotonManager& pm, int k) {
    return pm.playerViews[static_cast<size_t>(k)].view->activeSelf();
}

using SeatViews = TableScene;

TEST_F(SeatViews, theSceneKeepsFourOfItsFiveViews) {
    ASSERT_EQ(pm->playerViews.size(), 4u);
    // The spare view is switched off, so only a search that includes inactive objects finds it.
    GameObject* spare = ctx.findIncludingInactive(std::string(multiplayer::SEAT_VIEW_PREFIX) + "3");
    ASSERT_NE(spare, nullptr);
    EXPECT_FALSE(spare->activeSelf());
    // With the view numbered 3 left out, index 3 of the list holds the object numbered 4; index
    // and name differ from there on.
    EXPECT_EQ(pm->playerViews[3].view->name(), std::string(multiplayer::SEAT_VIEW_PREFIX) + "4");
    const float xs[4] = {-1.94f, -0.68f, 0.68f, 1.94f};
    for (int i = 0; i < 4; ++i) {
        const GameObject* marker = pm->playerViews[static_cast<size_t>(i)].playerCardLocation;
        EXPECT_NEAR(marker->position().x, xs[i], 1e-5);
        EXPECT_NEAR(marker->position().y, 2.3f, 1e-5);
        EXPECT_FLOAT_EQ(marker->localScale().x, 0.61f);
    }
    // The bottom seat's container is the hand.
    EXPECT_EQ(pm->playerViews[0].container, pm->vornCardContainer);
}

// The screen seat is (position - local position + 4) % 4, counted from the bottom by way of left
// and top to right. With the local player at 2, position 0 gives (0 - 2 + 4) % 4 = 2, the top.
TEST_F(SeatViews, fourPlayersAreShownFromTheLocalChair) {
    seat({10, 11, ME, 13});  // the local player at position 2
    EXPECT_EQ(seatOf(*pm, ME), 0);
    EXPECT_EQ(seatOf(*pm, 13), 1);  // position 3 at the left
    EXPECT_EQ(seatOf(*pm, 10), 2);  // position 0 at the top
    EXPECT_EQ(seatOf(*pm, 11), 3);  // position 1 at the right
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(seatShown(*pm, k)) << k;
    // A seat's cards lie at its location.
    const GamePlayerInfo* left = pm->seatInfo(13);
    const Vec3 at = pm->playerViews[1].playerLocation->position();
    EXPECT_FLOAT_EQ(left->playerLocation[0], at.x);
    EXPECT_FLOAT_EQ(left->vornCardContainer->position().y, at.y);
}

TEST_F(SeatViews, smallerTablesHideTheSeatsNobodyTakes) {
    seat({10, ME});  // two players, the local one at position 1
    // The distance is still taken modulo four, not modulo the number of players: (0 - 1 + 4) % 4 =
    // 3, so the opponent sits at the right.
    EXPECT_EQ(seatOf(*pm, 10), 3);
    EXPECT_FALSE(seatShown(*pm, 1));
    EXPECT_FALSE(seatShown(*pm, 2));
    EXPECT_TRUE(seatShown(*pm, 3));
}

TEST_F(SeatViews, threePlayersLeaveTheRightSeatEmpty) {
    seat({ME, 11, 12});
    EXPECT_EQ(seatOf(*pm, 11), 1);
    EXPECT_EQ(seatOf(*pm, 12), 2);
    EXPECT_FALSE(seatShown(*pm, 3));
}

// Seats are counted from the local player's position; without one there is nothing to count from,
// and no player gets an entry.
TEST_F(SeatViews, aLocalIdOutsideTheSeatOrderAssignsNothing) {
    seat({10, 11});
    EXPECT_TRUE(pm->gamePlayerInfos.empty());
}

TEST_F(SeatViews, pictureOfAMemberAndOfABot) {
    ContextScope scope(ctx);
    Image* pic = pm->playerViews[1].pic;
    pic->sprite = "before";
    rooms::Member member;
    // Only a whole number that is a valid index into the avatars changes the image. Too large,
    // negative, not a number or empty all leave what was there.
    struct Case {
        const char* property;
        std::string shows;
    } cases[] = {{"Empty:3", pm->avatars[3]},
                 {"Empty:99", "before"},
                 {"Empty:-1", "before"},
                 {"Empty:x", "before"},
                 {"", "before"}};
    for (const auto& c : cases) {
        // Set back before each case, so that the avatar from the first one cannot pass for a
        // result of the next.
        pic->sprite = "before";
        member.customProperties["pic"] = c.property;
        pm->setProfilePicture(&member, pic);
        EXPECT_EQ(pic->sprite, c.shows) << c.property;
    }
    pic->sprite = "before";
    // A member without any "pic" property is a case of its own, apart from the empty value above.
    member.customProperties.clear();
    pm->setProfilePicture(&member, pic);
    EXPECT_EQ(pic->sprite, "before");
    pm->setProfilePicture(nullptr, pic);
    EXPECT_EQ(pic->sprite, "before");
    // A bot's number is shifted by one against a member's: 3 shows avatars[4] here, while
    // "Empty:3" showed avatars[3].
    pm->setOfflinePlayerPicture(pic, OfflinePlayer{"Ilka", 3});
    EXPECT_EQ(pic->sprite, pm->avatars[4]);
}

TEST_F(SeatViews, timerTextCarriesOneDecimal) {
    EXPECT_EQ(PhotonManager::timerText(12.0f), "12.0 SECONDS\nIs Timer:False");
    // 0.25 is exact in binary and thus a true tie between 0.2 and 0.3; it goes to the even digit.
    EXPECT_EQ(PhotonManager::timerText(0.25f).substr(0, 11), "0.2 SECONDS");
    EXPECT_EQ(PhotonManager::timerText(59.96f).substr(0, 4), "60.0");
    // The same text as printf's "%.1f" for every value a turn shows, ties and
    // the neighbours of each tenth included.
    for (int hundredths = 0; hundredths <= 6100; ++hundredths) {
        // Each hundredth up to 61 is tried with the nearest float below and above it, where a
        // rounding slip would show. The quarters add exact ties, such as 0.25 and 0.75.
        for (float v : {hundredths / 100.0f, std::nextafter(hundredths / 100.0f, 0.0f),
                        std::nextafter(hundredths / 100.0f, 100.0f), hundredths / 4.0f}) {
            char expected[32];
            std::snprintf(expected, sizeof expected, "%.1f", static_cast<double>(v));
            // ASSERT stops at the first mismatch, where EXPECT could print thousands of failures
            // from this loop.
            ASSERT_EQ(PhotonManager::timerText(v), std::string(expected) + " SECONDS\nIs Timer:False") << v;
        }
    }
}

TEST_F(SeatViews, theTimerTextFollowsTheTurnTimer) {
    ASSERT_NE(pm->turnManager, nullptr) << "the table adds its turn timer at the start";
    frame(0.1f);
    EXPECT_EQ(pm->TimerView->text.substr(0, 11), "0.0 SECONDS") << "no turn begun yet";
    {
        ContextScope scope(ctx);
        pm->turnManager->beginTurn();
    }
    frame(0.5f);
    // The timer counts down from 60 seconds, so half a second into the turn leaves 59.5.
    EXPECT_EQ(pm->TimerView->text.substr(0, 12), "59.5 SECONDS");
}

TEST_F(SeatViews, tallScreensMoveTheUpperAnchors) {
    ContextScope scope(ctx);
    struct Case {
        int width, height;
        bool moved;
    } cases[] = {{1080, 2160, true}, {1080, 2159, false}, {540, 960, false}};
    // The limit is a height of twice the width, and it is inclusive: 2160 / 1080 moves the
    // anchors, one pixel less does not.
    for (auto c : cases) {
        // Both anchors are put back for each case, since the first one moves them. Their z values
        // differ so that a mix-up of the two would show.
        pm->topLeftLocation->setPosition({-1.0f, 1.0f, 0.5f});
        pm->topRightLocation->setPosition({1.0f, 1.0f, 0.25f});
        ctx.device().setScreenSize(c.width, c.height);
        pm->shiftCardsOnLargeDevice();
        const Vec3 l = pm->topLeftLocation->position(), r = pm->topRightLocation->position();
        if (c.moved) {
            EXPECT_NEAR(l.x, -1.8f, 1e-6);
            EXPECT_NEAR(l.y, 4.3f, 1e-6);
            EXPECT_FLOAT_EQ(l.z, 0.5f) << "keeps its own z";
            EXPECT_NEAR(r.x, 1.8f, 1e-6);
            EXPECT_FLOAT_EQ(r.z, 0.25f);
        } else {
            EXPECT_FLOAT_EQ(l.x, -1.0f) << c.height;
            EXPECT_FLOAT_EQ(r.y, 1.0f) << c.height;
        }
        // The animator has to be off on every screen, whether the anchors moved or not.
        EXPECT_FALSE(pm->canvasScaleAnimator->enabled);
    }
}

TEST_F(SeatViews, tabletsUseTheirOwnAnchors) {
    ContextScope scope(ctx);
    ctx.device().setModel("iPad8,1");
    pm->placeHandAndTabletAnchors();
    // The table switches to other anchor objects instead of moving the usual ones, so the pointers
    // are compared and not the positions.
    EXPECT_EQ(pm->topLeftLocation, pm->topLeftLocationiPad);
    EXPECT_EQ(pm->topRightLocation, pm->topRightLocationiPad);
}

// The social network as the table sees it, answering at once.
struct FakeGraph : SocialGraph {
    // Handed to the callback before graphGet returns, so a test can check the image right after
    // the call. Tests change it between requests to play success, error and cancellation.
    GraphAnswer answer;
    std::vector<std::string> asked;
    void graphGet(const std::string& path, Callback done) override {
        asked.push_back(path);
        done(answer);
    }
};
// Reports the same finished picture for whatever address it gets, so a sprite of "downloaded/1"
// proves that the request came this far.
struct FakeDownloader : PictureDownloader {
    std::vector<std::string> urls;
    void download(const std::string& url, size_t, Callback done) override {
        urls.push_back(url);
        done(DownloadedPicture{"downloaded/1", 200, 200});
    }
};
// The id is not expected in any path: the local player's picture is asked for as "me".
struct LoggedIn : PlayerLogin {
    bool isLoggedIn() const override { return true; }
    std::string userId() const override { return "1234"; }
};

TEST_F(SeatViews, theLocalPictureIsTheStoredAvatarWithoutASocialLogin) {
    ContextScope scope(ctx);
    ctx.prefs().setInt(prefkeys::AVATAR, 5);
    pm->loadFacebookProfile();
    EXPECT_EQ(pm->profilePic->sprite, pm->avatars[5]);
    // A marker value, so that the two checks below can tell an untouched picture from one that was
    // set again.
    pm->profilePic->sprite = "scene";
    ctx.prefs().setInt(prefkeys::AVATAR, 40);  // outside the avatars: the scene's picture stays
    pm->loadFacebookProfile();
    EXPECT_EQ(pm->profilePic->sprite, "scene");
    ctx.prefs().setInt(prefkeys::AVATAR, -1);  // a social picture, but nobody is logged in
    pm->loadFacebookProfile();
    EXPECT_EQ(pm->profilePic->sprite, "scene");
}

TEST_F(SeatViews, theSocialPictureComesThroughTheGraphAndTheDownloader) {
    ContextScope scope(ctx);
    auto graph = std::make_shared<FakeGraph>();
    auto downloader = std::make_shared<FakeDownloader>();
    // The table finds graph, downloader and login through the context, so all three must be in
    // place before the picture is loaded.
    ctx.setService<SocialGraph>(graph);
    ctx.setService<PictureDownloader>(downloader);
    ctx.setService<PlayerLogin>(std::make_shared<LoggedIn>());
    ctx.prefs().setInt(prefkeys::AVATAR, -1);
    graph->answer.result = {{"data", {{"url", "https://pictures.example/me.png"}}}};
    pm->profilePic->sprite = "scene";
    pm->loadFacebookProfile();
    ASSERT_EQ(graph->asked.size(), 1u);
    // redirect=false makes the graph answer with JSON that holds the picture's address instead of
    // the picture itself; the downloader then fetches that address. The local player asks for 200
    // pixels, a member's picture below for 100.
    EXPECT_EQ(graph->asked[0], "me/picture?type=square&width=200&height=200&redirect=false");
    EXPECT_EQ(pm->profilePic->sprite, "downloaded/1");
    EXPECT_TRUE(pm->profilePic->gameObject().activeSelf());

    // A member's picture by user id; an answer with an error leaves the image.
    Image* pic = pm->playerViews[2].pic;
    pic->sprite = "before";
    rooms::Member member;
    member.customProperties["pic"] = "98765";
    // The answer still carries the address from before, so the error alone has to keep the image
    // from changing.
    graph->answer.error = "denied";
    pm->setProfilePicture(&member, pic);
    EXPECT_EQ(graph->asked.back(),
              "/98765/picture?type=square&width=100&height=100&redirect=false");
    EXPECT_EQ(pic->sprite, "before");
    graph->answer.error.clear();
    // The error was cleared first, so this tests cancellation by itself.
    graph->answer.cancelled = true;
    pm->setProfilePicture(&member, pic);
    EXPECT_EQ(pic->sprite, "before");
    graph->answer.cancelled = false;
    // The same member and image work once neither mark is set, so the two refusals before left
    // nothing behind that blocks a later request.
    pm->setProfilePicture(&member, pic);
    EXPECT_EQ(pic->sprite, "downloaded/1");
    // A "pic" that is no user id never reaches the graph.
    const size_t asked = graph->asked.size();
    // Put into the path, this value would form a different request with a query of its own. The
    // unchanged count below shows that it is turned down before the graph is called.
    member.customProperties["pic"] = "../me?x=1";
    pm->setProfilePicture(&member, pic);
    EXPECT_EQ(graph->asked.size(), asked);
}

}  // namespace
}  // namespace tablaro::tabletest

namespace tablaro::tabletest {
namespace {

TEST(ViewPlacerTest, putsItsObjectAtTheLocationOnTheTablesPlane) {
    Context ctx;
    ContextScope scope(ctx);
    GameObject& location = ctx.createObject("location");
    location.setPosition({1.25f, -2.5f, 3.0f});
    GameObject& placed = ctx.createObject("placed");
    placed.setPosition({9, 9, 9});
    // Adding the component does not move the object yet; that happens in the first tick.
    placed.addComponent<ViewPlacer>().location = &location;
    EXPECT_FLOAT_EQ(placed.position().x, 9) << "not before it starts";
    // A tick of zero length is enough, because the object is placed in one step and not moved over
    // time.
    ctx.tick(0.0f);
    EXPECT_NEAR(placed.position().x, 1.25f, 1e-5);
    EXPECT_NEAR(placed.position().y, -2.5f, 1e-5);
    // Only x and y come from the location. Its z of 3 is dropped, and so is the object's own 9.
    EXPECT_FLOAT_EQ(placed.position().z, 0);
}

}  // namespace
}  // namespace tablaro::tabletest
