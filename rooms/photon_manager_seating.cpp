// PhotonManager: who sits where, the waiting screen, the bot fill-in of public
// matches, the private host's start, and the hand-over to the deal.
#include <algorithm>

#include "core/multiplayer_names.h"
#include "core/photon_manager.h"
#include "platform/engine/context.h"
#include "profile/level_manager.h"
#include "sound/audio_manager.h"

namespace tablaro {

namespace {
GameMode modeNow() {
    auto* lm = LevelManager::getInstance();
    return lm ? lm->gameMode : GameMode::MULTIPLAYER;
}

// Turns a seat position into a view index with the local player at view 0. Adding seats before the
// second remainder keeps the result from being negative: position 1 seen from position 3 at a
// table of 4 gives -2, then 2.
int seatView(int position, int localPosition, int seats) {
    return ((position - localPosition) % seats + seats) % seats;
}
}  // namespace

void PhotonManager::onEnteredRoom() {
    auto* r = room();
    if (!r) return;
    thisPlayerId = r->localPlayerId();
    if (roomId != ROOM_ID_DOESNT_EXISTS) playSound(AudioManager::PLAY_TICK);
    // The seat order is rebuilt from the room's members on every entry, so a
    // host entering its own room again does not keep a stale order.
    gamePlayers.assign(maxPlayers, GamePlayer{});
    playerIndex = 0;
    match.vornPlayers.clear();
    auto seat = [&](int32_t id) {
        // Members beyond the last slot are still counted in playerIndex and added to
        // match.vornPlayers; only the slot write is skipped.
        if (playerIndex < static_cast<int>(gamePlayers.size())) gamePlayers[playerIndex].ID = id;
        ++playerIndex;
        match.vornPlayers.push_back(id);
    };
    // The others are seated first and this client last, just as onOtherPlayerEntered appends a
    // newcomer on the clients already there. The seat orders agree as long as members() lists
    // people in order of entry.
    for (const rooms::Member& m : r->members())
        if (m.playerId != thisPlayerId) seat(m.playerId);
    seat(thisPlayerId);

    switch (modeNow()) {
        case GameMode::CREATE_ROOM:
            if (r->isMasterClient()) {
                if (shareRoomIdPanel) shareRoomIdPanel->setActive(true);
                if (matchcode) matchcode->text = r->roomName();
            } else {
                // A host that enters its own room again may find that another client has become
                // master, so it asks for the role back.
                r->setMasterClient(thisPlayerId);
            }
            break;
        case GameMode::MULTIPLAYER:
            // Each arrival restarts the wait for bots. The timer runs on every client, but
            // onlinePlayersNotFound acts only on the master, so a client that becomes master
            // meanwhile already has it running.
            cancelInvoke(multiplayer::TIMER_BOTS);
            invoke(multiplayer::TIMER_BOTS, static_cast<float>(BOTS_START_TIME),
                   [this] { onlinePlayersNotFound(); });
            break;
        default:
            break;
    }

    if (!r->isMasterClient()) {
        playSound(AudioManager::PLAY_PLAYER_JOINED);
        const int local = getPlayerIndex(thisPlayerId);
        // With maxPlayers 4, the third to enter has local 2 and shows slots 0 and 1 in views 2 and
        // 3.
        for (int i = 0; i < playerIndex && i < static_cast<int>(gamePlayers.size()); ++i)
            if (i != local) showSeatMember(seatView(i, local, maxPlayers), gamePlayers[i].ID);
        if (r->playerCount() >= maxPlayers) {
            // This client only closes the room and changes the message. The deal is started by the
            // master in onOtherPlayerEntered.
            nonMasterCanStartGame = true;
            if (searchingMessage) searchingMessage->text = GAME_STARTING;
            r->setRoomVisible(false);
            r->setRoomOpen(false);
        }
    }
    logLine(cat("entered room ", r->roomName(), " as ", thisPlayerId, " with ", r->playerCount(),
                " member(s)"));
}

void PhotonManager::onOtherPlayerEntered(const rooms::Member& member) {
    auto* r = room();
    if (!r || match.IsGameStarted || match.isSeated(member.playerId)) return;
    // match.vornPlayers holds bots as well as people, so a seat filled by a bot counts against the
    // four.
    if (match.vornPlayers.size() >= 4) return;
    playSound(AudioManager::PLAY_PLAYER_JOINED);
    // The slot is kept before playerIndex moves on, because the view below is worked out from it.
    const int slot = playerIndex;
    if (slot < static_cast<int>(gamePlayers.size())) gamePlayers[slot].ID = member.playerId;
    ++playerIndex;
    match.vornPlayers.push_back(member.playerId);

    const bool full = r->playerCount() >= maxPlayers;
    if (full) {
        r->setRoomVisible(false);
        r->setRoomOpen(false);
        nonMasterCanStartGame = true;
        if (searchingMessage) searchingMessage->text = GAME_STARTING;
    }
    if (modeNow() == GameMode::MULTIPLAYER) {
        cancelInvoke(multiplayer::TIMER_BOTS);
        invoke(multiplayer::TIMER_BOTS, static_cast<float>(BOTS_START_TIME),
               [this] { onlinePlayersNotFound(); });
    }
    if (r->isMasterClient()) {
        if (full) {
            // This has to come after the restart above, or the timer just armed would keep running
            // into the deal.
            cancelInvoke(multiplayer::TIMER_BOTS);
            distributeVornCards();
        } else {
            showSeatMember(seatView(slot, getPlayerIndex(thisPlayerId), maxPlayers), member.playerId);
            if (modeNow() == GameMode::CREATE_ROOM && playWithFriend) playWithFriend->setActive(true);
        }
    } else {
        redrawSeatViews();
    }
}

void PhotonManager::onlinePlayersNotFound() {
    auto* r = room();
    if (!r || !r->isMasterClient() || match.IsGameStarted) return;
    // The room is closed before the first bot sits down, so that no late player joins a table
    // being filled.
    r->setRoomVisible(false);
    r->setRoomOpen(false);
    AddOfflinePlayer();
}

// Adds one bot per call and arms itself again until the table has botFillSeats players, held
// between 2 and 4. The call that fills the last seat starts the deal.
void PhotonManager::AddOfflinePlayer() {
    if (!isMaster() || match.IsGameStarted) return;
    const size_t fill = static_cast<size_t>(std::clamp(botFillSeats, 2, 4));
    if (match.vornPlayers.size() >= fill) {
        // A smaller table that is complete without bots starts as it is.
        if (fill < 4) distributeVornCards();
        return;
    }
    // The id follows from the seat: with two people seated, the bots get BOT_PLAYER_1_ID + 20 and
    // + 30. HandlePlayerDisconnetWithBots uses the same formula for a leaver's seat, so ids of
    // different seats do not collide.
    const int32_t botId = vorn::BOT_PLAYER_1_ID + 10 * static_cast<int32_t>(match.vornPlayers.size());
    match.vornPlayers.push_back(botId);
    OfflinePlayerAdded = true;
    // The master picks the identity and sends its index, so that the other clients look up the
    // same one.
    const int identity = offlineAvatar ? offlineAvatar->getBotIndex() : 0;
    raise(vorn::OFFLINE_PLAYER_JOINED, std::vector<int32_t>{thisPlayerId, botId, identity});
    if (match.vornPlayers.size() < fill) {
        const int delay = context().random().range(4, 7);
        invoke(multiplayer::TIMER_ADD_BOT, static_cast<float>(delay), [this] { AddOfflinePlayer(); });
    } else {
        distributeVornCards();
    }
}

// The event must carry three values: the sender, the bot's id and its identity index. They are
// read without a size check here, so the caller has to ensure it.
void PhotonManager::receiveOfflinePlayer(const std::vector<int32_t>& a, int32_t senderId) {
    const int32_t botId = a[1];
    OfflinePlayerAdded = true;
    vornOfflinePlayers[botId] = offlineAvatar ? offlineAvatar->getOfflinePlayer(a[2]) : OfflinePlayer{};
    playSound(AudioManager::PLAY_PLAYER_JOINED);
    // The sender seated the bot in AddOfflinePlayer before raising the event, and the isSeated
    // test keeps a repeated event from seating it twice.
    if (senderId != thisPlayerId && !match.isSeated(botId)) match.vornPlayers.push_back(botId);
    const int c = static_cast<int>(match.vornPlayers.size());
    const int s = match.seatOf(thisPlayerId);
    // The new bot sits at c - 1, so its distance from the local seat s is the view. With c = 3 and
    // s = 1 it appears in view 1.
    if (s >= 0) showSeatMember(seatView(c - 1 - s, 0, maxPlayers), botId);
}

void PhotonManager::PlayWithFriends() {
    playSound(AudioManager::PLAY_CLICK);
    auto* r = room();
    // A private match needs at least one person besides the host; until then the click only shows
    // a message.
    if (r && r->isMasterClient() && getPlayersCount() > 1) {
        if (shareRoomIdPanel) shareRoomIdPanel->setActive(false);
        r->setRoomVisible(false);
        r->setRoomOpen(false);
        distributeVornCards();
        return;
    }
    const bool master = r && r->isMasterClient();
    if (dealMessage) dealMessage->text = master ? "Wait for atleast one player to join" : "Creating match...";
    if (dealMessageAnimator) dealMessageAnimator->setTrigger("move");
}

int PhotonManager::getPlayerIndex(int32_t playerId) const {
    for (int i = 0; i < static_cast<int>(gamePlayers.size()); ++i)
        if (gamePlayers[i].ID == playerId) return i;
    return -1;
}

// Bots are looked up first, as they are kept apart from the room's members. An unknown id gives an
// empty name, which HandlePlayerDisconnetWithBots then tries to fill from gamePlayerInfos.
std::string PhotonManager::getPlayerName(int32_t playerId) const {
    auto bot = vornOfflinePlayers.find(playerId);
    if (bot != vornOfflinePlayers.end()) return bot->second.name;
    if (const rooms::Member* m = getLocalPlayer(playerId)) return m->nickName;
    return "";
}

// Finds the member with the given id, not just this client's own player. The result can be null,
// so callers must test it.
const rooms::Member* PhotonManager::getLocalPlayer(int32_t playerId) const {
    auto* r = room();
    return r ? r->findMember(playerId) : nullptr;
}

// Counts people only: bots are added to match.vornPlayers and never to gamePlayers here.
// HandlePlayerDisconnect resets playerIndex from this count.
int PhotonManager::getPlayersCount() const {
    return static_cast<int>(std::count_if(gamePlayers.begin(), gamePlayers.end(),
                                          [](const GamePlayer& g) { return g.ID > 0; }));
}

}  // namespace tablaro
