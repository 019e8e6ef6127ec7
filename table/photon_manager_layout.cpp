// PhotonManager: the seat views (which screen seat shows which player, what a
// seat shows, the start-up placement and the screen adaptation) and the hand
// layouts (the fan and the row of the local hand, the face-down arcs of the
// other seats, where a drawn card goes). The layouts compute targets; the
// motions of table/photon_manager_motion.cpp move the cards to them.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/photon_manager.h"
#include "platform/engine/context.h"
#include "profile/player_login.h"
#include "profile/pref_keys.h"
#include "profile/profile_pictures.h"
#include "table/hand_layout.h"

namespace tablaro {

namespace {

// Turns a table seat into a screen seat counted from the local player, who gets 0. The seat count
// is added before the second remainder because C++ keeps the sign of a negative one: position 0
// seen from local position 2 with 4 seats gives -2, then 2. The seat count must not be 0; callers
// pass at least 1.
int screenSeat(int position, int localPosition, int seats) {
    return ((position - localPosition) % seats + seats) % seats;
}

// A null view or one without a VornCardView gives a default Card, so the sorting in
// RePositionVornCards can take any child of the hand.
Card cardOf(const GameObject* view) {
    auto* r = view ? view->getComponent<VornCardView>() : nullptr;
    return r ? r->card : Card{};
}

// The table's objects live in world units: a place laid out for the screen
// is the world point of its object (the camera maps one onto the other).
Vec3 worldPointOf(const GameObject& location) {
    return location.position();
}

// Records the seat's world point in the info and moves its card container there at once. The
// stored copy lets AssignOtherPlayerCards put the container back before it deals. With no location
// both stay as they were, and the container has to be set in the info beforehand.
void keepLocation(GamePlayerInfo& info, const GameObject* location) {
    if (!location) return;
    const Vec3 w = worldPointOf(*location);
    info.playerLocation[0] = w.x, info.playerLocation[1] = w.y, info.playerLocation[2] = w.z;
    if (info.vornCardContainer) info.vornCardContainer->setPosition(w);
}

// A target for a view: into `drawnCards` when it is the new card or already
// waiting there, else the view goes to its slot at once.
void placeOrQueue(std::map<GameObject*, VornCardTransform>& drawnCards, GameObject* view,
                  bool isNew, const VornCardTransform& target) {
    // A card still waiting keeps its place in the map and gets the newer target, so when a second
    // card arrives during the flight of the first, both end in slots worked out for the larger
    // hand. Setting the waiting card directly would make it jump.
    auto waiting = drawnCards.find(view);
    if (isNew || waiting != drawnCards.end()) {
        drawnCards[view] = target;
    } else {
        view->setLocalPosition(target.position());
        view->setLocalRotation(target.rotation());
    }
}

// Shows a downloaded social picture in `image` once the graph names its address.
void showSocialPicture(Context& ctx, const std::string& path, Image* image,
                       std::weak_ptr<bool> alive) {
    // Works in two asynchronous steps: the graph answers with a picture address, then the
    // downloader fetches it. `image` is a plain pointer into the table, so `alive` is tested again
    // after each wait before the work goes on.
    SocialGraph* graph = ctx.service<SocialGraph>();
    if (!graph || !image) return;
    ctx.log().info(cat("picture request ", path));
    Context* c = &ctx;
    graph->graphGet(path, [c, image, alive](const GraphAnswer& answer) {
        if (answer.cancelled || !answer.error.empty()) {
            c->log().info(
                cat("picture not given: ", answer.cancelled ? "cancelled" : answer.error));
            return;
        }
        const nlohmann::json& result = answer.result;
        // The expected answer is {"data": {"url": "..."}}. Each level is checked before it is
        // read, so an answer of another shape ends in a log line and leaves the image as it is.
        if (!result.is_object() || !result.contains("data") || !result["data"].is_object() ||
            !result["data"].contains("url") || !result["data"]["url"].is_string()) {
            c->log().warn("picture answer without an address");
            return;
        }
        const std::string url = result["data"]["url"].get<std::string>();
        if (!isPictureAddress(url)) {
            c->log().warn("picture address is not http(s): not downloaded");
            return;
        }
        PictureDownloader* downloader = c->service<PictureDownloader>();
        if (!downloader || alive.expired()) return;
        downloader->download(url, MAX_PICTURE_BYTES,
                             [c, image, alive](std::optional<DownloadedPicture> picture) {
                                 if (!picture) {
                                     c->log().info("picture download failed");
                                     return;
                                 }
                                 // The image goes with its table: a table left while the picture
                                 // came shows nothing.
                                 if (alive.expired()) return;
                                 image->gameObject().setActive(true);
                                 image->sprite = picture->sprite;
                             });
    });
}

}  // namespace

// ------------------------------------------------------------ seat views (3.1)

void PhotonManager::hideMultiplayerPlayers() {
    if (playerViews.size() != 5) return;  // the scene's five views, or already chosen
    // Drops the view at index 3 and moves the last one from index 4 to 3. screenSeat results index
    // this list, so the seats have to be assigned after this for the infos to point at the kept
    // views.
    std::vector<GamePlayerView> kept = {playerViews[0], playerViews[1], playerViews[2],
                                        playerViews[4]};
    if (playerViews[3].view) playerViews[3].view->setActive(false);
    const float xs[4] = {-1.94f, -0.68f, 0.68f, 1.94f};
    for (size_t i = 0; i < kept.size(); ++i) {
        if (GameObject* marker = kept[i].playerCardLocation) {
            marker->setPosition({xs[i], 2.3f, 0});
            marker->setLocalScale({0.61f, 0.61f, 0});
        }
    }
    playerViews = kept;
}

// Puts the local hand at the bottom player's place and, on an iPad, swaps in the tablet's corner
// anchors. shiftCardsOnLargeDevice moves whichever anchors are current when it runs.
void PhotonManager::placeHandAndTabletAnchors() {
    if (vornCardContainer && bottomplayerlocation)
        vornCardContainer->setPosition(worldPointOf(*bottomplayerlocation));
    if (context().device().model().find("iPad") != std::string::npos) {
        topLeftLocation = topLeftLocationiPad;
        topRightLocation = topRightLocationiPad;
    }
}

void PhotonManager::shiftCardsOnLargeDevice() {
    // Switched off before the size checks, so this happens on short screens too.
    if (canvasScaleAnimator) canvasScaleAnimator->enabled = false;
    const int width = context().device().screenWidth();
    const int height = context().device().screenHeight();
    // The division is between whole numbers, so the test passes from exactly twice as high as
    // wide: 2400 by 1080 gives 2 and shifts the corners, 2100 by 1080 gives 1 and returns. The
    // width test comes first and prevents a division by zero.
    if (width <= 0 || height / width < 2) return;
    if (topLeftLocation) topLeftLocation->setPosition({-1.8f, 4.3f, topLeftLocation->position().z});
    if (topRightLocation)
        topRightLocation->setPosition({1.8f, 4.3f, topRightLocation->position().z});
}

void PhotonManager::loadFacebookProfile() {
    const int a = context().prefs().getInt(prefkeys::AVATAR, prefkeys::AVATAR_DEFAULT);
    // An avatar of -1 stands for the social picture. If the player is not logged in, -1 falls
    // through to the range check below, fails it, and the present picture stays.
    if (a == -1 && isPlayerLoggedIn(context())) {
        showSocialPicture(context(), "me/picture?type=square&width=200&height=200&redirect=false",
                          profilePic, pictureGuard_);
        return;
    }
    if (profilePic && a >= 0 && static_cast<size_t>(a) < avatars.size())
        profilePic->sprite = avatars[static_cast<size_t>(a)];
}

void PhotonManager::loadFacebookProfile(const std::string& userId, Image* pic) {
    // The id goes into a graph path: only an id of digits is asked for.
    if (!isSocialUserId(userId)) {
        context().log().warn("picture of an id that is not a social-network id: not asked");
        return;
    }
    showSocialPicture(context(),
                      "/" + userId + "/picture?type=square&width=100&height=100&redirect=false",
                      pic, pictureGuard_);
}

// Reads the member's "pic" property, which holds either a text with "Empty" and an avatar number
// or a social user id. A missing member, property or usable number leaves the image unchanged.
void PhotonManager::setProfilePicture(const rooms::Member* player, Image* profile) {
    if (!player || !profile) return;
    auto it = player->customProperties.find("pic");
    if (it == player->customProperties.end() || it->second.empty()) return;
    const std::string& pic = it->second;
    if (pic.find("Empty") != std::string::npos) {
        const auto colon = pic.find(':');
        if (colon == std::string::npos) return;
        // Takes the text between the first and second colon: in "Empty:12:x" the colons are at 5
        // and 8, so two characters, "12", are cut out. Without a second colon the length becomes
        // huge and substr stops at the end of the text.
        const std::string part = pic.substr(colon + 1, pic.find(':', colon + 1) - colon - 1);
        int n = -1;
        // At most nine digits and nothing else, so the value fits an int and std::stoi cannot
        // throw on text sent by another player.
        if (part.empty() || part.size() > 9 ||
            !std::all_of(part.begin(), part.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
            return;
        n = std::stoi(part);
        if (n >= 0 && static_cast<size_t>(n) < avatars.size())
            profile->sprite = avatars[static_cast<size_t>(n)];
        return;
    }
    loadFacebookProfile(pic, profile);
}

void PhotonManager::setOfflinePlayerPicture(Image* profile, const OfflinePlayer& player) {
    if (!profile) return;
    // Offline avatars are shifted by one against the list: id 0 shows avatars[1], and -1 shows
    // avatars[0].
    const int n = player.avatarId + 1;
    if (n >= 0 && static_cast<size_t>(n) < avatars.size())
        profile->sprite = avatars[static_cast<size_t>(n)];
}

std::string PhotonManager::timerText(float secondsLeft) {
    static constexpr const char* TAIL = " SECONDS\nIs Timer:False";
    const double v = static_cast<double>(secondsLeft);
    // Written as a negated range so that NaN, which fails every comparison, also takes the printf
    // path along with negative and very large values. The longest float needs about 40 characters,
    // well within the buffer.
    if (!(v >= 0 && v < 1e6)) {
        char number[64];
        std::snprintf(number, sizeof number, "%.1f", v);
        return std::string(number) + TAIL;
    }
    // Redrawn every frame, so without printf: ten times a float is exact in a
    // double, and rounding its tenths half to even is what "%.1f" prints.
    const double tenths = v * 10;
    auto whole = static_cast<long long>(tenths);
    const double rest = tenths - static_cast<double>(whole);
    // Exact halves go to the even tenth: 12.25 gives 122.5 and stays 122, shown as 12.2, while
    // 12.75 gives 127.5 and becomes 128, shown as 12.8. Rounding the whole count of tenths also
    // carries correctly, so 0.96 becomes 10 tenths, or 1.0.
    if (rest > 0.5 || (rest == 0.5 && whole % 2 == 1)) ++whole;
    std::string text = std::to_string(whole / 10);
    text += '.';
    text += static_cast<char>('0' + whole % 10);
    return text + TAIL;
}

// Rebuilds the map from player id to seat objects, with the local player in view 0 and the others
// following in table order. With the local player at seat 2 of 4, seats 3, 0 and 1 go to views 1,
// 2 and 3. If the local player has no seat yet, it returns before clearing, so the earlier infos
// survive.
void PhotonManager::assignPlayerViews() {
    const int p = match.seatOf(localId());
    if (p < 0 || playerViews.empty()) return;
    gamePlayerInfos.clear();
    if (chatMessageBottom)
        if (auto* anim = chatMessageBottom->getComponent<Animator>()) anim->enabled = true;
    GamePlayerInfo local;
    local.playerName = getPlayerName(localId());
    local.playerLoader = bottomCenterLoader;
    local.playerPic = profilePic;
    local.chatMessageUI = chatMessageBottom;
    local.medalUI = bottomMedal;
    local.vornCardContainer = playerViews[0].container;
    local.highlighter = playerViews[0].highlighter;
    local.view = playerViews[0].view;
    local.skipAnim = playerViews[0].anim;
    // Has to come before the info is stored, since the map receives a copy, and after the
    // container is set, since keepLocation moves it.
    keepLocation(local, playerViews[0].playerLocation);
    gamePlayerInfos[localId()] = local;
    const int seats = std::max(1, maxPlayers);
    for (int i = 0; i < seats; ++i) {
        const int k = screenSeat(i, p, seats);
        if (k >= static_cast<int>(playerViews.size())) continue;
        GamePlayerView& v = playerViews[k];
        // Seats without a player are hidden here, whereas clearSeatView keeps the view visible in
        // its searching state.
        if (i >= static_cast<int>(match.vornPlayers.size())) {
            if (v.view) v.view->setActive(false);
            continue;
        }
        if (i == p) continue;
        const int32_t id = match.vornPlayers[i];
        GamePlayerInfo info;
        info.playerName = getPlayerName(id);
        info.playerLoader = v.loader;
        info.playerPic = v.pic;
        info.playerCardLocation = v.playerCardLocation;
        info.disconnectUI = v.disconnectUI;
        info.chatMessageUI = v.chatMessageUI;
        info.medalUI = v.medalUI;
        info.vornCardContainer = v.container;
        info.highlighter = v.highlighter;
        info.view = v.view;
        info.skipAnim = v.anim;
        keepLocation(info, v.playerLocation);
        gamePlayerInfos[id] = info;
        showSeatMember(k, id);
    }
}

void PhotonManager::showSeatMember(int viewIndex, int32_t playerId) {
    if (viewIndex < 0 || viewIndex >= static_cast<int>(playerViews.size())) return;
    GamePlayerView& v = playerViews[viewIndex];
    if (v.view) v.view->setActive(true);
    const std::string name = getPlayerName(playerId);
    // An empty name leaves the text already shown.
    if (v.name && !name.empty()) {
        v.name->richText = false;  // names are typed by people: shown literally
        v.name->text = name;
    }
    if (v.profileAnim) v.profileAnim->setBool("searching", false);
    if (!v.pic) return;
    v.pic->gameObject().setActive(true);
    // Offline players are looked up first because their picture comes from the avatar id in their
    // own record; for the others it comes from the room member's properties.
    auto bot = vornOfflinePlayers.find(playerId);
    if (bot != vornOfflinePlayers.end())
        setOfflinePlayerPicture(v.pic, bot->second);
    else
        setProfilePicture(getLocalPlayer(playerId), v.pic);
}

void PhotonManager::clearSeatView(int viewIndex) {
    if (viewIndex < 0 || viewIndex >= static_cast<int>(playerViews.size())) return;
    GamePlayerView& v = playerViews[viewIndex];
    if (v.name) v.name->text.clear();
    if (v.pic) v.pic->gameObject().setActive(false);
    if (v.profileAnim) v.profileAnim->setBool("searching", true);
}

// Refreshes the seats from gamePlayers, where a negative ID marks a free seat, rather than from
// the match's player list as assignPlayerViews does. The local seat is skipped, and view indices
// out of range are ignored by the two methods called.
void PhotonManager::redrawSeatViews() {
    const int local = getPlayerIndex(localId());
    if (local < 0) return;
    const int seats = std::max(1, maxPlayers);
    for (int i = 0; i < static_cast<int>(gamePlayers.size()); ++i) {
        if (i == local) continue;
        const int k = screenSeat(i, local, seats);
        if (gamePlayers[i].ID >= 0)
            showSeatMember(k, gamePlayers[i].ID);
        else
            clearSeatView(k);
    }
}

// ------------------------------------------------------------ hand layouts (3.2)

void PhotonManager::AssignOtherPlayerCards() {
    // Gives each other player one face-down view per card in hand. Each new view is queued in
    // drawnCards, and the layout runs again for the grown stack, so after the last card all queued
    // targets fit the full hand. The cards move once a deck motion is started.
    for (int32_t id : match.vornPlayers) {
        if (isLocal(id)) continue;
        GamePlayerInfo* info = seatInfo(id);
        if (!info || !info->vornCardContainer) continue;
        info->vornCardContainer->setPosition(
            {info->playerLocation[0], info->playerLocation[1], info->playerLocation[2]});
        const int count = static_cast<int>(match.handOf(id).size());
        for (int i = 0; i < count; ++i) {
            GameObject* view = makeCardView(backView, info->vornCardContainer);
            if (!view) break;
            // This is the rotation the flight starts from; a queued card keeps it until the motion
            // blends it towards its slot.
            view->setRotation(Quat::fromEulerZ(-54.596f));
            RePositionOtherPlayerCards(id, view);
        }
    }
}

// Sorts the drawn card into the local hand and lays the fan out again. The card must already be a
// child of the container, because slots are given to its children in sibling order.
void PhotonManager::RePositionVornCards(GameObject* drawnCardObject) {
    if (!vornCardContainer || !drawnCardObject) return;
    // Drops targets of a fan or row change that may still be running; they were worked out for the
    // old number of cards and would pull the views away from the new slots.
    horizontalCards.clear();
    std::vector<GameObject*> others;
    std::vector<Card> otherCards;
    for (GameObject* v : vornCardContainer->children())
        if (v != drawnCardObject) others.push_back(v), otherCards.push_back(cardOf(v));
    // The drawn card is left out of the list, so the index refers to the other cards. An index
    // equal to their count means it belongs at the end.
    const size_t place = insertionIndex(otherCards, cardOf(drawnCardObject));
    if (place < others.size())
        drawnCardObject->setSiblingIndex(others[place]->siblingIndex());
    else
        drawnCardObject->setAsLastSibling();
    const int n = vornCardContainer->childCount();
    const std::vector<CardSlot> slots = fanSlots(n);
    for (int i = 0; i < n; ++i) {
        GameObject* view = vornCardContainer->child(i);
        placeOrQueue(drawnCards, view, view == drawnCardObject,
                     slots[static_cast<size_t>(i)].transform());
    }
}

void PhotonManager::RePositionOtherPlayerCards(int32_t playerId, GameObject* newCard) {
    GamePlayerInfo* info = seatInfo(playerId);
    if (!info || !info->vornCardContainer) return;
    const int i = match.seatOf(playerId), p = match.seatOf(localId());
    if (i < 0 || p < 0) return;
    // Side 0 would be the local player, whose hand uses the fan; 1 to 3 select the arc.
    const int side = screenSeat(i, p, 4);
    if (side < 1 || side > 3) return;
    GameObject* stack = info->vornCardContainer;
    const int n = stack->childCount();
    const std::vector<CardSlot> slots = arcSlots(static_cast<SeatSide>(side), n);
    for (int j = 0; j < n; ++j) {
        GameObject* view = stack->child(j);
        placeOrQueue(drawnCards, view, view == newCard, slots[static_cast<size_t>(j)].transform());
    }
}

// Fills in the fan targets without moving anything. The caller has to start the motion itself, as
// the touch handling does, unlike MoveUserCardsUpAndHorizontal, which starts it at its end.
void PhotonManager::MoveUserCardsDownAndCircular() {
    horizontalCards.clear();
    if (!vornCardContainer) return;
    const int n = vornCardContainer->childCount();
    const std::vector<CardSlot> slots = fanSlots(n);
    for (int i = 0; i < n; ++i)
        horizontalCards[vornCardContainer->child(i)] = slots[static_cast<size_t>(i)].transform();
}

void PhotonManager::MoveUserCardsUpAndHorizontal() {
    horizontalCards.clear();
    if (!vornCardContainer) return;
    const int n = vornCardContainer->childCount();
    std::vector<float> zs;
    // The current depths are collected in child order and handed to the row layout, so zs[i] must
    // belong to the same child as slot i.
    for (int i = 0; i < n; ++i) zs.push_back(vornCardContainer->child(i)->localPosition().z);
    const std::vector<CardSlot> slots = rowSlots(n, zs);
    for (int i = 0; i < n; ++i)
        horizontalCards[vornCardContainer->child(i)] = slots[static_cast<size_t>(i)].transform();
    // Resets the clock as well, so a switch made during an earlier one blends from wherever the
    // cards are now.
    startCircularToHorizontalAnimation();
}

}  // namespace tablaro
