/*
 * Builds the whole menu in code: the home screen, the stake and room screens, and the panels that
 * open over them. buildMenuScene creates the controllers, the camera setup and the MenuManager,
 * then passes one Builder through the build functions. They store pointers to the pieces they make
 * in the manager's fields, and the manager later shows, hides and rewrites those pieces. Buttons
 * work the other way, with a tap calling a MenuManager method through a stored member pointer.
 * What covers what is decided by the layer numbers, not by the order of building.
 */
#include "menu/menu_scene.h"

#include <functional>
#include <string>

#include "game/persistent_controllers.h"
#include "menu/input_field_view.h"
#include "menu/kp_canvas.h"
#include "menu/leaderboard_scroll.h"
#include "menu/menu_dropdown.h"
#include "menu/menu_manager.h"
#include "menu/menu_names.h"
#include "menu/rate_us_helper.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "platform/engine/rich_text.h"
#include "profile/leader_board_manager.h"
#include "profile/leaderboard_names.h"
#include "profile/leaderboard_panel_scene.h"
#include "profile/pref_keys.h"

namespace tablaro {

namespace {

namespace n = menunames;

// A portrait screen 10 units high, 5.625 wide at 9:16.
constexpr float SCREEN_WIDTH = 5.625f;
// The camera's half-height is taken from this, so with the camera at the centre y runs from -5 to
// 5, and at 9:16 x runs from about -2.81 to 2.81. Positions below are in these units.
constexpr float SCREEN_HEIGHT = 10.0f;

constexpr Color FELT{16, 70, 52, 255};
constexpr Color HEADER_STRIP{8, 36, 28, 230};
constexpr Color GOLD{250, 196, 40, 255};
constexpr Color INK{30, 30, 34, 255};
constexpr Color PAPER{240, 240, 236, 255};
constexpr Color DARK_PANEL{26, 34, 44, 255};
constexpr Color SOFT{70, 90, 104, 255};  // buttons that close or decline
constexpr Color STAKE_TILE{236, 232, 220, 255};
// An alpha of 170 out of 255 is about two thirds opaque, so the menu stays visible but dimmed
// behind a panel.
constexpr Color SHADE_COLOR{0, 0, 0, 170};

// Layers (sorting orders): the home screen, then each panel above the ones
// it can open over.
constexpr int HOME = 0;
// A base layer is the start of a small range: the shade takes the base, the box base + 1, texts
// and buttons base + 2, and button captions base + 3. The leaderboard's own buttons reach 20 + 5 =
// 25, just under RATE_LAYER at 26, so leave room when changing a base. Room, settings and
// leaderboard share 20, and their pieces would interleave if two were open together.
constexpr int ROOM_LAYER = 20;
constexpr int SETTINGS_LAYER = 20;
constexpr int BOARD_LAYER = 20;
constexpr int RATE_LAYER = 26;
constexpr int ALERT_LAYER = 32;
constexpr int REWARD_LAYER = 40;
constexpr int LEVEL_UP_LAYER = 46;
constexpr int UPDATE_LAYER = 52;
// The highest base, so the quit question is drawn over whatever else is open.
constexpr int QUIT_LAYER = 60;

// Short-lived helper for making objects. It owns nothing: the objects belong to the context, and
// the references it returns stay usable after the builder is gone.
class Builder {
public:
    Builder(Context& ctx, MenuManager& menu) : ctx_(ctx), menu_(menu) {}

    // The position is relative to the parent; a null parent makes a top-level object, placed in
    // screen units.
    GameObject& object(const char* name, GameObject* parent, Vec3 at, Vec2 size) {
        GameObject& o = ctx_.createObject(name, parent);
        o.setLocalPosition(at);
        o.setRectSize(size);
        return o;
    }

    // Creates a new object to carry the text, unlike image(), which adds to an object that already
    // exists.
    Label& label(const char* name, GameObject* parent, const std::string& text, Vec3 at, Vec2 size, float fontSize,
                 Color color, int layer, TextAnchor anchor = TextAnchor::Center) {
        auto& l = object(name, parent, at, size).addComponent<Label>();
        l.text = text;
        l.fontSize = fontSize;
        l.color = color;
        l.sortingOrder = layer;
        l.alignment = anchor;
        return l;
    }

    // Adds the drawing to the object passed in, so the object's own rect decides the size.
    Image& image(GameObject& o, const std::string& sprite, Color color, int layer) {
        auto& i = o.addComponent<Image>();
        i.sprite = sprite;
        i.color = color;
        i.sortingOrder = layer;
        return i;
    }

    // A rounded button with its caption; the handler is a MenuManager method.
    GameObject& button(const char* name, GameObject* parent, const std::string& caption, Vec3 at, Vec2 size,
                       int layer, void (MenuManager::*handler)(), Color color = GOLD, Color text = INK,
                       float fontSize = 0.3f) {
        // The caption is a child on layer + 1, so a button takes up two layers. Code that needs to
        // move the text finds it by the CAPTION name.
        GameObject& b = object(name, parent, at, size);
        image(b, "button", color, layer);
        Label& l = label(n::CAPTION, &b, caption, {}, size, fontSize, text, layer + 1);
        // Captions are shown literally. One of them is "< BACK", whose "<" could otherwise be
        // taken for the start of a tag.
        l.richText = false;
        // The listener copies the manager's address and the method pointer. Capturing the builder
        // instead would leave a dangling reference, since it ends with buildMenuScene while the
        // buttons live on.
        MenuManager* menu = &menu_;
        b.addComponent<Button>().addListener([menu, handler] { (menu->*handler)(); });
        return b;
    }

