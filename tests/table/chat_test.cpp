// The table chat on whole clients: what the panel offers, bubbles by the
// sender the room service stamps, muting on one screen, and messages shown
// exactly as written.
#include <gtest/gtest.h>

#include "core/photon_manager.h"
#include "platform/engine/context.h"
#include "platform/engine/rich_text.h"
#include "sim/multi_client_table.h"
#include "table/chat_text.h"
#include "tests/support/table_fixture.h"

namespace tablaro {
namespace {

using testing::appliedCount;
using testing::failuresOf;
using testing::MidMatch;

// Gives null when the player has no seat or the seat has no bubble.
Label* bubbleText(PhotonManager& pm, int32_t player) {
    GamePlayerInfo* info = pm.seatInfo(player);
    return info && info->chatMessageUI ? info->chatMessageUI->getComponentInChildren<Label>(true) : nullptr;
}

// Counts how often the bubble's chat animation was triggered. The count is a running total, so
// later checks in a test include earlier messages, and -1 keeps a missing bubble apart from one
// that never showed.
int bubbleShows(PhotonManager& pm, int32_t player) {
    GamePlayerInfo* info = pm.seatInfo(player);
    auto* anim = info && info->chatMessageUI ? info->chatMessageUI->getComponent<Animator>() : nullptr;
    return anim ? anim->triggerCount("chat") : -1;
}

// Looks at the object's own active flag only, not at its parents; null counts as hidden.
bool shown(const GameObject* o) { return o && o->activeSelf(); }

// Two clients in a private match, where a and b are the player ids of clients 0 and 1. In most
// tests client 1 writes and client 0 watches.
struct ChatTest : ::testing::Test {
    MidMatch mid{2};
    int32_t a = 0, b = 0;
    void SetUp() override {
        ASSERT_TRUE(mid.started()) << failuresOf(mid.table());
        a = mid.id(0), b = mid.id(1);
    }
    // The table's standing checks run after each test, so chat that disturbs the match fails here
    // even if the bubbles were right.
    void TearDown() override { EXPECT_TRUE(mid.table().ok()) << failuresOf(mid.table()); }
    // Goes through the same calls as the panel: open it, fill the box, send. The client's context
    // has to be current during them. The box is overwritten, so text left from a refused message
    // does not mix with the next.
    void type(int client, const std::string& text) {
        ContextScope scope(mid.table().context(client));
        mid.pm(client).OnClickSendMessage();
        mid.pm(client).messageBox->text = text;
        mid.pm(client).sendChatMessage();
    }
};

TEST(ChatOffers, aPublicMatchOffersTheReadyMadeMessagesOnlyUnlessTheTableAllowsTyping) {
    MultiClientTable t;
    ASSERT_TRUE(t.startQuickMatch(1));
    ASSERT_TRUE(t.runUntil([&] { return t.table(0).match.IsGameStarted; }, 40));
    t.advance(1);
    PhotonManager& pm = t.table(0);
    EXPECT_TRUE(shown(pm.chatButton)) << "shown once the begin card is laid";
    ContextScope scope(t.context(0));
    pm.OnClickSendMessage();
    EXPECT_TRUE(shown(pm.chatMessagePanel));
    EXPECT_FALSE(shown(pm.chatButton));
    EXPECT_TRUE(shown(pm.chatCloseButton));
    EXPECT_FALSE(shown(&pm.messageBox->gameObject()));
    EXPECT_FALSE(shown(pm.sendMessageButton));
    // The send button and the message box are children of the same panel and are left out by
    // identity; what remains with a Button is a ready-made message. The order of the children has
    // to match the list.
    std::vector<std::string> offered;
    for (GameObject* child : pm.chatMessagePanel->children())
        if (child->getComponent<Button>() && child != pm.sendMessageButton && child != &pm.messageBox->gameObject())
            offered.push_back(child->find("Caption")->getComponent<Label>()->text);
    EXPECT_EQ(offered, readyMadeChatMessages());
    EXPECT_EQ(offered.size(), 8u);
    pm.CloseChatWindow();
    EXPECT_FALSE(shown(pm.chatMessagePanel));
    EXPECT_TRUE(shown(pm.chatButton));
    // The panel is opened again because the typed-message controls are set when it opens.
    pm.showCustomMessages = true;
    pm.OnClickSendMessage();
    EXPECT_TRUE(shown(&pm.messageBox->gameObject()));
    EXPECT_TRUE(shown(pm.sendMessageButton));
}

TEST_F(ChatTest, aPrivateMatchOffersTheTypedMessageToo) {
    {
        ContextScope scope(mid.table().context(0));
        mid.pm(0).OnClickSendMessage();
        EXPECT_TRUE(shown(&mid.pm(0).messageBox->gameObject()));
        EXPECT_TRUE(shown(mid.pm(0).sendMessageButton));
    }
    // The visible label follows the box only after the table has advanced. While the box is empty
    // it shows the placeholder.
    mid.settle(0.1);
    EXPECT_EQ(mid.pm(0).messageBoxText->text, mid.pm(0).messageBox->placeholder);
    // The box is clicked before typing, as a player would do, and the label then ends with the
    // caret.
    mid.pm(0).messageBox->gameObject().getComponent<Button>()->click();
    mid.pm(0).messageBox->type("<b>hi");
    mid.settle(0.1);
    EXPECT_EQ(mid.pm(0).messageBoxText->text, "<b>hi|") << "the typed text, with the caret";
    EXPECT_FALSE(mid.pm(0).messageBoxText->richText);
}

TEST_F(ChatTest, aReadyMadeMessageShowsInTheSendersBubbleOnEveryScreen) {
    // The number in the object's name is the zero-based index into readyMadeChatMessages(), so
    // this button has to send entry 2.
    Label* caption = mid.pm(1).chatMessagePanel->find("ChatMessage2")->find("Caption")->getComponent<Label>();
    {
        ContextScope scope(mid.table().context(1));
        mid.pm(1).OnClickSendMessage();
        mid.pm(1).sendChatMessage(caption);
        EXPECT_FALSE(shown(mid.pm(1).chatMessagePanel));
        EXPECT_TRUE(shown(mid.pm(1).chatButton));
    }
    mid.settle();
    // Both screens are checked, the sender's too. One trigger for b and none for a means the
    // message appeared once, and only at the sender's seat.
    for (int i : {0, 1}) {
        EXPECT_EQ(bubbleText(mid.pm(i), b)->text, readyMadeChatMessages()[2]) << "client " << i;
        EXPECT_EQ(bubbleShows(mid.pm(i), b), 1);
        EXPECT_EQ(bubbleShows(mid.pm(i), a), 0);
    }
    EXPECT_EQ(mid.pm(1).seatInfo(b)->chatMessageUI, mid.pm(1).chatMessageBottom) << "the sender's own bubble";
}

// The colons would expose a receiver that splits the message at a separator, and the tags one that
// treats it as markup.
TEST_F(ChatTest, aMessageWithAColonOrAColourTagArrivesExactlyAsTypedAndShowsLiterally) {
    const std::string colon = "score: 3:2, well played";
    const std::string tagged = "<color=#FF0000FF>red</color> <b>bold";
    type(1, colon);
    mid.settle();
    EXPECT_EQ(bubbleText(mid.pm(0), b)->text, colon);
    type(1, tagged);
    mid.settle();
    Label* label = bubbleText(mid.pm(0), b);
    EXPECT_EQ(label->text, tagged);
    EXPECT_FALSE(label->richText) << "a player's text is never markup";
    // A sent message empties the box, whereas a refused one stays in it.
    EXPECT_TRUE(mid.pm(1).messageBox->text.empty());
    EXPECT_EQ(appliedCount(mid.table(), 0, vorn::SEND_MESSAGE), 0) << "chat is not a card event";
}

// On client 0 the count for b goes 0, 1, 2: the muted hello adds nothing, the call adds one in
// spite of the mute, and the message after unmuting adds one more.
TEST_F(ChatTest, muteHidesASeatsMessagesOnThisScreenOnlyButNotItsCall) {
    GameObject* bubble = mid.pm(0).seatInfo(b)->chatMessageUI;
    {
        ContextScope scope(mid.table().context(0));
        mid.pm(0).OnShowMutePanel(bubble);
    }
    ASSERT_TRUE(shown(mid.pm(0).mutePanel));
    EXPECT_EQ(mid.pm(0).muteButton->text, "MUTE");
    EXPECT_EQ(mid.pm(0).muteDetail->text, "You can MUTE\n<color=#FFD839FF>Player 2</color>\nfrom messaging");
    {
        ContextScope scope(mid.table().context(0));
        mid.pm(0).MutePlayer();
    }
    EXPECT_FALSE(shown(mid.pm(0).mutePanel));
    // Mutes are held by player id, in the PhotonManager of the client that set them.
    EXPECT_EQ(mid.pm(0).muteStates.count(b), 1u);
    type(1, "hello");
    mid.settle();
    EXPECT_EQ(bubbleShows(mid.pm(0), b), 0) << "muted here";
    EXPECT_EQ(bubbleShows(mid.pm(1), b), 1) << "still shown on the sender's own screen";
    {
        ContextScope scope(mid.table().context(1));
        mid.pm(1).sendVornMessage("VORN", b);
    }
    mid.settle();
    EXPECT_EQ(bubbleShows(mid.pm(0), b), 1) << "the call shows through the mute";
    EXPECT_EQ(bubbleText(mid.pm(0), b)->text, "VORN");
    {
        ContextScope scope(mid.table().context(0));
        mid.pm(0).OnShowMutePanel(bubble);
        EXPECT_EQ(mid.pm(0).muteButton->text, "UNMUTE");
        EXPECT_EQ(mid.pm(0).muteDetail->text, "You can UNMUTE\n<color=#FFD839FF>Player 2</color>\nfrom messaging");
        // The same call that muted the player now lifts the mute.
        mid.pm(0).MutePlayer();
    }
    type(1, "hello again");
    mid.settle();
    // The total is the call plus the new message; the hello sent during the mute is not shown
    // afterwards.
    EXPECT_EQ(bubbleShows(mid.pm(0), b), 2);
    EXPECT_EQ(bubbleText(mid.pm(0), b)->text, "hello again");
}

TEST_F(ChatTest, aNameWithMarkupCannotRestyleTheMuteDialog) {
    // The name is changed only in client 0's seat info, which its mute dialog reads.
    mid.pm(0).seatInfo(b)->playerName = "<color=#00FF00FF>Eve";
    {
        ContextScope scope(mid.table().context(0));
        mid.pm(0).OnShowMutePanel(mid.pm(0).seatInfo(b)->chatMessageUI);
    }
    const std::string shownText = richtext::plain(mid.pm(0).muteDetail->text);
    // The three runs are the text before the name, the coloured name and the text after it. A tag
    // in the name that took effect would change that split.
    EXPECT_EQ(richtext::parse(mid.pm(0).muteDetail->text, Color::white()).size(), 3u) << "only the game's own tag";
    EXPECT_NE(shownText.find("Eve"), std::string::npos);
}

TEST_F(ChatTest, tooLongOrControlTextIsNotSentAndIsIgnoredWhenAPeerSendsItAnyway) {
    const std::string limit(CHAT_MESSAGE_LIMIT, 'x');
    // One character over the limit, then a control character: each has to be stopped before it
    // leaves the sender.
    type(1, limit + "y");
    type(1, "ring\a");
    mid.settle();
    EXPECT_EQ(bubbleShows(mid.pm(0), b), 0) << "refused by the sender";
    EXPECT_FALSE(mid.pm(1).messageBox->text.empty()) << "kept for editing";
    // A peer that skips its own check: every receiver ignores the text.
    {
        ContextScope scope(mid.table().context(1));
        // Raising the event directly goes round the sender's check. The three contents are a text
        // that is too long, one with a line break and a number in place of a text, so the receiver
        // has to check the type as well.
        mid.table().room(1).raiseEvent(vorn::SEND_MESSAGE, limit + "y");
        mid.table().room(1).raiseEvent(vorn::SEND_MESSAGE, std::string("line\nbreak"));
        mid.table().room(1).raiseEvent(vorn::SEND_MESSAGE, int32_t{7});
    }
    mid.settle();
    EXPECT_EQ(bubbleShows(mid.pm(0), b), 0);
    // Exactly at the limit the message goes through, and the count of 1 also shows that none of
    // the earlier ones arrived late.
    type(1, limit);
    mid.settle();
    EXPECT_EQ(bubbleShows(mid.pm(0), b), 1) << "the limit itself is allowed";
    EXPECT_EQ(bubbleText(mid.pm(0), b)->text, limit);
}

// The broken cases fail for different reasons: \xff cannot occur in UTF-8, \xc0\xaf spells a slash
// in two bytes where one is required, and \xe2\x82 is the euro sign without its third byte. The C1
// control and the line separator are well formed but still refused.
TEST(ChatText, refusesEmptyLongControlAndBrokenTextAndCountsCharactersNotBytes) {
    struct Case {
        std::string text;
        bool allowed;
    } cases[] = {
        {"", false},
        {"hi", true},
        {std::string(120, 'a'), true},
        {std::string(121, 'a'), false},
        {"tab\there", false},
        {"nul" + std::string(1, '\0'), false},
        {"del\x7f", false},
        {"c1 \xc2\x85", false},            // NEXT LINE
        {"sep \xe2\x80\xa8", false},       // LINE SEPARATOR
        {"bad \xff", false},
        {"overlong \xc0\xaf", false},
        {"cut \xe2\x82", false},
        {"euro \xe2\x82\xac", true},
        {"<color=#FF0000FF>x</color>", true},  // allowed, shown literally
    };
    for (const auto& c : cases) EXPECT_EQ(isAllowedChatText(c.text), c.allowed) << "'" << c.text << "'";
    // 120 euro signs take 360 bytes and pass, while one more sign is refused, so the limit counts
    // characters.
    std::string euros;
    for (int i = 0; i < 120; ++i) euros += "\xe2\x82\xac";
    EXPECT_TRUE(isAllowedChatText(euros)) << "120 characters of three bytes each";
    EXPECT_FALSE(isAllowedChatText(euros + "\xe2\x82\xac"));
}

}  // namespace
}  // namespace tablaro
