// Pictures of the header and the rows: built-in avatars by index, a fallback
// for indexes outside the table and for -1 while logged out, and the social
// picture only through a checked id, a checked address and a decoded download.
#include <gtest/gtest.h>

#include "leaderboard_client.h"
#include "profile/pref_keys.h"

namespace tablaro::testing {
namespace {

namespace names = leaderboardnames;

// The sprite at index 0 of the panel's built-in pictures. A case with index 0 expects the same
// text, so it can't tell a real hit from the fallback; the cases at 3 and 8 do that.
const char* const FALLBACK = "avatar/0";

TEST(LeaderboardAvatars, indexesInsideTheTableShowTheirPictureOthersTheFallback) {
    struct Case {
        int index;
        bool loggedIn;
        std::string sprite;
    };
    // Indexes 0, 3 and 8 lie inside the table, 9 is the first one past its end, and the negative
    // ones lie below it. The value -1 appears with a logged-out player only, because with a login
    // it asks for the social picture instead of falling back.
    const std::vector<Case> cases = {
        {0, false, "avatar/0"}, {3, false, "avatar/3"},      {8, true, "avatar/8"},
        {9, true, FALLBACK},    {1000, false, FALLBACK},     {-2, true, FALLBACK},
        {-1, false, FALLBACK},  {-1000000, false, FALLBACK},
    };
    for (const Case& k : cases) {
        LeaderboardClient c;
        c.login->loggedIn = k.loggedIn;
        Image* image = c.board().playerImage;
        // A marker no avatar uses, so an image left untouched can be told from one that was given
        // the fallback.
        image->sprite = "before";
        // The id is one a graph request would accept. The empty call list below therefore shows
        // that the index alone, or the missing login, kept the request from being sent.
        c.act([&](LeaderBoardManager& b) { b.loadAvatar(image, k.index, "10203"); });
        EXPECT_EQ(image->sprite, k.sprite) << "index " << k.index;
        EXPECT_TRUE(c.graph->calls.empty()) << "index " << k.index;
    }
}

TEST(LeaderboardAvatars, theFallbackIsTheFirstOfTheScenesOwnPictures) {
    LeaderboardClient c;
    // Two pictures replace the usual table, so index 2 is now the first outside it and index 1 the
    // last inside. The bound and the fallback must both follow this list: 2 gives "face/a", 1
    // gives "face/b".
    c.board().avatars = {"face/a", "face/b"};
    Image* image = c.board().playerImage;
    c.act([&](LeaderBoardManager& b) { b.loadAvatar(image, 2, ""); });
    EXPECT_EQ(image->sprite, "face/a");
    c.act([&](LeaderBoardManager& b) { b.loadAvatar(image, 1, ""); });
    EXPECT_EQ(image->sprite, "face/b");
}

TEST(LeaderboardAvatars, theHeaderOfALoggedOutPlayerWithoutAvatarShowsTheFallback) {
    LeaderboardClient c;  // stored "avatar" absent: -1 at this read
    c.board().playerImage->sprite = "before";
    c.act([](LeaderBoardManager& b) { b.LoadData(); });
    EXPECT_EQ(c.board().playerImage->sprite, FALLBACK);
}

TEST(LeaderboardAvatars, theSocialPictureIsAskedDownloadedAndShown) {
    LeaderboardClient c;
    c.login->loggedIn = true;
    // With a login, a stored -1 makes the header ask the social graph for the picture of the
    // logged-in id, here 10203.
    c.prefs().setInt(prefkeys::AVATAR, -1);
    Image* image = c.board().playerImage;
    image->sprite = "before";
    // Switched off so that the last check proves that showing the picture also activates its
    // object.
    image->gameObject().setActive(false);
    c.act([](LeaderBoardManager& b) { b.LoadData(); });
    ASSERT_EQ(c.graph->calls.size(), 1u);
    EXPECT_EQ(c.graph->calls[0].path,
              "/10203/picture?type=square&width=100&height=100&redirect=false");
    EXPECT_EQ(image->sprite, "before");  // nothing until the picture is there
    // The graph answers with JSON that holds the picture's address under data.url; the download
    // starts from that address, not from the graph request itself.
    GraphAnswer a;
    a.result = {{"data", {{"url", "https://pictures.example/p/1.jpg"}}}};
    c.graph->calls[0].done(a);
    ASSERT_EQ(c.downloads->calls.size(), 1u);
    EXPECT_EQ(c.downloads->calls[0].url, "https://pictures.example/p/1.jpg");
    EXPECT_EQ(c.downloads->calls[0].maxBytes, MAX_PICTURE_BYTES);
    // Only now does the sprite change: the name delivered by the downloader becomes the image's
    // sprite.
    c.downloads->calls[0].done(DownloadedPicture{"download/1", 100, 100});
    EXPECT_EQ(image->sprite, "download/1");
    EXPECT_TRUE(image->gameObject().activeSelf());
}

TEST(LeaderboardAvatars, badGraphAnswersAndAddressesDownloadNothing) {
    struct Case {
        const char* what;
        GraphAnswer answer;
    };
    // Leaves the error and cancelled members as they are by default, so only the shape or the
    // address in the result can stop the download.
    auto withResult = [](nlohmann::json result) {
        GraphAnswer a;
        a.result = std::move(result);
        return a;
    };
    GraphAnswer error;
    error.error = "token expired";
    // The cancelled answer carries a usable address on purpose: the flag has to win over a result
    // that would otherwise be downloaded.
    GraphAnswer cancelled;
    cancelled.cancelled = true;
    cancelled.result = {{"data", {{"url", "https://x.example/a.png"}}}};
    // Each case fails for a reason of its own: the state of the answer, the type of data or url,
    // the scheme, an empty host, a raw space, or the length. The long address is 18 + 3000 = 3018
    // characters and is otherwise well formed.
    const std::vector<Case> cases = {
        {"error", error},
        {"cancelled", cancelled},
        {"no data", withResult({{"x", 1}})},
        {"data not an object", withResult({{"data", "https://x.example/a.png"}})},
        {"url not a string", withResult({{"data", {{"url", 5}}}})},
        {"a file address", withResult({{"data", {{"url", "file:///etc/passwd"}}}})},
        {"a script address", withResult({{"data", {{"url", "javascript:alert(1)"}}}})},
        {"no host", withResult({{"data", {{"url", "https:///a.png"}}}})},
        {"a space inside", withResult({{"data", {{"url", "https://x.example/a b.png"}}}})},
        {"too long",
         withResult({{"data", {{"url", "https://x.example/" + std::string(3000, 'a')}}}})},
        {"not an object at all", withResult(nlohmann::json::array({1, 2}))},
    };
    for (const Case& k : cases) {
        LeaderboardClient c;
        c.login->loggedIn = true;
        Image* image = c.board().playerImage;
        image->sprite = "before";
        c.act([&](LeaderBoardManager& b) { b.loadAvatar(image, -1, "10203"); });
        // The request itself goes out in each case, so what stops the download is the handling of
        // the answer. The assertion also guards the index below.
        ASSERT_EQ(c.graph->calls.size(), 1u) << k.what;
        c.graph->calls[0].done(k.answer);
        EXPECT_TRUE(c.downloads->calls.empty()) << k.what;
        EXPECT_EQ(image->sprite, "before") << k.what;
    }
}

TEST(LeaderboardAvatars, aDownloadThatIsNotAPictureLeavesTheImage) {
    LeaderboardClient c;
    c.login->loggedIn = true;
    Image* image = c.board().playerImage;
    image->sprite = "before";
    c.act([&](LeaderBoardManager& b) { b.loadAvatar(image, -1, "10203"); });
    GraphAnswer a;
    // The upper-case scheme passes, since the scheme is compared without regard to case, and plain
    // http is accepted as well as https.
    a.result = {{"data", {{"url", "HTTP://x.example/a.png"}}}};
    c.graph->calls[0].done(a);
    ASSERT_EQ(c.downloads->calls.size(), 1u);
    // An empty optional reports a download that gave no picture; the image keeps the sprite it
    // had.
    c.downloads->calls[0].done(std::nullopt);
    EXPECT_EQ(image->sprite, "before");
}

TEST(LeaderboardAvatars, onlyDigitIdsGoIntoAGraphPath) {
    // The second and third ids would change the path or the query if they were pasted into the
    // request. The last one has digits only, so its 33 characters fail on length alone.
    for (const std::string& id : std::vector<std::string>{"", "12/../../me", "12?fields=email",
                                                          "abc", std::string(33, '1')}) {
        LeaderboardClient c;
        c.login->loggedIn = true;
        c.act([&](LeaderBoardManager& b) { b.loadAvatar(b.playerImage, -1, id); });
        EXPECT_TRUE(c.graph->calls.empty()) << id;
    }
}

TEST(LeaderboardAvatars, rowsAskForTheirPlayersPictureAndARowGoneTakesNothing) {
    LeaderboardClient c;
    c.login->loggedIn = true;
    c.act([](LeaderBoardManager& b) { b.LoadData(); });  // header: stored avatar absent, -1
    ASSERT_EQ(c.graph->calls.size(), 1u);
    // Request 0 is the rank and request 1 the list. Avatars arrive as text: "-1" asks the graph
    // for player 77, "4" is a built-in picture, and "nine" is no number and gives the fallback.
    c.answer(1, listAnswer({record("77", "Bo", 9, 1, "-1"), record("78", "Cy", 8, 2, "4"),
                            record("79", "Di", 7, 3, "nine")}));
    ASSERT_EQ(c.rows().size(), 3u);
    EXPECT_EQ(LeaderboardClient::picture(*c.rows()[1])->sprite, "avatar/4");
    EXPECT_EQ(LeaderboardClient::picture(*c.rows()[2])->sprite, FALLBACK);
    // Call 0 belongs to the header and call 1 to the row of player 77; the other two rows add
    // none.
    ASSERT_EQ(c.graph->calls.size(), 2u);
    EXPECT_EQ(c.graph->calls[1].path,
              "/77/picture?type=square&width=100&height=100&redirect=false");

    // The tab changes before the picture arrives: the row is gone, nothing is touched.
    c.act([](LeaderBoardManager& b) { b.GetWeeklyLeaderBoard(); });
    // The same answer serves both calls below, so the different outcomes come only from whether
    // the target image still exists.
    GraphAnswer a;
    a.result = {{"data", {{"url", "https://x.example/77.png"}}}};
    c.graph->calls[1].done(a);
    EXPECT_TRUE(c.downloads->calls.empty());
    // The header's picture still arrives: the scene is the same.
    c.graph->calls[0].done(a);
    ASSERT_EQ(c.downloads->calls.size(), 1u);
    c.downloads->calls[0].done(DownloadedPicture{"download/me", 100, 100});
    EXPECT_EQ(c.board().playerImage->sprite, "download/me");
}

TEST(LeaderboardAvatars, addressChecks) {
    EXPECT_TRUE(isPictureAddress("https://a.example/x.png"));
    EXPECT_TRUE(isPictureAddress("http://a.example"));
    // An escaped space (%20) is fine, while a raw space inside an address is refused in the cases
    // above.
    EXPECT_TRUE(isPictureAddress("HtTpS://a.example/p?x=1&y=%20"));
    EXPECT_FALSE(isPictureAddress("ftp://a.example/x.png"));
    EXPECT_FALSE(isPictureAddress("https:/a.example"));
    EXPECT_FALSE(isPictureAddress("https://"));
    EXPECT_FALSE(isPictureAddress("https://a.example/\x01"));
    // The text before the zero byte has 18 characters, and the length 20 keeps that byte and the x
    // after it. Without the length the string would end at the zero byte and be an acceptable
    // address.
    EXPECT_FALSE(isPictureAddress(std::string("https://a.example/\0x", 20)));
    EXPECT_TRUE(isSocialUserId("1234567890"));
    // The minus sign is not a digit, so the -1 used as an avatar index can't pass as a user id.
    EXPECT_FALSE(isSocialUserId("-1"));
}

}  // namespace
}  // namespace tablaro::testing
