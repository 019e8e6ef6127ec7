// PhotonManager: the table chat. A message goes to every seat, the sender
// included, and shows for a moment in the sender's bubble; the sender is the
// one the room service stamps on the event. Muting hides a seat's messages on
// this screen only. Messages are plain text: a tag in one shows as written.
#include "core/multiplayer_names.h"
#include "core/photon_manager.h"
#include "platform/engine/context.h"
#include "platform/engine/rich_text.h"
#include "profile/level_manager.h"
#include "sound/audio_manager.h"
#include "table/chat_text.h"

namespace tablaro {

namespace {
void show(GameObject* o, bool shown) {
    if (o) o->setActive(shown);
}

// Shows text in a seat's bubble and restarts the bubble's animation.
void showBubble(GameObject* bubbleObject, const std::string& text) {
    if (!bubbleObject) return;
    bubbleObject->setActive(true);
    if (auto* label = bubbleObject->getComponentInChildren<Label>(true)) {
        label->richText = false;
        label->text = text;
    }
    if (auto* bubble = bubbleObject->getComponent<Animator>()) bubble->setTrigger("chat");
    if (AudioManager* audio = AudioManager::getInstance()) audio->PlaySound(AudioManager::PLAY_CHAT);
}
}  // namespace

// Opens the chat panel and swaps the chat button for the close button; sendChat and
// CloseChatWindow swap them back.
void PhotonManager::OnClickSendMessage() {
    playSound(AudioManager::PLAY_CLICK);
    show(chatMessagePanel, true);
    show(chatButton, false);
    show(chatCloseButton, true);
    // Public matches offer the ready-made messages only.
    auto* lm = LevelManager::getInstance();
    // Typing is barred only when a LevelManager reports MULTIPLAYER and showCustomMessages is off;
    // without a LevelManager it is allowed.
    const bool typed = !(lm && lm->gameMode == GameMode::MULTIPLAYER && !showCustomMessages);
    show(messageBox ? &messageBox->gameObject() : nullptr, typed);
    show(sendMessageButton, typed);
}

// The button's label is itself the message, so changing the caption changes what is sent.
void PhotonManager::sendChatMessage(Label* button) {
    if (button) sendChat(button->text);
}

void PhotonManager::sendChatMessage() {
    if (!messageBox || messageBox->text.empty()) return;
    // A refused text stays in the box with the panel still open, so the player can edit it.
    if (std::string why = chatTextRefusal(messageBox->text); !why.empty()) {
        logLine("chat message not sent: " + why);
        return;
    }
    // Copied before the clear because sendChat takes a reference and would otherwise see the
    // emptied box.
    const std::string text = messageBox->text;
    messageBox->text.clear();
    sendChat(text);
}

// Typed and ready-made messages both end here. The text is checked again because a button's label
// arrives unchecked, and the panel closes whether or not the message goes out.
void PhotonManager::sendChat(const std::string& message) {
    if (messageBox) messageBox->focused = false;
    playSound(AudioManager::PLAY_CLICK);
    show(chatMessagePanel, false);
    if (isAllowedChatText(message))
        sendMessage(message);
    else
        logLine("chat message not sent: " + chatTextRefusal(message));
    show(chatCloseButton, false);
    show(chatButton, true);
}

void PhotonManager::sendMessage(const std::string& message) {
    // A missing room and a failed raiseEvent are handled alike: a log line and no retry.
    auto* r = room();
    if (!r || !r->raiseEvent(vorn::SEND_MESSAGE, message)) logLine("could not send the chat message");
}

void PhotonManager::refreshMessageBox() {
    if (!messageBox || !messageBoxText) return;
    messageBoxText->richText = false;  // shown as typed
    const bool empty = messageBox->text.empty();
    // The placeholder shows only while the box is empty and unfocused. With focus, "Hi" is drawn
    // as "Hi|"; the bar exists only in the label, so it is never part of what is sent.
    messageBoxText->text = empty && !messageBox->focused ? messageBox->placeholder : messageBox->text + (messageBox->focused ? "|" : "");
    messageBoxText->color = empty && !messageBox->focused ? Color{120, 120, 126, 255} : Color{30, 30, 34, 255};
}

void PhotonManager::CloseChatWindow() {
    if (messageBox) messageBox->focused = false;
    playSound(AudioManager::PLAY_CLICK);
    show(chatMessagePanel, false);
    show(chatCloseButton, false);
    show(chatButton, true);
}

void PhotonManager::ChatMessage(const std::string& message, int32_t senderId) {
    // Being in the map is what mutes a seat; the stored value is not read. This comes first, so a
    // muted seat's refused messages are not logged either.
    if (muteStates.count(senderId)) return;
    GamePlayerInfo* info = seatInfo(senderId);
    if (!info) return;
    // The check in sendChat ran on the sender's client, so the text is tested again before it is
    // shown here.
    if (!isAllowedChatText(message)) {
        context().log().warn(cat("ignored a chat message from ", senderId, ": ", chatTextRefusal(message)));
        return;
    }
    showBubble(info->chatMessageUI, message);
}

void PhotonManager::ChatVornMessage(const std::string& text, int32_t playerId) {
    // Muting is not consulted on this path, so a muted seat's text still shows when it comes
    // through here.
    if (GamePlayerInfo* info = seatInfo(playerId)) showBubble(info->chatMessageUI, text);
}

// Finds the seat by the bubble object that was clicked and remembers it in mutingPlayerId, which
// MutePlayer acts on later.
void PhotonManager::OnShowMutePanel(GameObject* chatUI) {
    if (!match.IsGameStarted || !chatUI) return;
    playSound(AudioManager::PLAY_CLICK);
    // Cleared first so that a seat left from an earlier opening is not taken for the one clicked.
    mutingPlayerId = NO_PLAYER;
    for (const auto& [id, info] : gamePlayerInfos)
        if (info.chatMessageUI == chatUI) mutingPlayerId = id;
    if (mutingPlayerId == NO_PLAYER) return;
    // The id was just found in this map, so the lookup cannot insert an empty entry.
    const GamePlayerInfo& info = gamePlayerInfos[mutingPlayerId];
    const std::string name = info.playerName.empty() ? getPlayerName(mutingPlayerId) : info.playerName;
    const bool muted = muteStates.count(mutingPlayerId) > 0;
    // The verb names what pressing the button will do, the opposite of the seat's present state.
    const std::string verb = muted ? "UNMUTE" : "MUTE";
    if (muteButton) muteButton->text = verb;
    if (muteDetail) {
        // The name is the player's own text: escaped, so only the colour tag is markup.
        muteDetail->richText = true;
        muteDetail->text = "You can " + verb + "\n<color=#FFD839FF>" + richtext::escape(name) + "</color>\nfrom messaging";
    }
    show(mutePanel, true);
}

void PhotonManager::MutePlayer() {
    if (!match.IsGameStarted) return;
    playSound(AudioManager::PLAY_CLICK);
    if (mutingPlayerId != NO_PLAYER) {
        // Toggles the seat. Unmuting has to erase the entry, since storing false would still count
        // as muted in ChatMessage.
        if (muteStates.count(mutingPlayerId))
            muteStates.erase(mutingPlayerId);
        else
            muteStates[mutingPlayerId] = true;
    }
    show(mutePanel, false);
}

// Leaves muteStates untouched; mutingPlayerId keeps its seat until OnShowMutePanel resets it.
void PhotonManager::CloseMutePanel() {
    playSound(AudioManager::PLAY_CLICK);
    show(mutePanel, false);
}

}  // namespace tablaro
