/*
 * Drives the main menu from the choice of a game mode to the loading of the match scene. A mode
 * screen sets isPrivateMatch and swaps the visible objects, a stake mark sets currentSelected, and
 * the start methods compare the balance with that stake. startMatch() then writes mode and bet to
 * LevelManager and loads the scene. LevelManager carries the choices out of the menu, so they must
 * be written before the load. Room codes, typed or handed in by a request, pass the same digit
 * check, and a refusal stays visible until the text changes.
 */
#include "menu/menu_manager.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "menu/menu_dropdown.h"
#include "menu/menu_services.h"
#include "platform/engine/context.h"
#include "profile/level_manager.h"
#include "profile/pref_keys.h"
#include "sound/audio_manager.h"

namespace tablaro {

namespace {

constexpr const char* FADE = "fade";
constexpr const char* MULTIPLAYER_SCENE = "multiplayer";
constexpr const char* OFFLINE_SCENE = "offline";

void show(GameObject* o, bool shown) {
    if (o) o->setActive(shown);
}

// The stored balance for the coin check: the default when absent, 0 when the
// key holds something that is not a number or a negative one.
int storedBalance(const Prefs& prefs) {
    // Without a stored integer the two reads return their own defaults, 0 and 1, and differ; a
    // stored 250 gives 250 both times.
    const bool holdsInt = prefs.getInt(prefkeys::COINS, 0) == prefs.getInt(prefkeys::COINS, 1);
    if (!holdsInt) return prefs.hasKey(prefkeys::COINS) ? 0 : prefkeys::COINS_DEFAULT;
    const int32_t stored = prefs.getInt(prefkeys::COINS, prefkeys::COINS_DEFAULT);
    return stored < 0 ? 0 : stored;
}

// The code stays a string, so leading zeros count: "0042" passes, while "42" and "12a4" do not.
bool isRoomCode(const std::string& text) {
    if (static_cast<int>(text.size()) != MenuManager::ROOM_CODE_LENGTH) return false;
    for (unsigned char c : text)
        if (!std::isdigit(c)) return false;
    return true;
}

}  // namespace

// --- Start and frame ---

void MenuManager::start() {
    Context& ctx = context();
    currentSelected = bet250Selected;
    show(currentSelected, true);
    // strtof() reads only the leading number: "1.2.3" gives 1.2, and a text that starts with no
    // number gives 0.
    AppVersion = std::strtof(ctx.device().appVersion().c_str(), nullptr);
    coins = storedBalance(ctx.prefs());
    if (coinsText) coinsText->text = getRepresentationcoins(coins);
    refreshToggle(audioToggle, prefkeys::AUDIO);
    refreshToggle(vibrationToggle, prefkeys::VIBRATE);
    // Three players is what OnPlayerSelected() makes of index 0, the entry chosen in the list just
    // below.
    if (LevelManager* level = LevelManager::getInstance()) level->maxPlayer = 3;
    if (dropDown) dropDown->setValueWithoutNotify(0);
    if (roomNameField) {
        roomNameField->digitsOnly = true;
        roomNameField->characterLimit = ROOM_CODE_LENGTH;
        // The callback captures this, so the field must not call it once the manager is gone.
        roomNameField->onRefused = [this](const std::string&) {
            refuseRoomCode(ROOM_CODE_REFUSED);
            refusedText_ = roomNameField->text;
        };
    }
    show(roomCodeMessage ? &roomCodeMessage->gameObject() : nullptr, false);
}

void MenuManager::update(float) {
    // Tested on each update, so a hidden update panel comes back while the store's version is the
    // higher one, as with 1 against 0.9.
    if (MarketAndroidVersion > AppVersion && forceUpdatePanel && !forceUpdatePanel->activeSelf())
        forceUpdatePanel->setActive(true);
    // The refusal stays until the code is typed on.
    if (roomCodeMessage && roomNameField && roomCodeMessage->gameObject().activeSelf() &&
        roomNameField->text != refusedText_)
        roomCodeMessage->gameObject().setActive(false);
    if (context().input().backPressed()) {
        playClick();
        show(quitPanel, true);
    }
}

void MenuManager::playClick() const {
    if (AudioManager* audio = AudioManager::getInstance()) audio->PlaySound(AudioManager::PLAY_CLICK);
}

void MenuManager::fade() const {
    if (anim) anim->setTrigger(FADE);
}

void MenuManager::showBanner(bool shown) {
    bannerShown_ = shown;
    menuservices::setBannerShown(context(), shown);
}

// --- Game modes ---

void MenuManager::OnMultiplyerClicked() {
    fade();
    // chooseAndStart() reads this flag to decide between a quick match and a new room.
    isPrivateMatch = false;
    for (GameObject* o : {gameTitle, menuPanel, menuPanelHelp, rewardContainer}) show(o, false);
    playClick();
    if (screenTitle) screenTitle->text = MULTIPLAYER_TITLE;
    if (LevelManager* level = LevelManager::getInstance()) level->gameMode = GameMode::MULTIPLAYER;
    show(betPanel, true);
    show(closeBetPanel, true);
    for (GameObject* o : {settingsButton, joinPanel, createRoomButton}) show(o, false);
    show(playButton, true);
    show(leaderBoardButton, false);
    show(helpButton, false);
    if (showPlayersDropDown && dropDown) {
        dropDown->gameObject().setActive(true);
        std::vector<std::string> entries = {"3 Players", "4 Players"};
        if (canHaveFivePlayer) entries.push_back("5 Players");
        dropDown->setOptions(std::move(entries));
    }
}

void MenuManager::OnPlayWithFriendsClicked() {
    showBanner(false);
    // No game mode is written here: the player may still create or join a room, and startMatch()
    // sets CREATE_ROOM or JOIN_ROOM accordingly.
    isPrivateMatch = true;
    fade();
    playClick();
    for (GameObject* o : {gameTitle, menuPanel, menuPanelHelp, rewardContainer}) show(o, false);
    if (screenTitle) screenTitle->text = PRIVATE_MATCH_TITLE;
    for (GameObject* o : {joinPanel, betPanel, closeBetPanel}) show(o, true);
    // The quick-match screen hides the create button; it belongs to this screen.
    show(createRoomButton, true);
    for (GameObject* o : {settingsButton, leaderBoardButton, helpButton, playButton}) show(o, false);
    if (dropDown) dropDown->gameObject().setActive(false);
}

void MenuManager::OnOfflineClicked() {
    playClick();
    if (LevelManager* level = LevelManager::getInstance()) level->gameMode = GameMode::OFFLINE_MODE;
    context().scenes().loadScene(OFFLINE_SCENE);
}

void MenuManager::LaunchHelpMode() {
    playClick();
    // The tutorial loads the same scene as the offline game; gameMode is the only difference set
    // here.
    if (LevelManager* level = LevelManager::getInstance()) level->gameMode = GameMode::HELP_MODE;
    context().scenes().loadScene(OFFLINE_SCENE);
}

void MenuManager::HelpItemClicked() { LaunchHelpMode(); }

void MenuManager::GoBackToMenu() {
    fade();
    show(rewardContainer, true);
    show(betPanel, false);
    show(closeBetPanel, false);
    if (screenTitle) screenTitle->text = GAME_MODES_TITLE;
    const bool help = context().prefs().getInt(prefkeys::SHOW_HELP, prefkeys::SHOW_HELP_DEFAULT) == 1;
    // Only one of the two panels is switched on and neither is switched off; the mode screens have
    // hidden both before.
    show(help ? menuPanelHelp : menuPanel, true);
    playClick();
    show(settingsButton, true);
    show(leaderBoardButton, true);
    // The mode screens hide the title and the tutorial button too; the game
    // modes show them again.
    show(gameTitle, true);
    show(helpButton, true);
    showBanner(true);
}

// --- Stakes ---

void MenuManager::moveMark(GameObject* mark) {
    // A tap on the mark already chosen does nothing, not even the click sound. An absent mark must
    // not replace the current one.
    if (!mark || mark == currentSelected) return;
    playClick();
    show(currentSelected, false);
    currentSelected = mark;
    show(currentSelected, true);
}

void MenuManager::bet250Coins() { moveMark(bet250Selected); }
void MenuManager::bet500Coins() { moveMark(bet500Selected); }
void MenuManager::bet1000Coins() { moveMark(bet1000Selected); }
void MenuManager::bet1500Coins() { moveMark(bet2500Selected); }

void MenuManager::chooseAndStart(GameObject* mark) {
    // The mark is stored before the start method runs, because that method reads the stake from
    // it.
    currentSelected = mark;
    if (isPrivateMatch)
        OnCreateRoomClicked();
    else
        OnPlayGameClicked();
}

void MenuManager::OnBet250Clicked() { chooseAndStart(bet250Selected); }
void MenuManager::OnBet500Clicked() { chooseAndStart(bet500Selected); }
void MenuManager::OnBet1000Clicked() { chooseAndStart(bet1000Selected); }
void MenuManager::OnBet2500Clicked() { chooseAndStart(bet2500Selected); }

int MenuManager::selectedStake() const {
    // The test for null keeps an empty choice from matching an absent mark: both pointers would be
    // null and the stake would come out as 500.
    if (currentSelected && currentSelected == bet500Selected) return COIN_500;
    if (currentSelected && currentSelected == bet1000Selected) return COIN_1000;
    if (currentSelected && currentSelected == bet2500Selected) return COIN_2500;
    return COIN_250;
}

void MenuManager::setBet() {
    LevelManager* level = LevelManager::getInstance();
    if (!level || !currentSelected) return;
    // Any object other than the four marks leaves gameBet as it was.
    for (GameObject* mark : {bet250Selected, bet500Selected, bet1000Selected, bet2500Selected})
        if (mark == currentSelected) level->gameBet = selectedStake();
}

// --- Starting a match ---

void MenuManager::startMatch(int mode, int stake) {
    // Mode and bet go into LevelManager before loadScene(); setBet() takes the stake from
    // currentSelected, not from the stake argument, which only feeds the log.
    if (LevelManager* level = LevelManager::getInstance()) level->gameMode = static_cast<GameMode>(mode);
    setBet();
    context().log().info(cat("menu: a match of mode ", mode, " for ", stake, " coins"));
    context().scenes().loadScene(MULTIPLAYER_SCENE);
    showBanner(false);
}

void MenuManager::OnPlayGameClicked() {
    const int stake = selectedStake();
    playClick();
    coins = storedBalance(context().prefs());
    // A balance equal to the stake is enough: 500 coins can play for 500, 499 show the alert.
    if (coins < stake) {
        showNoCoinsAlert();
        return;
    }
    startMatch(static_cast<int>(GameMode::MULTIPLAYER), stake);
}

void MenuManager::OnCreateRoomClicked() {
    const int stake = selectedStake();
    // The click sound comes after this check, so a refused stake leads to the alert without one
    // from here.
    if (coins < stake) {
        showNoCoinsAlert();
        return;
    }
    playClick();
    startMatch(static_cast<int>(GameMode::CREATE_ROOM), stake);
}

void MenuManager::OnJoinRoomClicked() {
    playClick();
    show(roomIdPanel, true);
    if (roomNameField) roomNameField->focused = true;
}

void MenuManager::refuseRoomCode(const std::string& why) {
    // Remembers the refused text for update(), which hides the message as soon as the field
    // differs from it. With an older text remembered, the message would vanish on the next update.
    if (roomNameField) refusedText_ = roomNameField->text;
    if (!roomCodeMessage) return;
    roomCodeMessage->text = why;
    roomCodeMessage->gameObject().setActive(true);
}

void MenuManager::OnJoinUserEnteredRoom() {
    // A missing field counts as an empty code, which ends the attempt after the click with no
    // message.
    const std::string code = roomNameField ? roomNameField->text : std::string();
    playClick();
    if (code.empty()) return;
    // Only a code the room service makes is ever sent.
    if (!isRoomCode(code)) {
        refuseRoomCode(ROOM_CODE_REFUSED);
        return;
    }
    // Joining needs the coins of the selected stake too, measured against the cached balance.
    if (coins < selectedStake()) {
        showNoCoinsAlert();
        return;
    }
    // The code must be stored before startMatch(), which loads the scene.
    if (LevelManager* level = LevelManager::getInstance()) level->roomName = code;
    startMatch(static_cast<int>(GameMode::JOIN_ROOM), selectedStake());
}

void MenuManager::closeEnterJoinPanel() {
    playClick();
    show(roomIdPanel, false);
    if (roomNameField) roomNameField->focused = false;
}

void MenuManager::OnPlayerSelected(int playerIndex) {
    // Turns the list's index into a player count: 0 gives 3, 1 gives 4 and 2 gives 5.
    if (LevelManager* level = LevelManager::getInstance()) level->maxPlayer = playerIndex + 3;
}

void MenuManager::OpenGameRoom(const std::string& roomId) {
    // Reuses the button's handler, so the private screen, isPrivateMatch and the banner end up as
    // after a tap.
    OnPlayWithFriendsClicked();
    show(roomIdPanel, true);
    if (!roomNameField) return;
    roomNameField->focused = true;
    if (isRoomCode(roomId)) {
        roomNameField->text = roomId;
        show(roomCodeMessage ? &roomCodeMessage->gameObject() : nullptr, false);
    } else {
        // A code from outside that the room service never makes is not typed in.
        roomNameField->text.clear();
        // Called after the clearing so that the remembered text is the empty one; the message then
        // stays until the player types.
        refuseRoomCode(ROOM_CODE_REFUSED);
        context().log().info("menu: a room code from a request is refused");
    }
}

// --- Coin texts ---

namespace {

// amount / unit as a single-precision number with two decimals.
std::string twoDecimals(int amount, float unit) {
    // 12345 / 1000 is about 12.345 and prints as "12.35".
    const float quotient = static_cast<float>(amount) / unit;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(quotient));
    return buffer;
}

}  // namespace

// Whole thousands and millions drop the decimals: 25000 gives "25K" and 2000000 gives "2M", while
// 10500 keeps both places as "10.50K". Negative amounts take the first branch and print plainly.
std::string MenuManager::getRepresentationcoins(int coins) {
    if (coins < 10000) return std::to_string(coins);
    if (coins < 1000000) {
        if (coins % 1000 == 0) return std::to_string(coins / 1000) + "K";
        return twoDecimals(coins, 1000.0f) + "K";
    }
    if (coins % 1000000 == 0) return std::to_string(coins / 1000000) + "M";
    return twoDecimals(coins, 1000000.0f) + "M";
}

}  // namespace tablaro
