/*
 * Connects the room service to the card table: notifications from the room client enter through a
 * nested listener and are passed to the controller. A game event has to pass the rule check
 * against the match state before it is applied and handed to the receive method for its code. An
 * own act that is refused is undone by rebuilding the local view from the match and offering the
 * same decision again. The rest creates card views, finds seats and shows messages, mostly doing
 * nothing when a scene object is absent. The listener has to exist before it is attached, and it
 * is detached on destruction.
 */
#include "core/photon_manager.h"

#include "core/multiplayer_names.h"
#include "platform/engine/context.h"
#include "sound/audio_manager.h"

namespace tablaro {

// Forwards the room client's notifications to the controller.
struct PhotonManager::Listener : rooms::RoomListener {
    explicit Listener(PhotonManager& p) : pm(p) {}
    PhotonManager& pm;

    // Connecting leads straight to creating a room, unless leaveRoom is set; then the connection
    // is only logged.
    void onConnectedToMaster() override {
        pm.logLine("connected to the room service");
        if (!pm.leaveRoom) pm.createRoom();
    }
    void onDisconnected(const std::string& why) override { pm.onConnectionLost(why); }
    void onJoinedRoom() override { pm.onEnteredRoom(); }
    void onJoinRandomFailed(rooms::FailureReason r, const std::string&) override {
        pm.onRandomJoinFailed(r);
    }
    void onJoinRoomFailed(rooms::FailureReason r, const std::string&) override {
        pm.onRoomJoinFailed(r);
    }
    void onCreateRoomFailed(rooms::FailureReason r, const std::string&) override {
        pm.onRoomCreationFailed(r);
    }
    void onPlayerEnteredRoom(const rooms::Member& m) override { pm.onOtherPlayerEntered(m); }
    void onPlayerLeftRoom(const rooms::Member& m) override { pm.onMemberLeft(m); }
    void onMasterClientSwitched(const rooms::Member& m) override { pm.onMasterSwitched(m); }
    void onLeftRoom() override { pm.onLocalLeftRoom(); }
    // Chat is split off here because handleVornEvent handles only the game codes and checks them
    // against the match. A chat event whose content is not a string is logged and dropped.
    void onEvent(uint8_t code, const EventContent& c, int senderId) override {
        if (code == vorn::SEND_MESSAGE) {
            // The sender is the one the room service stamped on the event.
            if (auto* text = std::get_if<std::string>(&c))
                pm.ChatMessage(*text, senderId);
            else
                pm.context().log().warn(cat("ignored a chat event from ", senderId, ": not a text"));
            return;
        }
        pm.handleVornEvent(code, c, senderId);
    }
    void onServiceError(rooms::ErrorCode code, const std::string& why) override {
        pm.logLine(cat("room service error ", rooms::toString(code), ": ", why));
    }
};

// Constructor and destructor are defined here, after Listener is complete, because destroying the
// owned listener needs its full type.
PhotonManager::PhotonManager() = default;
PhotonManager::~PhotonManager() = default;

PhotonManager* PhotonManager::getInstance() {
    Context* ctx = Context::currentOrNull();
    return ctx ? ctx->instance<PhotonManager>() : nullptr;
}

// The listener is created before attachListener, which would otherwise hand a null pointer to the
// room client. gamePlayers gets one default entry for each of the four seats.
void PhotonManager::awake() {
    context().setInstance(this);
    listener_ = std::make_unique<Listener>(*this);
    maxPlayers = 4;
    gamePlayers.assign(maxPlayers, GamePlayer{});
    attachListener();
    if (auto* r = room()) r->setBackgroundTimeout(60);
    context().device().setKeepScreenOn(true);
}

void PhotonManager::attachListener() {
    if (auto* r = room()) r->setListener(listener_.get());
}

// The room client holds only a raw pointer to the listener, so it is cleared before this object
// and its listener go away. The instance is reset only if it is still this object, so a successor
// that has already registered itself stays in place.
void PhotonManager::onDestroy() {
    if (auto* r = room()) r->setListener(nullptr);
    context().device().setKeepScreenOn(false);
    if (context().instance<PhotonManager>() == this) context().setInstance<PhotonManager>(nullptr);
}

void PhotonManager::update(float deltaTime) { tableFrame(deltaTime); }

// Answers minus infinity while a card is touched or one of the listed animations runs, so no quiet
// time is promised, and plus infinity when none of them is active. A new animation flag that needs
// frames has to be added to this condition.
double PhotonManager::quietUntil() const {
    // The timer text is redrawn in every frame that runs; it changes nothing else.
    const bool busy = userTouchedCard || animateVornFromDeckToPlayer || animateVornFromDeckToOtherPlayer ||
           animateVornFromDeckToDiscardPile || animatePushedVornCard || animatePushedVornWildCard ||
           animateVornFromPlayerToDiscardPile || animateCircularToHorizontal || animatePlayableVornCards;
    return busy ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
}

rooms::RoomClient* PhotonManager::room() const {
    return context().service<rooms::RoomClient>();
}

bool PhotonManager::isMaster() const {
    auto* r = room();
    return r && r->isMasterClient();
}

// A failed send, or a missing room client, is only logged; the event is not kept or sent again
// from here.
void PhotonManager::raise(uint8_t code, const EventContent& eventContent) {
    auto* r = room();
    if (!r || !r->raiseEvent(code, eventContent))
        logLine(cat("could not raise ", eventName(code)));
}

void PhotonManager::raiseAll(const std::vector<OutgoingEvent>& events) {
    for (const auto& e : events) raise(e.code, e.content);
}

// On a client that is not master the events are kept instead of sent. A later non-empty list
// replaces the earlier one, while an empty list leaves it as it was. handleVornEvent drops the
// kept list once an event from the master is accepted.
void PhotonManager::raiseMaster(const std::vector<OutgoingEvent>& events) {
    if (isMaster())
        raiseAll(events);
    else if (!events.empty())
        owedMasterEvents_ = events;
}

void PhotonManager::logLine(const std::string& line) {
    context().log().info(line);
    if (logTextView) {
        // The on-screen developer log keeps only its last lines.
        std::string& t = logTextView->text;
        t += line;
        t += '\n';
        // Trims from the front, counted in chars: with 3990 held and a line that adds 20 including
        // its newline, the size is 4010 and the oldest 10 are removed.
        if (t.size() > 4000) t.erase(0, t.size() - 4000);
    }
}

void PhotonManager::playSound(const char* name) {
    if (auto* a = AudioManager::getInstance()) a->PlaySound(name);
}

// Takes an event through a fixed order: range check, renaming, rule check, bookkeeping for the
// master, applying, and last the observer callback. Nothing in the match is changed by applyEvent
// before the rule check has answered with an empty refusal.
void PhotonManager::handleVornEvent(uint8_t code, const EventContent& received, int32_t senderId) {
    if (code < vorn::SEND_PLAYER_1_VORN_CARDS || code > vorn::SEND_VORN_MESSAGE) return;
    // Without a room client the master id is given as -1.
    EventOrigin origin{senderId, room() ? room()->masterClientId() : -1};
    EventContent renamed;
    // Only events from the master are renamed, and only while some bot stands in for a player who
    // left. The content is copied for that case alone, since the received one is const; otherwise
    // the original is used directly.
    const bool rename = origin.isFromMaster() && !botInPlaceOf_.empty();
    if (rename) {
        renamed = received;
        readLeaversAsTheirBots(code, renamed);
    }
    const EventContent& eventContent = rename ? renamed : received;
    std::string refusal = checkVornEvent(code, eventContent, origin, match);
    if (!refusal.empty()) {
        context().log().warn(cat("ignored ", eventName(code), " ", describeContent(eventContent),
                                 " from ", senderId, ": ", refusal));
        if (onVornEventApplied) onVornEventApplied(code, eventContent, senderId, false);
        // Only the client that sent the refused event repairs its view; for the others a refusal
        // ends with the log line and the callback.
        if (senderId == thisPlayerId) recoverRefusedAct(code, eventContent);
        return;
    }
    if (origin.isFromMaster()) {
        // The master is raising again: whatever it owed was raised before this.
        ++masterEventCount_;
        owedMasterEvents_.clear();
    }
    applyEvent(code, eventContent, senderId);
    switch (code) {
        // Evaluated after applyEvent, so if applying the card decides the match, no answer to the
        // draw four is awaited. Otherwise the flag stays set until one of the three answer codes
        // below is accepted.
        case vorn::PUSHED_WILD_FOUR_CARD: drawFourAnswerDue_ = !match.matchDecided; break;
        case vorn::DRAW_FOUR_CARDS:
        case vorn::DRAW_SIX_CARDS:
        case vorn::NO_CHALLENGE: drawFourAnswerDue_ = false; break;
        default: break;
    }
    if (onVornEventApplied) onVornEventApplied(code, eventContent, senderId, true);
}

// Expects content that has passed checkVornEvent. Both the array and the single number are read up
// front whatever the code is, and each case uses the form that belongs to it.
void PhotonManager::applyEvent(uint8_t code, const EventContent& c, int32_t senderId) {
    const auto& a = intArray(c);
    const int32_t v = intValue(c);
    switch (code) {
        case vorn::SEND_PLAYER_1_VORN_CARDS:
        case vorn::SEND_PLAYER_2_VORN_CARDS:
        case vorn::SEND_PLAYER_3_VORN_CARDS:
        case vorn::SEND_PLAYER_4_VORN_CARDS: receiveHand(code, a); break;
        case vorn::DRAWN_BEGIN_CARD: receiveBeginCard(a); break;
        case vorn::SEND_DRAW_PILE:
            // The discard pile is emptied together with the replacement of the draw pile, so cards
            // from the earlier pile do not linger beside the new one.
            convertArrayToList(match.vornCards, a);
            match.vornDiscardPile.clear();
            break;
        case vorn::SEND_VORN_PLAYERS_LIST: convertArrayToList(match.vornPlayers, a); break;
        case vorn::DRAW_TWO_CARD: receiveDrawTwo(a); break;
        case vorn::PLAYER_TURN: receivePlayerTurn(v); break;
        case vorn::HIGHLIGHT_CARD: receiveHighlight(a); break;
        case vorn::CHOOSE_COLOR: receiveChooseColor(v); break;
        case vorn::PUSHED_VORN_CARD: receivePushedCard(a); break;
        case vorn::BEGIN_GAME: receiveBeginGame(); break;
        case vorn::COLOR_CHOOSEN: receiveColorChosen(a); break;
        case vorn::FROM_DECK_TO_PLAYER: receiveDeckToPlayer(a); break;
        case vorn::FROM_DECK_TO_DISCARD_PILE: receiveDeckToDiscard(a); break;
        case vorn::PUSHED_WILD_FOUR_CARD: receivePushedWildFour(a); break;
        case vorn::DRAW_FOUR_CARDS: receiveDrawFour(a); break;
        case vorn::DRAW_SIX_CARDS:
        case vorn::NO_CHALLENGE: receiveDrawnCards(code, a); break;
        case vorn::SAY_VORN: receiveSayVorn(v); break;
        case vorn::PUSHED_WILD_CARD: receivePushedWild(a); break;
        case vorn::OFFLINE_PLAYER_JOINED: receiveOfflinePlayer(a, senderId); break;
        case vorn::CHALLENGE_VORN_PLAYER: receiveChallenge(v); break;
        case vorn::FINE_PLAYER:
            ShowVornMessage("DRAW 2 CARDS");
            receiveFine(a);
            break;
        case vorn::PLAYER_SKIPPED: receiveSkipped(v); break;
        case vorn::PLAYER_TURN_ENDS: receiveTurnEnds(v); break;
        // std::get throws if the content is not a string, so this relies on the check made before
        // applyEvent.
        case vorn::SEND_VORN_MESSAGE: receiveVornMessage(std::get<std::string>(c)); break;
        default: break;
    }
}

// Offers a refused decision again, using the match state, which the refused event did not change
// through applyEvent. Does nothing before the game starts, after the match is decided, or when the
// content holds no numbers. Card plays and draws reopen the turn; answers to a draw four reopen
// the challenge.
void PhotonManager::recoverRefusedAct(uint8_t code, const EventContent& c) {
    if (match.matchDecided || !match.IsGameStarted) return;
    const auto& a = intArray(c);
    if (a.empty()) return;
    const int32_t moving = match.movingPlayer();
    switch (code) {
        case vorn::PUSHED_VORN_CARD:
        case vorn::FROM_DECK_TO_PLAYER:
        case vorn::FROM_DECK_TO_DISCARD_PILE:
        case vorn::PUSHED_WILD_FOUR_CARD:
        case vorn::PUSHED_WILD_CARD:
            // The first number is the player who acted; if the turn is no longer theirs there is
            // nothing to offer again. The size test also guards the reads of highlights[3] and
            // highlights[1] below.
            if (a[0] != moving || match.highlights.size() != 4) return;
            logLine(cat("own ", eventName(code), " was refused; the turn is offered again"));
            if (isLocal(a[0])) {
                // The hand is rebuilt before the playable cards are raised, so that a card whose
                // view had already left the hand has a view again.
                resyncLocalHand();
                isVornPlayerTurn = true;
                if (cardHighlights) cardHighlights->setActive(true);
                movePlayableCardsUp(match.highlights[3], match.highlights[1]);
            } else if (IsPlayerBot(a[0]) && isMaster()) {
                // A bot has no view to repair; its turn is just scheduled anew, and only by the
                // master.
                scheduleBotTurn(a[0], 1.0f);
            }
            break;
        case vorn::DRAW_FOUR_CARDS:
        case vorn::DRAW_SIX_CARDS:
        case vorn::NO_CHALLENGE:
            // With no remembered sender there is no draw four left to answer.
            if (drawFourSender_ == NO_PLAYER) return;
            // The held copies are put back into the match before the question is asked again, so
            // the new answer is judged on the same facts as the first one.
            match.hasSameColorCards = drawFourHeld_;
            match.draw4SentPlayerId = drawFourSender_;
            drawFourPending_ = true;
            logLine(cat("own ", eventName(code), " was refused; the draw four is answered again"));
            if (isLocal(moving)) {
                resyncLocalHand();
                // The turn flag is off while the challenge panel is open: the player has to answer
                // the draw four here, not play a card.
                isVornPlayerTurn = false;
                if (challengePanel) challengePanel->setActive(true);
            } else if (IsPlayerBot(moving) && isMaster()) {
                letBotChallengePlayer(drawFourSender_);
            }
            break;
        default:
            break;
    }
}

// Makes the local card views agree with the hand in the match in three passes: remove views of
// cards not in the hand, remove pile views of cards still in it, then create the missing ones.
// With hand 5 and 9 and views for 5 and 12, view 12 is destroyed, 5 is kept and 9 is created.
void PhotonManager::resyncLocalHand() {
    const auto& hand = match.handOf(localId());
    for (auto it = instantiatedVornCards.begin(); it != instantiatedVornCards.end();) {
        if (!contains(hand, it->first)) {
            if (GameObject* v = it->second) {
                // The view is taken out of both sets before it is destroyed, so neither keeps a
                // pointer to a dead object.
                drawnCards.erase(v);
                horizontalCards.erase(v);
                context().destroy(*v);
            }
            // erase returns the next entry, so the iterator is advanced only in the other branch.
            it = instantiatedVornCards.erase(it);
        } else {
            ++it;
        }
    }
    // A view laid on the pile for a card that is still in the hand goes.
    if (discardContainer) {
        // Views are collected first and destroyed afterwards, so the child list is not altered
        // while it is being walked.
        std::vector<GameObject*> stale;
        for (GameObject* v : discardContainer->children())
            if (auto* r = v->getComponent<VornCardView>(); r && contains(hand, r->cardId)) stale.push_back(v);
        for (GameObject* v : stale) {
            // Clears the pointer to the pushed card if that very view is about to be destroyed.
            if (v == pushedCard) pushedCard = nullptr;
            context().destroy(*v);
        }
    }
    for (int32_t card : hand)
        if (!instantiatedVornCards.count(card))
            if (GameObject* view = makeLocalCardView(card)) RePositionVornCards(view);
}

// ---------------------------------------------------------------- view helpers

GameObject* PhotonManager::makeCardView(GameObject* templateObject, GameObject* parent) {
    // Creates an active, unrotated copy placed at the deck when a deck position is set, so it can
    // move from there to its place. Answers null without a template, and callers have to test for
    // that.
    if (!templateObject) return nullptr;
    GameObject& view = context().instantiate(*templateObject, parent);
    view.setActive(true);
    if (deckPosition) view.setPosition(deckPosition->position());
    view.setRotation(Quat::identity());
    return &view;
}

// The card id is also the index into vornCardsViews, so an id outside the table gives null. The
// new view replaces any entry under the same id without destroying the old view; resyncLocalHand
// therefore tests for an entry first.
GameObject* PhotonManager::makeLocalCardView(int32_t card) {
    if (!isCardId(card) || card >= static_cast<int32_t>(vornCardsViews.size())) return nullptr;
    GameObject* view = makeCardView(vornCardsViews[card], vornCardContainer);
    if (view) instantiatedVornCards[card] = view;
    return view;
}

// Uses find so that asking for an unknown player does not add an empty seat.
GamePlayerInfo* PhotonManager::seatInfo(int32_t playerId) {
    auto it = gamePlayerInfos.find(playerId);
    return it == gamePlayerInfos.end() ? nullptr : &it->second;
}

void PhotonManager::addFaceDownCards(int32_t playerId, int count) {
    GamePlayerInfo* info = seatInfo(playerId);
    if (!info || !info->vornCardContainer) return;
    for (int i = 0; i < count; ++i) {
        GameObject* view = makeCardView(backView, info->vornCardContainer);
        if (view) RePositionOtherPlayerCards(playerId, view);
    }
}

GameObject* PhotonManager::takeFaceDownCard(int32_t playerId) {
    GamePlayerInfo* info = seatInfo(playerId);
    if (!info || !info->vornCardContainer || info->vornCardContainer->childCount() == 0)
        return nullptr;
    // Answers the last child but leaves it in the container: with 7 cards it is index 6. Until the
    // caller moves or destroys it, a second call gives the same view.
    return info->vornCardContainer->child(info->vornCardContainer->childCount() - 1);
}

// Draw fours have a table of their own; any other value is looked up among the wild cards. Within
// the table the color alone decides, and null means no face has that color.
GameObject* PhotonManager::faceFor(const Card& face) const {
    const auto& table = face.cardValue == DRAW_FOUR ? vornWildFourCardsViews : vornWildCardsViews;
    for (GameObject* f : table) {
        auto* r = f ? f->getComponent<VornCardView>() : nullptr;
        if (r && r->card.cardColor == face.cardColor) return f;
    }
    return nullptr;
}

void PhotonManager::setHighlighter(int32_t playerId, bool on) {
    if (GamePlayerInfo* info = seatInfo(playerId); info && info->highlighter)
        info->highlighter->setActive(on);
}

void PhotonManager::dropLoader() {
    // The loader is filled up again before it is forgotten, so it does not stay partly drained on
    // screen.
    if (currentLoader) currentLoader->fillAmount = 1.0f;
    currentLoader = nullptr;
}

void PhotonManager::ShowVornMessage(const std::string& text) {
    if (vornTextMessage) vornTextMessage->text = text;
    if (textAnimator) textAnimator->setTrigger("move");
}

}  // namespace tablaro