    // A panel over the shaded menu: a full-screen shade that catches taps,
    // a box, and a title. Built hidden.
    GameObject& panel(const char* name, Vec2 boxSize, Vec3 boxAt, int layer, const std::string& title) {
        // The root sits at the screen's centre and not at the box's, so children are placed in
        // screen coordinates and must allow for boxAt themselves. The title does so: for a box 3.2
        // high at the centre it lands at 1.6 - 0.45 = 1.15. The extra 0.4 lets the shade overlap
        // each screen edge by 0.2.
        GameObject& root = object(name, nullptr, {}, {SCREEN_WIDTH + 0.4f, SCREEN_HEIGHT + 0.4f});
        GameObject& shade = object(n::SHADE, &root, {}, {SCREEN_WIDTH + 0.4f, SCREEN_HEIGHT + 0.4f});
        image(shade, "", SHADE_COLOR, layer);
        GameObject& box = object(n::BOX, &root, boxAt, boxSize);
        image(box, "panel", DARK_PANEL, layer + 1);
        if (!title.empty())
            label("Title", &root, title, boxAt + Vec3{0, boxSize.y / 2 - 0.45f, 0}, {boxSize.x - 0.3f, 0.5f}, 0.34f,
                  GOLD, layer + 2);
        // Hiding the root hides the shade, the box and the contents added later, so the manager
        // switches a single object.
        root.setActive(false);
        return root;
    }

