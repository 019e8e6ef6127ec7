// PhotonManager: start-up, connecting to the room service and entering a room
// by game mode, with the answers to failed joins and creations.
#include <algorithm>

#include "core/multiplayer_names.h"
#include "core/photon_manager.h"
#include "platform/engine/context.h"
#include "profile/level_manager.h"
#include "profile/player_login.h"
#include "profile/pref_keys.h"
#include "profile/profile_pictures.h"
#include "sound/audio_manager.h"

namespace tablaro {

namespace {
// Without a level manager the game counts as a public match, so createRoom still has a room to
// look for.
GameMode currentMode() {
    auto* lm = LevelManager::getInstance();
    return lm ? lm->gameMode : GameMode::MULTIPLAYER;
}
}  // namespace

void PhotonManager::start() {
    if (auto* lm = LevelManager::getInstance()) gameVersion = lm->gameVersion;
    // The version is read and the listener attached before Connect, which hands the version to the
    // service and may go straight on to createRoom.
    attachListener();
    AddTunrManager();
    Connect();
    placeHandAndTabletAnchors();
    loadFacebookProfile();
    playSound(AudioManager::PLAY_TICK);
    shiftCardsOnLargeDevice();
    showPrizeTable();
}

// Can be called again after a lost connection. If the service is already connected it goes on to
// the room at once; otherwise it only starts connecting, and no room is entered on that path.
void PhotonManager::Connect() {
    auto* r = room();
    if (!r) {
        logLine("no room service configured");
        return;
    }
    if (r->isConnected()) {
        createRoom();
        return;
    }
    r->connect(gameVersion);
    r->setBackgroundKeepAlive(false);
}

void PhotonManager::createRoom() {
    auto* r = room();
    // The leaveRoom test also stops a delayed retry from onRoomCreationFailed that fires after the
    // player has decided to go.
    if (!r || leaveRoom) return;
    Prefs& prefs = context().prefs();
    r->setNickName(prefs.getString(prefkeys::NAME, ""));
    // The social picture is named by the player's user id while logged in;
    // otherwise the built-in avatar by its index.
    const int avatar = prefs.getInt(prefkeys::AVATAR, prefkeys::AVATAR_DEFAULT);
    const std::string userId = loggedInUserId(context());
    // Avatar 3 is published as "Empty:3". An avatar of -1 without a social user id becomes
    // "Empty:-1", so the property is set in either case.
    r->setCustomProperty("pic", avatar == -1 && isSocialUserId(userId) ? userId : "Empty:" + std::to_string(avatar));
    auto* lm = LevelManager::getInstance();
    switch (currentMode()) {
        case GameMode::MULTIPLAYER:
            // When no public room can be joined, onRandomJoinFailed creates one.
            r->joinRandomRoom(maxPlayers);
            break;
        case GameMode::JOIN_ROOM:
            r->joinRoom(lm ? lm->roomName : std::string());
            break;
        case GameMode::CREATE_ROOM:
            // The code is drawn once and kept in roomId, and it doubles as the room's name. When
            // the host comes here again after losing its connection, roomId is set and the else
            // branch joins the same room by that code. The lifetime of 120000 ms gives an empty
            // room two minutes for such a return.
            if (roomId == ROOM_ID_DOESNT_EXISTS) {
                roomId = context().random().range(1000, 10000);
                rooms::RoomOptions priv;
                priv.isVisible = false;
                priv.isOpen = true;
                priv.maxPlayers = 0;
                priv.emptyRoomTtlMs = 120000;
                r->joinOrCreateRoom(std::to_string(roomId), priv);
            } else {
                r->joinRoom(std::to_string(roomId));
            }
            break;
        default:
            break;
    }
}

void PhotonManager::onRandomJoinFailed(rooms::FailureReason reason) {
    logLine(cat("random join failed: ", rooms::toString(reason)));
    // Only a public match answers with a room of its own. It is created without a name but with
    // the usual player limit.
    if (currentMode() != GameMode::MULTIPLAYER || !room()) return;
    rooms::RoomOptions pub;
    pub.maxPlayers = maxPlayers;
    room()->createRoom(std::nullopt, pub);
}

// Starting from 0, repeated failures wait 0.5, 1, 2, 4 and 8 seconds, then 10 seconds each time.
// The retry runs the whole of createRoom, so a public match looks for a random room again before
// it creates one.
void PhotonManager::onRoomCreationFailed(rooms::FailureReason reason) {
    // Retried with a short growing delay rather than at once, so a failing
    // service is not hammered.
    createRoomRetryDelay_ =
        createRoomRetryDelay_ <= 0 ? 0.5f : std::min(10.0f, createRoomRetryDelay_ * 2);
    logLine(cat("room creation failed: ", rooms::toString(reason), "; again in ",
                   createRoomRetryDelay_, " s"));
    cancelInvoke(multiplayer::TIMER_CREATE_ROOM);
    invoke(multiplayer::TIMER_CREATE_ROOM, createRoomRetryDelay_, [this] { createRoom(); });
}

void PhotonManager::onRoomJoinFailed(rooms::FailureReason reason) {
    logLine(cat("join failed: ", rooms::toString(reason)));
    cancelInvoke(multiplayer::TIMER_BOTS);
    const GameMode mode = currentMode();
    // The bot timer is stopped in every mode, but the panel is shown only to players who use a
    // private room.
    if (mode == GameMode::JOIN_ROOM || mode == GameMode::CREATE_ROOM) {
        if (auto* a = AudioManager::getInstance()) a->StopSound(AudioManager::PLAY_TICK);
        if (roomJoinFailedPanel) roomJoinFailedPanel->setActive(true);
    }
}

void PhotonManager::OnRoomError() {
    // Set before leaving, so that a connection loss reported on the way out is ignored by
    // onConnectionLost and a waiting createRoom does nothing.
    leaveRoom = true;
    if (auto* r = room()) r->leaveRoom();
    if (auto* a = AudioManager::getInstance()) a->StopSound(AudioManager::PLAY_TICK);
    context().scenes().loadScene("menu");
}

std::string PhotonManager::matchCodeInvitation(const std::string& code) const {
    return "Join me for a round of VORN card game using the PRIVATE MATCH code " + code +
           ".\nClick on the link to download this awesome,fun game Tablaro\n" + shareUrl;
}

void PhotonManager::ShareMatchCode() {
    playSound(AudioManager::PLAY_CLICK);
    // A private room is named by its code, so the room's name can be shared as the code. Without a
    // room service the stored roomId is used.
    const std::string code = room() ? room()->roomName() : std::to_string(roomId);
    lastShareText = matchCodeInvitation(code);
    if (shareText) shareText(lastShareText);
    logLine("shared the match code");
}

void PhotonManager::ShareMatchCodeFacebook() {
    playSound(AudioManager::PLAY_CLICK);
    const std::string code = room() ? room()->roomName() : std::to_string(roomId);
    if (appRequest) appRequest("Lets play Tablaro private match", code, "Private Match", 2);
    logLine("asked for a private match request");
}

}  // namespace tablaro
