// Invites, the link share, request links that carry a private-match code,
// and the share manager on the desktop's clipboard.
#include <gtest/gtest.h>

#include "platform/share/clipboard_share.h"
#include "social/request_links.h"
#include "social/share_manager.h"
#include "social_client.h"

namespace tablaro::testing {
namespace {

namespace n = loginscene;

// The click already runs 0.1 seconds of frames; the extra 0.2 gives follow-up calls, such as
// reading a request named by the link, time to be answered.
void logIn(SocialClient& c) {
    c.click(n::LOGIN_BUTTON);
    c.run(0.2);
}

// The coins grow with the number of invited friends, 2000 each, but the XP is a flat 300. Three
// friends still pay 4000 because one invite reaches at most two.
TEST(Invite, invitingTwoFriendsPays4000CoinsAnd300XpAndOneFriend2000) {
    struct Case {
        std::vector<social::LocalFriend> friends;
        int32_t coins;
    };
    for (const Case& k : {Case{{{"111", "Ben", ""}, {"222", "Cleo", ""}, {"333", "Dan", ""}}, 4000},
                          Case{{{"111", "Ben", ""}}, 2000}}) {
        SocialClientOptions o;
        // Writing through the optional is valid because the options start with a filled identity.
        o.identity->friends = k.friends;
        SocialClient c(o);
    logIn(c);
        // Taken after the login, so the checks below measure only what the invite adds.
        const int32_t coins = c.coins(), xp = c.xp();
        c.act([&] { c.login->Challenge(); });
        c.run(0.2);
        EXPECT_EQ(c.coins(), coins + k.coins);
        EXPECT_EQ(c.xp(), xp + 300);
        ASSERT_TRUE(c.rewardPanel->activeSelf());
        EXPECT_EQ(c.text(c.rewardPanel, "message"), "You have received " + std::to_string(k.coins) + " coins.");
        EXPECT_EQ(c.text(c.rewardPanel, "xp"), "300 XP");
        // Fatal, since the next line reads the first element.
        ASSERT_EQ(c.network->sentRequests().size(), 1u);
        const auto& [request, to] = c.network->sentRequests()[0];
        EXPECT_EQ(request.data, "invite");
        EXPECT_EQ(request.maxRecipients, 2);
        EXPECT_EQ(request.title, "Invite & Get Coins");
        EXPECT_EQ(request.message, "Download Tablaro");
        // The request's own limit must also hold for the recipients actually chosen, even with
        // three friends on offer.
        EXPECT_LE(to.size(), 2u);
    }
}

// Two routes to the same result: first the dialogs are declined although friends exist, then they
// would be confirmed but the friend list is empty.
TEST(Invite, aCancelledInviteOrOneWithoutFriendsPaysNothing) {
    for (bool confirm : {false, true}) {
        SocialClientOptions o;
        o.dialogsConfirm = confirm;
        if (confirm) o.identity->friends.clear();  // nobody to invite: the dialog is cancelled
        SocialClient c(o);
    logIn(c);
        const int32_t coins = c.coins(), xp = c.xp();
        c.act([&] { c.login->Challenge(); });
        c.run(0.2);
        EXPECT_EQ(c.coins(), coins);
        EXPECT_EQ(c.xp(), xp);
        EXPECT_FALSE(c.rewardPanel->activeSelf());
    }
}

// The reward depends on the menu still being there when the answer arrives, not when the invite
// was sent.
TEST(Invite, anInviteAnsweredOutsideTheMenuPaysNothing) {
    SocialClient c;
    logIn(c);
    const int32_t coins = c.coins();
    // The controller stays, but the scene has no main-menu controller any more
    // when the answer comes.
    c.act([&] {
        // Both calls sit in one act, so no frame runs between them and the answer can only find
        // the menu already destroyed. From here on c.menu must not be used; the coins are read
        // from the preferences and need no menu.
        c.login->Challenge();
        c.ctx.destroy(c.menu->gameObject());
    });
    c.run(0.2);
    EXPECT_EQ(c.coins(), coins);
}

// One body covers both outcomes: the post flag decides how the dialog ends and also which amounts
// and panel state are expected.
TEST(Share, aPostedLinkSharePays500CoinsAnd300XpAndAClosedOneNothing) {
    for (bool post : {true, false}) {
        SocialClientOptions o;
        o.dialogsConfirm = post;
        SocialClient c(o);
    logIn(c);
        const int32_t coins = c.coins(), xp = c.xp();
        c.act([&] { c.login->ShareFacebook(); });
        c.run(0.2);
        EXPECT_EQ(c.coins(), coins + (post ? 500 : 0));
        EXPECT_EQ(c.xp(), xp + (post ? 300 : 0));
        EXPECT_EQ(c.rewardPanel->activeSelf(), post);
        if (post) { EXPECT_EQ(c.text(c.rewardPanel, "message"), "You have received 500 coins."); }
    }
}

// Both calls are made before any frame runs, so two dialogs are open at once. Each post pays its
// own 500, and neither answer may be lost or counted twice.
TEST(Share, aShareAskedTwiceInOneMomentPaysForEachPostOnly) {
    SocialClient c;
    logIn(c);
    const int32_t coins = c.coins();
    c.act([&] {
        c.login->ShareFacebook();
        c.login->ShareFacebook();
    });
    c.run(0.2);
    EXPECT_EQ(c.coins(), coins + 1000);  // two dialogs, two posts
}

// --- Request links ---

TEST(RequestLinks, theIdTextLiesBetweenRequestIdsAndRefAndHoldsOnlyDigitsAndCommas) {
    struct Case {
        const char* link;
        std::optional<std::string> ids;
    };
    // The text is decoded before it is checked, so "12%2C34" becomes "12,34". After that a single
    // other character, such as a slash, a question mark or a space, rejects the whole text instead
    // of being cut out, and commas without a digit count as empty.
    const Case cases[] = {
        {"https://tablaro.test/app?request_ids=123456&ref=notif", "123456"},
        {"https://tablaro.test/app?a=1&request_ids=12,34&ref=notif&x=2", "12,34"},
        {"https://tablaro.test/app?request_ids=12%2C34&ref=notif", "12,34"},
        {"https://tablaro.test/app?request_ids=123456", std::nullopt},  // no "&ref="
        {"https://tablaro.test/app?ref=notif", std::nullopt},           // no "request_ids="
        {"https://tablaro.test/app", std::nullopt},                     // no query
        {"https://tablaro.test/app?request_ids=&ref=x", std::nullopt},  // empty
        {"https://tablaro.test/app?request_ids=,,&ref=x", std::nullopt},
        {"https://tablaro.test/app?request_ids=1/../me&ref=x", std::nullopt},
        {"https://tablaro.test/app?request_ids=1?x=2&ref=x", std::nullopt},
        {"https://tablaro.test/app?request_ids=12 34&ref=x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& k : cases) EXPECT_EQ(requests::requestIdText(k.link), k.ids) << k.link;
}

// The result is the text itself when it can be a room code, otherwise nothing. Spaces, markup and
// a run of 40 digits are refused, so such data never reaches the room field.
TEST(RequestLinks, requestDataIsAnInviteOrARoomCode) {
    EXPECT_EQ(requests::roomCodeOfRequest("invite"), std::nullopt);
    EXPECT_EQ(requests::roomCodeOfRequest("an invite for you"), std::nullopt);
    EXPECT_EQ(requests::roomCodeOfRequest("4821"), "4821");
    EXPECT_EQ(requests::roomCodeOfRequest(""), std::nullopt);
    EXPECT_EQ(requests::roomCodeOfRequest("48 21"), std::nullopt);
    EXPECT_EQ(requests::roomCodeOfRequest("<b>4821</b>"), std::nullopt);
    EXPECT_EQ(requests::roomCodeOfRequest(std::string(40, '7')), std::nullopt);
}

// The network holds one request with id 555 and the given data, and the default link names that
// same id. Tests pass another link to make the two disagree.
SocialClientOptions withRequest(const std::string& data, const std::string& link =
                                                             "https://tablaro.test/app?request_ids=555&ref=notif") {
    SocialClientOptions o;
    o.appLink = link;
    o.requests = {{"555", data}};
    return o;
}

TEST(RequestLinks, anInviteRequestOpensNothingButIsDeleted) {
    SocialClient c(withRequest("invite"));
    logIn(c);
    // The call joins the request id 555 and the player's id 10203 with an underscore; the deletion
    // uses the same joined id.
    EXPECT_EQ(c.graphCalls("GET /555_10203"), 1u);
    EXPECT_EQ(c.network->deletedRequests(), std::vector<std::string>{"555_10203"});
    EXPECT_EQ(c.roomField->text, "");
}

// The counterpart of the invite case: the code is typed into the room field, and the request is
// deleted here too, so it is not acted on twice.
TEST(RequestLinks, aRoomCodeRequestOpensThePrivateMatchScreenWithTheCodeTyped) {
    SocialClient c(withRequest("4821"));
    logIn(c);
    EXPECT_EQ(c.roomField->text, "4821");
    EXPECT_EQ(c.network->deletedRequests(), std::vector<std::string>{"555_10203"});
}

// Request 555 does exist on the network in each round, so only the link can stop it: one lacks the
// "&ref=" part, one has a semicolon among the ids, one is empty.
TEST(RequestLinks, aLinkWithoutAUsableRequestAsksNothing) {
    for (const char* link : {"https://tablaro.test/app?request_ids=555", "https://tablaro.test/app?request_ids=5;5&ref=x",
                             ""}) {
        SocialClient c(withRequest("4821", link));
    logIn(c);
        // Searches every call made, not one exact path, so asking for the request in another form
        // would also be noticed.
        for (const auto& call : c.network->graphCalls()) EXPECT_EQ(call.find("555"), std::string::npos) << call;
        EXPECT_EQ(c.roomField->text, "");
    }
}

// The id 999 is well formed, so it is asked for once, but nothing comes back: no deletion may
// follow and the field stays empty.
TEST(RequestLinks, aRequestTheNetworkDoesNotKnowLeavesTheMenuUnchanged) {
    SocialClientOptions o = withRequest("4821", "https://tablaro.test/app?request_ids=999&ref=notif");
    SocialClient c(o);
    logIn(c);
    EXPECT_EQ(c.graphCalls("GET /999_10203"), 1u);
    EXPECT_TRUE(c.network->deletedRequests().empty());
    EXPECT_EQ(c.roomField->text, "");
}

// The first menu reads and deletes the request. The second menu finds the login kept and follows
// the link without a click, hence a second read, but the deletion count stays at 1 because nothing
// is left to delete.
TEST(RequestLinks, theLinkIsFollowedAtInitialisationWhenTheLoginWasKept) {
    SocialClient c(withRequest("invite"));
    logIn(c);
    // A fresh menu on the same network finds the request consumed.
    c.act([&] { c.ctx.scenes().loadScene("offline"); });
    c.act([&] { c.ctx.scenes().loadScene("menu"); });
    c.run(0.2);
    EXPECT_EQ(c.graphCalls("GET /555_10203"), 2u);
    EXPECT_EQ(c.network->deletedRequests().size(), 1u);
}

// --- The share manager ---

TEST(ShareManager, aSharedTextReachesTheClipboardAtTheEndOfTheFrameWithACopiedNotice) {
    SocialClient c;
    std::vector<std::string> clipboard;
    // The clipboard is a lambda that records each text and reports success through its return
    // value, so no real clipboard is needed.
    auto share = std::make_shared<ClipboardShare>(c.ctx, [&](const std::string& t) {
        clipboard.push_back(t);
        return true;
    });
    c.ctx.setService<SystemShare>(share);
    {
        ContextScope scope(c.ctx);
        ASSERT_NE(ShareManager::insatnce(), nullptr);
        ShareManager::insatnce()->ShareRoomId("Join me: 4821");
        EXPECT_TRUE(clipboard.empty());  // not inside the call
    }
    // Sharing is deferred, so a short stretch of frames has to pass before the text arrives.
    advance(c.ctx, 0.02);
    EXPECT_EQ(clipboard, std::vector<std::string>{"Join me: 4821"});
    ASSERT_TRUE(share->notice()->activeSelf());
    EXPECT_EQ(share->notice()->find("Text")->getComponent<Label>()->text, "Copied");
    // The extra 0.1 seconds carries the clock past the notice's full display time, so the check
    // does not depend on the exact frame.
    c.run(ClipboardShare::NOTICE_SECONDS + 0.1);
    EXPECT_FALSE(share->notice()->activeSelf());
}

// The writer's return value of false is what selects the other message; the notice is used for
// failure as well as success.
TEST(ShareManager, aClipboardThatRefusesTheTextSaysSo) {
    SocialClient c;
    auto share = std::make_shared<ClipboardShare>(c.ctx, [](const std::string&) { return false; });
    c.ctx.setService<SystemShare>(share);
    c.act([&] { ShareManager::insatnce()->ShareRoomId("x"); });
    EXPECT_EQ(share->notice()->find("Text")->getComponent<Label>()->text, "Could not copy");
}

// The manager lives and dies with the menu scene: in the offline scene both the instance and the
// share service must be gone, so nobody can call into a destroyed object.
TEST(ShareManager, eachSceneHasItsOwnAndTheMenuSharesThroughIt) {
    SocialClient c;
    ShareManager* first = nullptr;
    {
        ContextScope scope(c.ctx);
        first = ShareManager::insatnce();
    }
    // The offline scene builds only the persistent controllers, so any manager found after this
    // load would be a leftover of the menu.
    c.act([&] { c.ctx.scenes().loadScene("offline"); });
    {
        ContextScope scope(c.ctx);
        EXPECT_EQ(ShareManager::insatnce(), nullptr);
        EXPECT_EQ(c.ctx.service<ShareSheet>(), nullptr);
    }
    c.act([&] { c.ctx.scenes().loadScene("menu"); });
    ContextScope scope(c.ctx);
    EXPECT_NE(ShareManager::insatnce(), nullptr);
    // The cast converts to the interface type first, so the two pointers are compared as the same
    // base even if that base does not sit at the start of the object.
    EXPECT_EQ(c.ctx.service<ShareSheet>(), static_cast<ShareSheet*>(ShareManager::insatnce()));
    (void)first;
}

}  // namespace
}  // namespace tablaro::testing