    // Public because buildHome and buildLeaderboard take the context from the builder.
    Context& ctx_;
    MenuManager& menu_;
};

// Fills the manager's home screen fields. The board may be null; the header is then built with its
// placeholder level text.
void buildHome(Builder& b, MenuManager& m, LeaderBoardManager* board) {
    Context& ctx = b.ctx_;
    GameObject& bg = b.object(n::BACKGROUND, nullptr, {}, {SCREEN_WIDTH + 0.4f, SCREEN_HEIGHT + 0.4f});
    // Layer -10 keeps the felt behind the home screen, whose lowest pieces are on HOME, 0.
    b.image(bg, "", FELT, -10);

    // The header: picture, name and level on the left, the coins on the right.
    GameObject& header = b.object(n::HEADER, nullptr, {0, 4.4f, 0}, {SCREEN_WIDTH, 1.2f});
    b.image(header, "", HEADER_STRIP, HOME);
    const Prefs& prefs = ctx.prefs();
    const int avatar = prefs.getInt(prefkeys::AVATAR, prefkeys::AVATAR_DEFAULT);
    GameObject& picture = b.object(n::PLAYER_PICTURE, &header, {-2.25f, 0, 0}, {0.85f, 0.85f});
    // A stored avatar outside 0 to BUILT_IN_AVATARS - 1 falls back to picture 0; a stored -1, for
    // instance, gives "avatar/0".
    b.image(picture, "avatar/" + std::to_string(avatar >= 0 && avatar < BUILT_IN_AVATARS ? avatar : 0),
            Color::white(), HOME + 1);
    // The home screen's name: the stored one, else a guest name shown but not stored.
    std::string name = prefs.getString(prefkeys::NAME, "");
    // Drawn afresh at each build while no name is stored, so the guest number can differ from one
    // visit to the menu to the next.
    if (name.empty()) name = "Guest" + std::to_string(ctx.random().range(1000, 10000));
    Label& nameLabel = b.label(n::PLAYER_NAME, &header, name, {-0.65f, 0.22f, 0}, {2.3f, 0.4f}, 0.3f, PAPER,
                               HOME + 1, TextAnchor::Left);
    // A player's name is free text, so any tags in it are shown as typed instead of being applied.
    nameLabel.richText = false;
    Label& levelNumber = b.label(n::LEVEL_NUMBER, &header, "LEVEL 1", {-1.15f, -0.22f, 0}, {1.3f, 0.34f}, 0.24f,
                                 GOLD, HOME + 1, TextAnchor::Left);
    Label& levelXp = b.label(n::LEVEL_XP, &header, "", {0.1f, -0.22f, 0}, {1.3f, 0.34f}, 0.22f, PAPER, HOME + 1,
                             TextAnchor::Left);
    // The board gets pointers to the two header labels so that it can update them. Without a board
    // they keep "LEVEL 1" and an empty XP text.
    if (board) {
        board->levelNumber = &levelNumber;
        board->level = &levelXp;
    }
    GameObject& coin = b.object(n::COIN_ICON, &header, {0.85f, 0, 0}, {0.38f, 0.38f});
    b.image(coin, "circle", GOLD, HOME + 1);
    // Left empty here; the manager writes the balance through this pointer.
    m.coinsText = &b.label(n::COINS_TEXT, &header, "", {1.92f, 0, 0}, {1.65f, 0.45f}, 0.3f, PAPER, HOME + 1,
                           TextAnchor::Left);

    GameObject& title = b.object(n::GAME_TITLE, nullptr, {0, 2.6f, 0}, {5, 1.2f});
    auto& t = title.addComponent<Label>();
    // Two colours in one label need rich text, so this label must not have it switched off as the
    // captions do.
    t.text = "<color=#F2C014FF>TABLA</color><color=#E03030FF>RO</color>";
    t.fontSize = 0.9f;
    t.sortingOrder = HOME;
    m.gameTitle = &title;
    m.screenTitle = &b.label(n::SCREEN_TITLE, nullptr, MenuManager::GAME_MODES_TITLE, {0, 1.8f, 0}, {5, 0.5f},
                             0.34f, PAPER, HOME);

    // The two variants of the game modes: with the tutorial while it is new.
    for (bool help : {false, true}) {
        // The variant's root draws nothing; it exists so that its buttons can be shown or hidden
        // together.
        GameObject& modes = b.object(help ? n::MENU_PANEL_HELP : n::MENU_PANEL, nullptr, {}, {1, 1});
        // The fourth button needs room, so the help column starts higher. Its buttons stand at
        // 0.95, -0.05, -1.05 and -2.05, and the last ends at -2.44, above the reward row, which
        // begins at -2.72. Without help the three stand at 0.7, -0.3 and -1.3.
        const float top = help ? 0.95f : 0.7f;
        b.button(n::QUICK_MATCH_BUTTON, &modes, n::QUICK_MATCH_TEXT, {0, top, 0}, {3.9f, 0.78f}, HOME + 1,
                 &MenuManager::OnMultiplyerClicked, GOLD, INK, 0.34f);
        b.button(n::PRIVATE_MATCH_BUTTON, &modes, n::PRIVATE_MATCH_TEXT, {0, top - 1.0f, 0}, {3.9f, 0.78f},
                 HOME + 1, &MenuManager::OnPlayWithFriendsClicked, GOLD, INK, 0.34f);
        b.button(n::OFFLINE_BUTTON, &modes, n::OFFLINE_TEXT, {0, top - 2.0f, 0}, {3.9f, 0.78f}, HOME + 1,
                 &MenuManager::OnOfflineClicked, PAPER, INK, 0.34f);
        if (help)
            b.button(n::TUTORIAL_BUTTON, &modes, n::TUTORIAL_TEXT, {0, top - 3.0f, 0}, {3.9f, 0.78f}, HOME + 1,
                     &MenuManager::HelpItemClicked, PAPER, INK, 0.34f);
        (help ? m.menuPanelHelp : m.menuPanel) = &modes;
    }
    // Exactly one variant starts active. Both occupy the same area, so showing the two together
    // would overlap their buttons. The loop above must have run first, as it sets both pointers.
    const bool help = prefs.getInt(prefkeys::SHOW_HELP, prefkeys::SHOW_HELP_DEFAULT) == 1;
    m.menuPanel->setActive(!help);
    m.menuPanelHelp->setActive(help);

    GameObject& rewards = b.object(n::REWARD_CONTAINER, nullptr, {0, -3.05f, 0}, {1, 1});
    b.button(n::WATCH_AD_BUTTON, &rewards, "FREE COINS", {-1.35f, 0, 0}, {2.5f, 0.66f}, HOME + 1,
             &MenuManager::watchAdClicked, {90, 170, 80, 255}, PAPER, 0.26f);
    b.button(n::INVITE_BUTTON, &rewards, "INVITE FRIENDS", {1.35f, 0, 0}, {2.5f, 0.66f}, HOME + 1,
             &MenuManager::FacebooInviteClicked, {70, 110, 200, 255}, PAPER, 0.26f);
    m.rewardContainer = &rewards;

    m.settingsButton = &b.button(n::SETTINGS_BUTTON, nullptr, "SETTINGS", {-1.35f, -3.95f, 0}, {2.5f, 0.62f},
                                 HOME + 1, &MenuManager::ShowSettings, SOFT, PAPER, 0.26f);
    m.leaderBoardButton = &b.button(n::LEADERBOARD_BUTTON, nullptr, "LEADERBOARDS", {1.35f, -3.95f, 0},
                                    {2.5f, 0.62f}, HOME + 1, &MenuManager::ShowLeaderBoard, SOFT, PAPER, 0.26f);
    m.helpButton = &b.button(n::HELP_BUTTON, nullptr, "?", {2.4f, 3.42f, 0}, {0.5f, 0.5f}, HOME + 1,
                             &MenuManager::LaunchHelpMode, SOFT, PAPER, 0.34f);
}

// Builds what follows the choice of a game mode. The back button, the stake panel, PLAY, the
// private-match buttons and the player list all start hidden, and the manager reveals the ones a
// mode needs.
void buildModeScreens(Builder& b, MenuManager& m) {
    // Despite its name, closeBetPanel points to the back button itself. It stands outside the
    // stake panel, so it has to be hidden and shown separately.
    m.closeBetPanel = &b.button(n::CLOSE_BET_PANEL, nullptr, "< BACK", {-1.95f, 3.35f, 0}, {1.4f, 0.56f}, HOME + 1,
                                &MenuManager::GoBackToMenu, SOFT, PAPER, 0.26f);
    m.closeBetPanel->setActive(false);

    GameObject& bets = b.object(n::BET_PANEL, nullptr, {}, {1, 1});
    b.label("StakeCaption", &bets, "CHOOSE YOUR STAKE", {0, 1.15f, 0}, {5, 0.4f}, 0.26f, GOLD, HOME);
    // One row per tile. The last member is the address of a manager field, which lets the loop
    // store the new mark directly in that field.
    struct Stake {
        const char* name;
        const char* text;
        Vec3 at;
        void (MenuManager::*move)();
        GameObject** mark;
    };
    const Stake stakes[] = {{n::BET_250, "250", {-1.2f, 0.35f, 0}, &MenuManager::bet250Coins, &m.bet250Selected},
                            {n::BET_500, "500", {1.2f, 0.35f, 0}, &MenuManager::bet500Coins, &m.bet500Selected},
                            {n::BET_1000, "1000", {-1.2f, -0.75f, 0}, &MenuManager::bet1000Coins,
                             &m.bet1000Selected},
                            {n::BET_2500, "2500", {1.2f, -0.75f, 0}, &MenuManager::bet1500Coins,
                             &m.bet2500Selected}};
    for (const Stake& s : stakes) {
        // The tile is on HOME + 2 to leave HOME + 1 free for the mark drawn behind it.
        GameObject& tile = b.button(s.name, &bets, s.text, s.at, {2.1f, 0.9f}, HOME + 2, s.move, STAKE_TILE, INK,
                                    0.42f);
        // Moves the number up a little to make room for the COINS line. button() gives every tile
        // a CAPTION child, so the result is used without a check.
        tile.find(n::CAPTION)->setLocalPosition({0, 0.08f, 0});
        b.label("Coins", &tile, "COINS", {0, -0.27f, 0}, {2, 0.3f}, 0.17f, SOFT, HOME + 3);
        // The mark: a gold frame round the chosen tile.
        GameObject& mark = b.object(n::SELECTED_MARK, &tile, {}, {2.32f, 1.12f});
        // Although the mark is a child of the tile, its lower layer puts it behind. It is 0.22
        // larger in both directions, so a gold rim of 0.11 shows on each side.
        b.image(mark, "button", GOLD, HOME + 1);
        mark.setActive(false);
        *s.mark = &mark;
    }
    m.betPanel = &bets;
    bets.setActive(false);

    // The play button, the private-match choices and the player-count list
    // belong to the stake panel: leaving the screen hides them with it.
    m.playButton = &b.button(n::PLAY_BUTTON, &bets, "PLAY", {0, -2.0f, 0}, {3.4f, 0.82f}, HOME + 1,
                             &MenuManager::OnPlayGameClicked, GOLD, INK, 0.38f);
    // PLAY and the private-match buttons share the height -2.0 and would overlap, so both begin
    // hidden and should not be shown at the same time.
    m.playButton->setActive(false);

    GameObject& join = b.object(n::JOIN_PANEL, &bets, {}, {1, 1});
    m.createRoomButton = &b.button(n::CREATE_ROOM_BUTTON, &join, "CREATE ROOM", {-1.3f, -2.0f, 0}, {2.4f, 0.82f},
                                   HOME + 1, &MenuManager::OnCreateRoomClicked, GOLD, INK, 0.26f);
    b.button(n::JOIN_ROOM_BUTTON, &join, "JOIN ROOM", {1.3f, -2.0f, 0}, {2.4f, 0.82f}, HOME + 1,
             &MenuManager::OnJoinRoomClicked, PAPER, INK, 0.26f);
    b.label("JoinHint", &join, "Create a room and share its code,\nor join a friend's room by its code.",
            {0, -3.05f, 0}, {5.2f, 0.7f}, 0.21f, PAPER, HOME);
    m.joinPanel = &join;
    join.setActive(false);

    // The player-count list: one button showing the chosen entry; a tap takes the next.
    GameObject& list = b.object(n::PLAYER_COUNT_LIST, &bets, {0, -3.15f, 0}, {2.6f, 0.6f});
    b.image(list, "button", PAPER, HOME + 1);
    // The starting caption repeats the first option by hand; change the two together.
    Label& listCaption = b.label(n::CAPTION, &list, "3 Players", {}, {2.6f, 0.6f}, 0.26f, INK, HOME + 2);
    auto& dropDown = list.addComponent<MenuDropdown>();
    dropDown.caption = &listCaption;
    // The position in this list is the index handed to OnPlayerSelected, 0 for "3 Players" and 1
    // for "4 Players", so reordering the entries changes what a choice means.
    dropDown.options = {"3 Players", "4 Players"};
    MenuManager* menu = &m;
    dropDown.onValueChanged = [menu](int index) { menu->OnPlayerSelected(index); };
    MenuDropdown* dd = &dropDown;
    // The captured dropdown sits on the same object as the button, so the two live and die
    // together.
    list.addComponent<Button>().addListener([dd] { dd->next(); });
    list.setActive(false);
    m.dropDown = &dropDown;
}

// The box is centred at y 0.3 and is 3.6 high, so it spans -1.5 to 2.1. The contents are placed by
// screen height, and moving the box does not move them.
void buildRoomPanel(Builder& b, MenuManager& m) {
    GameObject& p = b.panel(n::ROOM_ID_PANEL, {4.9f, 3.6f}, {0, 0.3f, 0}, ROOM_LAYER, "ENTER ROOM CODE");
    GameObject& field = b.object(n::ROOM_NAME_FIELD, &p, {0, 0.65f, 0}, {2.8f, 0.8f});
    b.image(field, "button", PAPER, ROOM_LAYER + 2);
    auto& input = field.addComponent<InputField>();
    // Fixed text, while the limit below comes from ROOM_CODE_LENGTH; a new code length needs both
    // to agree.
    input.placeholder = "4 digits";
    input.digitsOnly = true;
    input.characterLimit = MenuManager::ROOM_CODE_LENGTH;
    Label& text = b.label(n::CAPTION, &field, "", {}, {2.8f, 0.8f}, 0.46f, INK, ROOM_LAYER + 3);
    auto& view = field.addComponent<InputFieldView>();
    view.field = &input;
    view.label = &text;
    view.textColor = INK;
    // Called once the field, label and colour are set, because the view depends on them.
    view.refresh();
    InputField* in = &input;
    // A tap just gives the field the focus; nothing in this builder takes it away again.
    field.addComponent<Button>().addListener([in] { in->focused = true; });
    m.roomNameField = &input;
    m.roomCodeMessage = &b.label(n::ROOM_CODE_MESSAGE, &p, "", {0, -0.1f, 0}, {4.6f, 0.4f}, 0.24f,
                                 {255, 120, 100, 255}, ROOM_LAYER + 2);
    // Messages are shown literally, without reading tags in them.
    m.roomCodeMessage->richText = false;
    b.button(n::JOIN_CONFIRM_BUTTON, &p, "JOIN", {-1.15f, -0.85f, 0}, {2.0f, 0.7f}, ROOM_LAYER + 2,
             &MenuManager::OnJoinUserEnteredRoom);
    b.button(n::CLOSE_BUTTON, &p, "CLOSE", {1.15f, -0.85f, 0}, {2.0f, 0.7f}, ROOM_LAYER + 2,
             &MenuManager::closeEnterJoinPanel, SOFT, PAPER);
    m.roomIdPanel = &p;
}

// The offer panels get starting texts here, and the manager's click handlers refresh some of them
// on opening. The panels opened by a finished or failed video are on the higher reward layer,
// because starting a video does not close the offer beneath.
void buildOffers(Builder& b, MenuManager& m) {
    GameObject& noCoins = b.panel(n::NO_COINS_PANEL, {4.9f, 3.2f}, {}, ALERT_LAYER, "NOT ENOUGH COINS");
    b.label("Text", &noCoins, "You do not have enough coins for this stake.", {0, 0.55f, 0}, {4.5f, 0.5f}, 0.24f,
            PAPER, ALERT_LAYER + 2);
    // Empty until showNoCoinsAlert writes the current coin amount.
    m.watchAdCoin = &b.label(n::WATCH_AD_COIN, &noCoins, "", {0, 0.0f, 0}, {4.5f, 0.5f}, 0.26f, GOLD,
                             ALERT_LAYER + 2);
    b.button(n::WATCH_VIDEO_BUTTON, &noCoins, "WATCH", {-1.15f, -0.9f, 0}, {2.0f, 0.7f}, ALERT_LAYER + 2,
             &MenuManager::WatchVideoClicked);
    b.button(n::CLOSE_BUTTON, &noCoins, "CLOSE", {1.15f, -0.9f, 0}, {2.0f, 0.7f}, ALERT_LAYER + 2,
             &MenuManager::closeNoCoinsAlert, SOFT, PAPER);
    m.noCoinsPanel = &noCoins;

    GameObject& watch = b.panel(n::WATCH_AD_PANEL, {4.9f, 3.2f}, {}, ALERT_LAYER, "FREE COINS");
    m.watchAddMessage = &b.label(n::WATCH_AD_MESSAGE, &watch, "Watch a video to get 500 coins.", {0, 0.5f, 0},
                                 {4.5f, 0.5f}, 0.26f, PAPER, ALERT_LAYER + 2);
    // A starting value, replaced by the board's REWARDED_AD_XP when the panel opens. It stays
    // visible if there is no board.
    m.watchApXp = &b.label(n::WATCH_AD_XP, &watch, "300 XP", {0, 0.0f, 0}, {4.5f, 0.45f}, 0.28f, GOLD,
                           ALERT_LAYER + 2);
    b.button(n::WATCH_VIDEO_BUTTON, &watch, "WATCH", {-1.15f, -0.9f, 0}, {2.0f, 0.7f}, ALERT_LAYER + 2,
             &MenuManager::WatchVideoClicked);
    b.button(n::CLOSE_BUTTON, &watch, "CLOSE", {1.15f, -0.9f, 0}, {2.0f, 0.7f}, ALERT_LAYER + 2,
             &MenuManager::watchAdCloseClicked, SOFT, PAPER);
    m.watchAdPanel = &watch;

    GameObject& invite = b.panel(n::INVITE_PANEL, {4.9f, 4.6f}, {}, ALERT_LAYER, "INVITE & SHARE");
    // The coin amounts in this panel, 2000 and 500, are plain text. Opening it refreshes just the
    // two XP labels, so a changed coin reward must be edited here as well.
    b.label("InviteText", &invite, "Invite friends: 2000 coins each", {0, 1.2f, 0}, {4.5f, 0.4f}, 0.24f, PAPER,
            ALERT_LAYER + 2);
    m.inviteXp = &b.label(n::INVITE_XP, &invite, "300 XP", {-1.2f, 0.62f, 0}, {1.6f, 0.4f}, 0.26f, GOLD,
                          ALERT_LAYER + 2);
    b.button(n::SEND_INVITE_BUTTON, &invite, "INVITE", {1.0f, 0.62f, 0}, {2.0f, 0.62f}, ALERT_LAYER + 2,
             &MenuManager::InviteFacebookFriends, {70, 110, 200, 255}, PAPER);
    b.label("ShareText", &invite, "Share the game: 500 coins", {0, -0.15f, 0}, {4.5f, 0.4f}, 0.24f, PAPER,
            ALERT_LAYER + 2);
    m.facebookXp = &b.label(n::FACEBOOK_XP, &invite, "300 XP", {-1.2f, -0.73f, 0}, {1.6f, 0.4f}, 0.26f, GOLD,
                            ALERT_LAYER + 2);
    b.button(n::SHARE_FACEBOOK_BUTTON, &invite, "SHARE", {1.0f, -0.73f, 0}, {2.0f, 0.62f}, ALERT_LAYER + 2,
             &MenuManager::ShareFacebook, {70, 110, 200, 255}, PAPER);
    b.button(n::CLOSE_BUTTON, &invite, "CLOSE", {0, -1.65f, 0}, {2.0f, 0.62f}, ALERT_LAYER + 2,
             &MenuManager::FacebookInviteCloseClicked, SOFT, PAPER);
    m.invitePanel = &invite;

    GameObject& reward = b.panel(n::AD_REWARDED_PANEL, {4.6f, 3.0f}, {}, REWARD_LAYER, "REWARD");
    // showCoinRewardPanel finds this label and the XP one by child name, not through a pointer, so
    // these names must match the ones it looks up.
    b.label(n::REWARD_MESSAGE, &reward, "", {0, 0.45f, 0}, {4.3f, 0.5f}, 0.27f, PAPER, REWARD_LAYER + 2);
    b.label(n::REWARD_XP, &reward, "", {0, -0.1f, 0}, {4.3f, 0.45f}, 0.28f, GOLD, REWARD_LAYER + 2);
    b.button(n::OK_BUTTON, &reward, "OK", {0, -0.9f, 0}, {2.0f, 0.66f}, REWARD_LAYER + 2,
             &MenuManager::rewardedDialogOkClicked);
    m.adRewardedPanel = &reward;

    GameObject& retry = b.panel(n::AD_REWARDED_RETRY_PANEL, {4.6f, 2.8f}, {}, REWARD_LAYER, "NO VIDEO");
    b.label("Text", &retry, n::RETRY_TEXT, {0, 0.2f, 0}, {4.3f, 0.8f}, 0.25f, PAPER, REWARD_LAYER + 2);
    b.button(n::RETRY_BUTTON, &retry, "RETRY", {0, -0.8f, 0}, {2.0f, 0.66f}, REWARD_LAYER + 2,
             &MenuManager::rewardedDialogRetryClicked);
    m.adRewardedRetryPanel = &retry;
}

// Builds the settings window; the two switches are kept by the manager as images, so it can change
// their look.
void buildSettings(Builder& b, MenuManager& m) {
    GameObject& s = b.panel(n::SETTINGS_PANEL, {5.1f, 7.4f}, {0, -0.2f, 0}, SETTINGS_LAYER, "SETTINGS");
    const int L = SETTINGS_LAYER + 2;
    // Makes a caption and a tappable switch at height y, and returns the switch's image. The outer
    // lambda may capture by reference because it is used only inside this function; the listener
    // outlives it and so copies the manager pointer and the handler.
    auto toggleRow = [&](const char* name, const char* caption, float y, void (MenuManager::*handler)()) {
        b.label("RowCaption", &s, caption, {-0.55f, y, 0}, {2.6f, 0.5f}, 0.3f, PAPER, L, TextAnchor::Left);
        GameObject& t = b.object(name, &s, {1.6f, y, 0}, {1.2f, 0.56f});
        // Both switches start with the enabledAudio sprite. The stored settings are not read here,
        // so the real state has to be applied through the returned pointers.
        Image& img = b.image(t, m.enabledAudio, Color::white(), L);
        MenuManager* menu = &m;
        t.addComponent<Button>().addListener([menu, handler] { (menu->*handler)(); });
        return &img;
    };
    m.audioToggle = toggleRow(n::AUDIO_TOGGLE, "SOUND", 2.2f, &MenuManager::ToggleAudio);
    m.vibrationToggle = toggleRow(n::VIBRATION_TOGGLE, "VIBRATION", 1.4f, &MenuManager::ToggleVibration);
    b.button(n::FACEBOOK_BUTTON, &s, "FACEBOOK LOG IN", {0, 0.5f, 0}, {4.2f, 0.66f}, L,
             &MenuManager::FacebookButtonClick, {70, 110, 200, 255}, PAPER, 0.27f);
    b.button(n::RATE_BUTTON, &s, "RATE US", {-1.1f, -0.4f, 0}, {2.0f, 0.62f}, L, &MenuManager::RateUs, PAPER, INK,
             0.26f);
    b.button(n::SHARE_APP_BUTTON, &s, "SHARE", {1.1f, -0.4f, 0}, {2.0f, 0.62f}, L, &MenuManager::ShareApp, PAPER,
             INK, 0.26f);
    b.button(n::LIKE_BUTTON, &s, "LIKE US", {-1.1f, -1.2f, 0}, {2.0f, 0.62f}, L, &MenuManager::LikeUs, PAPER, INK,
             0.26f);
    b.button(n::FOLLOW_BUTTON, &s, "FOLLOW US", {1.1f, -1.2f, 0}, {2.0f, 0.62f}, L, &MenuManager::FollowUs, PAPER,
             INK, 0.26f);
    b.button(n::CLOSE_BUTTON, &s, "CLOSE", {0, -2.9f, 0}, {2.2f, 0.66f}, L, &MenuManager::CloseSettings, SOFT,
             PAPER);
    m.settingsPanel = &s;
}

void buildPrompts(Builder& b, MenuManager& m, RateUsHelper& rate) {
    GameObject& r = b.panel(n::RATE_US_PANEL, {4.9f, 3.2f}, {}, RATE_LAYER, "ENJOYING TABLARO?");
    b.label("Text", &r, "Give us a few stars on the store!", {0, 0.35f, 0}, {4.5f, 0.5f}, 0.25f, PAPER,
            RATE_LAYER + 2);
    b.button(n::RATE_BUTTON, &r, "RATE", {-1.15f, -0.8f, 0}, {2.0f, 0.7f}, RATE_LAYER + 2,
             &MenuManager::RateUsClicked);
    b.button(n::RATE_LATER_BUTTON, &r, "LATER", {1.15f, -0.8f, 0}, {2.0f, 0.7f}, RATE_LAYER + 2,
             &MenuManager::RateUsLaterClicked, SOFT, PAPER);
    m.rateUsPanel = &r;
    // The helper and the manager hold the same panel, so either can show or hide it.
    rate.rateUsPanel = &r;

    GameObject& q = b.panel(n::QUIT_PANEL, {4.9f, 3.0f}, {}, QUIT_LAYER, "QUIT GAME?");
    b.label("Text", &q, "Do you want to leave Tablaro?", {0, 0.3f, 0}, {4.5f, 0.5f}, 0.26f, PAPER, QUIT_LAYER + 2);
    b.button(n::QUIT_BUTTON, &q, "QUIT", {-1.15f, -0.75f, 0}, {2.0f, 0.7f}, QUIT_LAYER + 2, &MenuManager::QuitGame,
             {220, 70, 60, 255}, PAPER);
    b.button(n::CANCEL_QUIT_BUTTON, &q, "STAY", {1.15f, -0.75f, 0}, {2.0f, 0.7f}, QUIT_LAYER + 2,
             &MenuManager::CancelQuit, GOLD, INK);
    m.quitPanel = &q;

    GameObject& u = b.panel(n::FORCE_UPDATE_PANEL, {4.9f, 3.0f}, {}, UPDATE_LAYER, "NEW VERSION");
    b.label("Text", &u, "A new version of Tablaro is out.\nPlease update to keep playing.", {0, 0.3f, 0},
            {4.5f, 0.8f}, 0.24f, PAPER, UPDATE_LAYER + 2);
    // The sole button on this panel. There is no CLOSE, so once shown it cannot be dismissed from
    // its own buttons.
    b.button(n::UPDATE_BUTTON, &u, "UPDATE", {0, -0.8f, 0}, {2.2f, 0.7f}, UPDATE_LAYER + 2, &MenuManager::UpdateApp);
    m.forceUpdatePanel = &u;
}

// Does not use panel(): the shade and the box are separate top-level objects with their own
// manager pointers. CanShowLevelUp and CollectLevelUpCoins must therefore switch both.
void buildLevelUp(Builder& b, MenuManager& m) {
    GameObject& bg = b.object(n::LEVEL_UP_BACKGROUND, nullptr, {}, {SCREEN_WIDTH + 0.4f, SCREEN_HEIGHT + 0.4f});
    b.image(bg, "", SHADE_COLOR, LEVEL_UP_LAYER);
    bg.setActive(false);
    m.levelUpBackground = &bg;
    GameObject& p = b.object(n::LEVEL_UP_PANEL, nullptr, {}, {4.6f, 4.0f});
    b.image(p, "panel", DARK_PANEL, LEVEL_UP_LAYER + 1);
    b.label("Title", &p, "LEVEL UP!", {0, 1.45f, 0}, {4.3f, 0.6f}, 0.46f, GOLD, LEVEL_UP_LAYER + 2);
    // Empty until CanShowLevelUp writes the stored level.
    m.levelNumber = &b.label(n::LEVEL_UP_NUMBER, &p, "", {0, 0.45f, 0}, {2, 1.0f}, 0.9f, PAPER, LEVEL_UP_LAYER + 2);
    // Uses the same constant that CollectLevelUpCoins credits, so the promised and the paid
    // amounts agree.
    b.label("Reward", &p, "+" + std::to_string(LEVEL_UP_COINS) + " coins", {0, -0.45f, 0}, {4.3f, 0.45f}, 0.3f,
            GOLD, LEVEL_UP_LAYER + 2);
    b.button(n::COLLECT_BUTTON, &p, "COLLECT", {0, -1.3f, 0}, {2.4f, 0.7f}, LEVEL_UP_LAYER + 2,
             &MenuManager::CollectLevelUpCoins);
    p.setActive(false);
    m.levelUpPanel = &p;
    // A top-level object and not a child of the panel, since CanShowLevelUp starts the effect
    // before it activates the panel.
    GameObject& sparks = b.object(n::LEVEL_UP_PARTICLE, nullptr, {0, 1.5f, 0}, {3, 1});
    auto& particle = sparks.addComponent<ParticleEffect>();
    particle.color = GOLD;
    particle.duration = 1.5f;
    m.levelUpAnim = &particle;
}

// Raises every drawn piece under an object by `offset` layers (the board's
// panel is built on the home layers).
void raise(GameObject& o, int offset) {
    // Adding an offset, rather than setting one layer, keeps the pieces in their order among
    // themselves: with an offset of 22, layers 0 and 1 become 22 and 23. Calling it twice on the
    // same object would raise it twice, and pieces created later are not affected.
    for (auto* i : o.getComponentsInChildren<Image>(true)) i->sortingOrder += offset;
    for (auto* l : o.getComponentsInChildren<Label>(true)) l->sortingOrder += offset;
}

// Places the board's own panel inside a menu window and adapts it. With a null board the window
// still opens, with its title and its CLEAR and CLOSE buttons but no list.
void buildLeaderboard(Builder& b, MenuManager& m, LeaderBoardManager* board) {
    GameObject& w = b.panel(n::LEADERBOARD_WINDOW, {5.3f, 9.2f}, {0, -0.25f, 0}, BOARD_LAYER, "LEADERBOARDS");
    if (board) {
        LeaderboardPanel panel = buildLeaderboardPanel(b.ctx_, &w, *board);
        panel.root->setLocalPosition({0, -0.5f, 0});
        panel.root->setActive(true);
        // The alpha of 0 makes the root's image invisible. The image is used without a check, so
        // the board's panel must keep one on its root.
        panel.root->getComponent<Image>()->color = {0, 0, 0, 0};  // the window's box is its background
        // The window's box is on BOARD_LAYER + 1, so a board piece from layer 0 lands on 22,
        // directly above it. Left on the home layers, the board would be hidden behind the window.
        raise(*panel.root, BOARD_LAYER + 2);
        for (Button* tab : {panel.allTime, panel.today, panel.weekly}) {
            tab->gameObject().getComponent<Image>()->color = SOFT;
            // Font sizes inside the board's panel are numbers such as 46 and 44, not the fractions
            // passed to label() elsewhere; do not copy one kind to the other.
            if (auto* caption = tab->gameObject().getComponentInChildren<Label>()) caption->fontSize = 46;
        }
        if (GameObject* prompt = panel.root->find(leaderboardnames::LOGIN_PROMPT))
            if (auto* text = prompt->getComponentInChildren<Label>(true)) text->fontSize = 44;
        // Rows show between the list's top and the window's buttons, and scroll by dragging.
        auto& scroll = w.addComponent<LeaderboardScroll>();
        scroll.container = board->parentContainer;
        // Read after the root has been moved down by 0.5. Taken earlier, the top edge would be 0.5
        // too high and rows would show over the tabs' side of the window.
        scroll.top = board->parentContainer->position().y + 0.05f;
        // The CLEAR and CLOSE buttons are centred at -4.3 and 0.6 high, so they begin at -4.0;
        // this leaves a gap of 0.15 above them.
        scroll.bottom = -3.85f;
        // The window is 5.3 wide, so its sides are at 2.65 either way and the scrolling area ends
        // just inside them.
        scroll.left = -2.6f;
        scroll.right = 2.6f;
        // The tabs go through the menu's handlers.
        MenuManager* menu = &m;
        // Existing listeners are removed first; otherwise a tap would run them as well as the
        // menu's handler. The same holds for the other two tabs.
        panel.allTime->removeAllListeners();
        panel.allTime->addListener([menu] { menu->OnClickAllTimeLeaderBoard(); });
        panel.today->removeAllListeners();
        panel.today->addListener([menu] { menu->OnClickTodaysLeaderBoard(); });
        panel.weekly->removeAllListeners();
        panel.weekly->addListener([menu] { menu->OnClickWeeksLeaderBoard(); });
    }
    b.button(n::CLEAR_BUTTON, &w, "CLEAR", {-1.2f, -4.3f, 0}, {2.0f, 0.6f}, BOARD_LAYER + 4,
             &MenuManager::ClearLeadeboard, SOFT, PAPER, 0.26f);
    b.button(n::CLOSE_BUTTON, &w, "CLOSE", {1.2f, -4.3f, 0}, {2.0f, 0.6f}, BOARD_LAYER + 4,
             &MenuManager::HideLeaderBoard, GOLD, INK, 0.26f);
    m.leaderBoardPanel = &w;
}

}  // namespace

// Builds the scene and returns its manager, which belongs to the context. The controllers come
// first because the header and the leaderboard window need their board, and the manager must exist
// before any button can point to it.
MenuManager& buildMenuScene(Context& ctx) {
    const PersistentControllers persistent = addPersistentControllers(ctx);
    ctx.camera().object = nullptr;
    ctx.camera().position = {0, 0, -10};
    // The orthographic size is half the visible height, 10 / 2 = 5.
    ctx.camera().orthographicSize = SCREEN_HEIGHT / 2;

    GameObject& canvas = ctx.createObject(n::CANVAS);
    canvas.addComponent<Animator>();
    canvas.addComponent<KPModel::KPCanvas>();
    GameObject& screen = ctx.createObject(n::SCREEN_ANIMATOR);

    MenuManager& menu = ctx.createObject(n::MENU_MANAGER).addComponent<MenuManager>();
    menu.anim = &screen.addComponent<Animator>();
    // No store version is known to this build: the update panel stays hidden.
    menu.MarketAndroidVersion = 0;
    RateUsHelper& rate = ctx.createObject(n::RATE_US_HELPER).addComponent<RateUsHelper>();

    // The builder is a local: it is needed only while the build functions run, and the manager's
    // fields are filled by the time this function returns.
    Builder b(ctx, menu);
    buildHome(b, menu, persistent.sceneLeaderBoard);
    buildModeScreens(b, menu);
    buildRoomPanel(b, menu);
    buildOffers(b, menu);
    buildSettings(b, menu);
    buildLeaderboard(b, menu, persistent.sceneLeaderBoard);
    buildPrompts(b, menu, rate);
    buildLevelUp(b, menu);
    return menu;
}

// Registering builds nothing yet. The lambda runs the builder when the scene is loaded by its
// name, and drops the returned manager because the context keeps it.
void registerMenuScene(Context& context) {
    context.scenes().registerScene(menunames::SCENE, [](Context& c) { buildMenuScene(c); });
}

}  // namespace tablaro
