#include "core/multiplayer_scene.h"

#include <algorithm>

#include "core/multiplayer_names.h"
#include "core/results_scene.h"
#include "core/photon_manager.h"
#include "game/persistent_controllers.h"
#include "platform/engine/context.h"
#include "profile/leader_board_manager.h"
#include "profile/pref_keys.h"
#include "table/chat_text.h"
#include "table/seat_badges.h"

namespace tablaro {

namespace {
namespace n = multiplayer;

// Drawing layers: cards lie below the seats, the seats below the table's
// texts and buttons, those below the dialogs. Cards laid on the discard pile
// count up from 1, so the layers start well above any pile.
constexpr int SEAT_LAYER = 300;
constexpr int HUD_LAYER = 400;
constexpr int BACKDROP_LAYER = 250;  // the end of the match dims the table under the seats
constexpr int DIALOG_LAYER = 500;

// The built-in avatar pictures: the bots' identities show avatars[avatarId + 1], up to 10.
constexpr int AVATAR_SPRITES = 11;
// The local seat's caption when no name is stored yet.
constexpr const char* LOCAL_SEAT_NAME = "You";

// Scales of the card holders: the hand, and the face-down arcs of the other seats.
constexpr float HAND_SCALE = 0.9f;
constexpr float SEAT_CARD_SCALE = 0.75f;

// The table's half size in world units (10 high at 9:16) and a chat bubble's size.
constexpr float TABLE_HALF_WIDTH = 5.625f / 2, TABLE_HALF_HEIGHT = 5.0f;
constexpr Vec2 BUBBLE_SIZE{1.3f, 0.42f};

const Color GOLD{250, 196, 40, 255};
const Color INK{30, 30, 34, 255};
const Color PAPER{246, 244, 236, 255};
const Color DARK_PANEL{22, 40, 34, 235};

GameObject& place(GameObject& o, Vec3 local, Vec2 size) {
    o.setLocalPosition(local);
    o.setRectSize(size);
    return o;
}

GameObject& panel(Context& ctx, const char* name, GameObject* parent = nullptr, bool shown = false,
                  Vec3 at = {}, Vec2 size = {1, 1}, Color color = DARK_PANEL, int layer = DIALOG_LAYER) {
    GameObject& o = place(ctx.createObject(name, parent), at, size);
    auto& image = o.addComponent<Image>();
    image.sprite = "panel";
    image.color = color;
    image.sortingOrder = layer;
    o.setActive(shown);
    return o;
}

Label& label(Context& ctx, const char* name, GameObject* parent = nullptr, const std::string& text = "",
             Vec3 at = {}, Vec2 size = {1, 1}, float fontSize = 0.4f, Color color = PAPER, int layer = HUD_LAYER) {
    GameObject& o = place(ctx.createObject(name, parent), at, size);
    auto& l = o.addComponent<Label>();
    l.text = text;
    l.fontSize = fontSize;
    l.color = color;
    l.sortingOrder = layer;
    return l;
}

// A button with a caption (the caption is the scene's text).
Button& button(Context& ctx, const char* name, GameObject* parent, std::function<void()> fn, bool shown = true,
               Vec3 at = {}, Vec2 size = {1.6f, 0.6f}, const std::string& caption = "", Color color = GOLD,
               int layer = DIALOG_LAYER + 1) {
    GameObject& o = place(ctx.createObject(name, parent), at, size);
    auto& image = o.addComponent<Image>();
    image.sprite = "button";
    image.color = color;
    image.sortingOrder = layer;
    auto& b = o.addComponent<Button>();
    if (fn) b.addListener(std::move(fn));
    if (!caption.empty()) {
        Label& l = label(ctx, "Caption", &o, caption, {}, size, std::min(0.32f, size.y * 0.5f), INK, layer + 1);
        l.richText = false;
    }
    o.setActive(shown);
    return b;
}

GameObject& cardTemplate(Context& ctx, const std::string& name, GameObject* parent, const Card& card,
                         int32_t id, const std::string& sprite) {
    GameObject& o = ctx.createObject(name, parent);
    o.setTag(n::TAG_CARD);
    auto& r = o.addComponent<VornCardView>();
    r.card = card;
    r.cardId = id;
    o.addComponent<Image>().sprite = sprite;
    o.addComponent<BoxCollider2D>().size = {0.9f, 1.3f};
    return o;
}

// Where a seat's parts lie. The root is the seat's picture; its face-down
// cards (or, for the bottom seat, the hand) lie at `cards` from it, its name
// below the picture.
struct SeatPlace {
    Vec3 root;
    Vec3 cards;  // local
    // The side seats' arcs grow towards the picture with long hands: their
    // names sit above the picture and their chat bubbles inwards.
    bool side = false;
};

GamePlayerView seatView(Context& ctx, int index, const SeatPlace& where) {
    GamePlayerView v;
    GameObject& root = ctx.createObject(std::string(n::SEAT_VIEW_PREFIX) + std::to_string(index));
    root.setPosition(where.root);
    v.view = &root;
    v.name = &label(ctx, "Name", &root, "", {0, where.side ? 0.58f : -0.58f, 0}, {1.0f, 0.3f}, 0.24f, PAPER,
                    SEAT_LAYER + 3);
    v.name->richText = false;
    GameObject& loader = place(ctx.createObject("Loader", &root), {}, {0.98f, 0.98f});
    v.loader = &loader.addComponent<Image>();
    v.loader->sprite = "loader";
    v.loader->color = GOLD;
    v.loader->sortingOrder = SEAT_LAYER + 1;
    auto& pic = place(ctx.createObject("Pic", &root), {}, {0.8f, 0.8f});
    v.pic = &pic.addComponent<Image>();
    v.pic->sortingOrder = SEAT_LAYER + 2;
    pic.setActive(false);
    v.playerLocation = &place(ctx.createObject("PlayerLocation", &root), where.cards, {});
    v.playeriPadLocation = &place(ctx.createObject("PlayeriPadLocation", &root), where.cards, {});
    v.playerCardLocation = &ctx.createObject("PlayerCardLocation", &root);
    v.disconnectUI = &panel(ctx, "DisconnectUI", &root, false, {0, 0, 0}, {0.8f, 0.8f}, {0, 0, 0, 170}, SEAT_LAYER + 4);
    // The chat bubble shows while its tween runs, above the picture.
    Vec3 bubble = where.side ? Vec3{where.root.x < 0 ? 1.15f : -1.15f, 0.1f, 0} : Vec3{0, 0.72f, 0};
    // Inside the screen: the top seat's bubble goes beside its picture, a corner seat's moves in.
    if (!where.side && where.root.y + bubble.y + BUBBLE_SIZE.y / 2 > TABLE_HALF_HEIGHT) bubble = {1.15f, 0, 0};
    const float reach = TABLE_HALF_WIDTH - BUBBLE_SIZE.x / 2 - 0.03f;
    bubble.x = std::clamp(where.root.x + bubble.x, -reach, reach) - where.root.x;
    v.chatMessageUI = &panel(ctx, "ChatMessageUI", &root, false, bubble, BUBBLE_SIZE, PAPER, HUD_LAYER + 10);
    v.chatMessageUI->addComponent<Animator>().hideWhenIdle = true;
    // Tapping a bubble opens the mute dialog of its seat.
    GameObject* bubbleObject = v.chatMessageUI;
    v.chatMessageUI->addComponent<Button>().addListener([&ctx, bubbleObject] {
        if (auto* pm = ctx.instance<PhotonManager>()) pm->OnShowMutePanel(bubbleObject);
    });
    label(ctx, "ChatText", v.chatMessageUI, "", {}, {1.3f, 0.42f}, 0.24f, INK, HUD_LAYER + 11).richText = false;
    v.medalUI = &panel(ctx, "MedalUI", &root, false, {0.32f, 0.32f, 0}, {0.3f, 0.3f}, GOLD, SEAT_LAYER + 4);
    v.cardHolderUI = &ctx.createObject("CardHolderUI", &root);
    v.profileAnim = &ctx.createObject("ProfileAnim", &root).addComponent<Animator>();
    v.profileAnim->setBool("searching", true);
    // The other seats' face-down cards are drawn smaller than the hand's.
    v.container = &place(ctx.createObject("Container", &root), where.cards, {});
    v.container->setLocalScale({SEAT_CARD_SCALE, SEAT_CARD_SCALE, 1});
    // The turn highlight: a ring of light round the picture.
    v.highlighter = &panel(ctx, "Highlighter", &root, false, {}, {1.12f, 1.12f}, {255, 236, 140, 200}, SEAT_LAYER);
    v.highlighter->getComponent<Image>()->sprite = "circle";
    GameObject& skip = place(ctx.createObject("SkipAnim", &root), {}, {0.9f, 0.9f});
    v.anim = &skip.addComponent<Animator>();
    v.anim->hideWhenIdle = true;
    auto& cross = skip.addComponent<Image>();
    cross.sprite = "circle";
    cross.color = {220, 40, 40, 200};
    cross.sortingOrder = SEAT_LAYER + 5;
    return v;
}

// The table's menu and its quit dialog, the lost-connection dialog, the chat
// panel and the mute dialog.
void buildTableMenus(Context& ctx, PhotonManager& pm, GameObject& topRight) {
    // The menu button sits in the bottom corner, clear of the seats and the hand.
    button(ctx, n::MENU_BUTTON, nullptr, [&pm] { pm.OnMenuClick(); }, true, {-2.3f, -4.62f, 0}, {0.9f, 0.45f},
           "MENU", GOLD, HUD_LAYER);

    GameObject& menu = panel(ctx, n::QUIT_MENU_PANEL, nullptr, false, {-1.35f, -3.6f, 0}, {2.6f, 1.7f});
    pm.quitMenuPanel = &menu;
    // A touch anywhere else closes the menu.
    Button& outside = button(ctx, n::QUIT_MENU_OUTSIDE, &menu, [&pm] { pm.OnMenuOutsideClick(); }, true,
                             {1.35f, 3.6f, 0}, {5.625f, 10.0f}, "", {0, 0, 0, 1}, DIALOG_LAYER - 1);
    outside.gameObject().getComponent<Image>()->sprite = "";
    Button& quit = button(ctx, n::QUIT_MENU_QUIT, &menu, [&pm] { pm.OnMenuQuitClick(); }, true, {0, 0.38f, 0},
                          {2.2f, 0.55f}, "Quit");
    pm.quitMenuText = quit.gameObject().find("Caption")->getComponent<Label>();
    button(ctx, n::QUIT_MENU_CANCEL, &menu, [&pm] { pm.OnMenuCancelClick(); }, true, {0, -0.38f, 0},
           {2.2f, 0.55f}, "Cancel", PAPER);

    GameObject& quitDialog = panel(ctx, n::QUIT_PANEL, nullptr, false, {0, 0.2f, 0}, {4.8f, 2.6f});
    pm.quitPanel = &quitDialog;
    pm.quitMessage = &label(ctx, n::QUIT_MESSAGE, &quitDialog, "Do you want to leave?", {0, 0.8f, 0},
                            {4.6f, 0.5f}, 0.3f, PAPER, DIALOG_LAYER + 1);
    pm.quitSubMessage = &label(ctx, n::QUIT_SUB_MESSAGE, &quitDialog, "You will leave the table", {0, 0.2f, 0},
                               {4.4f, 0.45f}, 0.26f, GOLD, DIALOG_LAYER + 1);
    Button& ok = button(ctx, n::QUIT_OK, &quitDialog, [&pm] { pm.QuitOkClicked(); }, true, {-1.1f, -0.7f, 0},
                        {1.9f, 0.6f}, "Quit");
    pm.quitButton = ok.gameObject().find("Caption")->getComponent<Label>();
    button(ctx, n::QUIT_CANCEL, &quitDialog, [&pm] { pm.QuitCancelClicked(); }, true, {1.1f, -0.7f, 0},
           {1.9f, 0.6f}, "Cancel", PAPER);

    GameObject& offline = panel(ctx, n::NO_INTERNET_PANEL, nullptr, false, {0, 0.2f, 0}, {4.8f, 2.6f},
                                DARK_PANEL, DIALOG_LAYER + 20);
    pm.noInternetPanel = &offline;
    label(ctx, "Message", &offline, "No internet connection", {0, 0.7f, 0}, {4.4f, 0.5f}, 0.34f, PAPER,
          DIALOG_LAYER + 21);
    label(ctx, "Detail", &offline, "The match cannot go on without it", {0, 0.2f, 0}, {4.4f, 0.45f}, 0.24f, GOLD,
          DIALOG_LAYER + 21);
    button(ctx, n::NO_INTERNET_OK, &offline, [&pm] { pm.NoInternetOkClicked(); }, true, {-1.1f, -0.7f, 0},
           {1.9f, 0.6f}, "OK", GOLD, DIALOG_LAYER + 22);
    button(ctx, n::NO_INTERNET_OFFLINE, &offline, [&pm] { pm.NoInternetOfflineClicked(); }, true,
           {1.1f, -0.7f, 0}, {1.9f, 0.6f}, "PLAY OFFLINE", PAPER, DIALOG_LAYER + 22);

    pm.chatCloseButton = &button(ctx, n::CHAT_CLOSE_BUTTON, &topRight, [&pm] { pm.CloseChatWindow(); }, false,
                                 {0.55f, 0.25f, 0}, {0.8f, 0.5f}, "CLOSE", PAPER, HUD_LAYER)
                              .gameObject();
    GameObject& chat = panel(ctx, n::CHAT_MESSAGE_PANEL, nullptr, false, {0, 1.75f, 0}, {5.0f, 3.1f});
    pm.chatMessagePanel = &chat;
    const auto& messages = readyMadeChatMessages();
    for (size_t i = 0; i < messages.size(); ++i) {
        const float x = i % 2 == 0 ? -1.2f : 1.2f;
        const float y = 1.15f - 0.55f * static_cast<float>(i / 2);
        const std::string name = std::string(n::CHAT_MESSAGE_PREFIX) + std::to_string(i);
        Button& b = button(ctx, name.c_str(), &chat, nullptr, true, {x, y, 0}, {2.25f, 0.46f}, messages[i], PAPER);
        Label* caption = b.gameObject().find("Caption")->getComponent<Label>();
        b.removeAllListeners();
        b.addListener([&pm, caption] { pm.sendChatMessage(caption); });
    }
    GameObject& box = panel(ctx, n::MESSAGE_BOX, &chat, true, {-0.5f, -1.15f, 0}, {3.8f, 0.5f}, PAPER,
                            DIALOG_LAYER + 1);
    auto& field = box.addComponent<InputField>();
    field.characterLimit = static_cast<int>(CHAT_MESSAGE_LIMIT);
    field.placeholder = "Type a message";
    pm.messageBoxText = &label(ctx, "Text", &box, field.placeholder, {}, {3.6f, 0.45f}, 0.24f, INK, DIALOG_LAYER + 2);
    pm.messageBoxText->richText = false;
    pm.messageBox = &field;
    // A tap on the field gives it the keyboard.
    box.addComponent<Button>().addListener([&field] { field.focused = true; });
    pm.sendMessageButton = &button(ctx, n::SEND_MESSAGE_BUTTON, &chat, [&pm] { pm.sendChatMessage(); }, true,
                                   {1.95f, -1.15f, 0}, {0.9f, 0.5f}, "SEND")
                                .gameObject();

    GameObject& mute = panel(ctx, n::MUTE_PANEL, nullptr, false, {0, 0.2f, 0}, {4.6f, 2.6f});
    pm.mutePanel = &mute;
    pm.muteDetail = &label(ctx, n::MUTE_DETAIL, &mute, "", {0, 0.45f, 0}, {4.2f, 1.2f}, 0.3f, PAPER,
                           DIALOG_LAYER + 1);
    Button& toggle = button(ctx, n::MUTE_BUTTON, &mute, [&pm] { pm.MutePlayer(); }, true, {-1.0f, -0.75f, 0},
                            {1.8f, 0.6f}, "MUTE");
    pm.muteButton = toggle.gameObject().find("Caption")->getComponent<Label>();
    button(ctx, n::MUTE_CLOSE, &mute, [&pm] { pm.CloseMutePanel(); }, true, {1.0f, -0.75f, 0}, {1.8f, 0.6f},
           "CLOSE", PAPER);
}

// The result views lie where a portrait screen shows them: the podium over
// the dimmed table, the coins and the offers in a panel below it.
void layOutResults(Context& ctx, PhotonManager& pm) {
    if (pm.gameOverPanel) {
        place(*pm.gameOverPanel, {0, 0, 0}, {5.625f, 10.0f});
        auto& dim = pm.gameOverPanel->addComponent<Image>();
        dim.sprite = "";
        dim.color = {8, 20, 16, 240};
        dim.sortingOrder = BACKDROP_LAYER;
    }
    if (GameObject* panelObject = pm.vornGameOverPanel) {
        place(*panelObject, {0, -2.45f, 0}, {5.0f, 3.9f});
        auto& image = panelObject->addComponent<Image>();
        image.sprite = "panel";
        image.color = DARK_PANEL;
        image.sortingOrder = DIALOG_LAYER;
        label(ctx, "CoinsCaption", panelObject, "COINS", {-1.2f, 1.25f, 0}, {2, 0.4f}, 0.3f, GOLD, DIALOG_LAYER + 1);
        label(ctx, "XpCaption", panelObject, "XP", {1.2f, 1.25f, 0}, {2, 0.4f}, 0.3f, GOLD, DIALOG_LAYER + 1);
        if (GameObject* title = panelObject->find(n::RESULT_PLACE))
            if (auto* l = title->getComponent<Label>()) {
                place(*title, {0, 1.65f, 0}, {4.6f, 0.5f});
                l->fontSize = 0.4f;
                l->color = PAPER;
                l->sortingOrder = DIALOG_LAYER + 1;
            }
    }
    // The podium markers lie in the panel; they are placed once the panel is.
    const Vec3 podium[4] = {{0, 2.9f, 0}, {-1.7f, 2.2f, 0}, {1.7f, 1.6f, 0}, {0, 0.7f, 0}};
    const Color medals[4] = {GOLD, {200, 204, 212, 255}, {205, 127, 50, 255}, {120, 120, 126, 255}};
    GameObject* markers[4] = {pm.firstPlayerPosition, pm.secondPlayerPosition, pm.thirdPlayerPosition,
                              pm.fourthPlayerPosition};
    for (int i = 0; i < 4; ++i) {
        if (markers[i]) markers[i]->setPosition(podium[i]);
        if (i < static_cast<int>(pm.VorngameOverRanks.size())) {
            // A medal under each podium place.
            GameObject& rank = *pm.VorngameOverRanks[static_cast<size_t>(i)];
            rank.setPosition(podium[i] + Vec3{0, -0.9f, 0});
            rank.setRectSize({1.3f, 0.16f});
            auto& bar = rank.addComponent<Image>();
            bar.sprite = "panel";
            bar.color = medals[i];
            bar.sortingOrder = BACKDROP_LAYER + 1;
        }
    }
    auto setLabel = [](Label* l, Vec3 at, Vec2 size, float fontSize, Color c) {
        if (!l) return;
        place(l->gameObject(), at, size);
        l->fontSize = fontSize;
        l->color = c;
        l->sortingOrder = DIALOG_LAYER + 1;
    };
    setLabel(pm.vornCoins, {-1.2f, 0.7f, 0}, {2, 0.6f}, 0.55f, PAPER);
    setLabel(pm.vornXps, {1.2f, 0.7f, 0}, {2, 0.6f}, 0.55f, PAPER);
    auto styleButton = [&ctx](GameObject* o, Vec3 at, Vec2 size, const std::string& caption) {
        if (!o) return;
        place(*o, at, size);
        auto* image = o->getComponent<Image>() ? o->getComponent<Image>() : &o->addComponent<Image>();
        image->sprite = "button";
        image->color = GOLD;
        image->sortingOrder = DIALOG_LAYER + 2;
        label(ctx, "Caption", o, caption, {}, size, 0.28f, INK, DIALOG_LAYER + 3).richText = false;
    };
    if (pm.doubleCoinsUI) place(*pm.doubleCoinsUI, {0, -0.2f, 0}, {});
    if (pm.doubleCoinsUI)
        styleButton(pm.doubleCoinsUI->find(n::DOUBLE_COINS_BUTTON), {}, {3.4f, 0.62f}, "DOUBLE COINS");
    if (pm.rewardedVideoUI) {
        place(*pm.rewardedVideoUI, {0, -0.2f, 0}, {});
        setLabel(pm.watchAddMessage, {0, 0.45f, 0}, {4.6f, 0.4f}, 0.24f, PAPER);
        setLabel(pm.watchApXp, {1.9f, 0, 0}, {1, 0.4f}, 0.24f, GOLD);
        styleButton(pm.rewardedVideoUI->find(n::REWARDED_VIDEO_BUTTON), {-0.3f, 0, 0}, {3.0f, 0.62f}, "WATCH");
    }
    if (pm.vornGameOverPanel) {
        styleButton(pm.vornGameOverPanel->find(n::SHARE_SCORE_BUTTON), {-1.2f, -1.1f, 0}, {2.2f, 0.62f}, "SHARE");
        styleButton(pm.vornGameOverPanel->find(n::RESULT_HOME_BUTTON), {1.2f, -1.1f, 0}, {2.2f, 0.62f}, "HOME");
    }
    for (GameObject* dialog : {pm.adRewardedPanel, pm.adRewardedRetryPanel}) {
        if (!dialog) continue;
        place(*dialog, {0, 0, 0}, {4.8f, 2.6f});
        auto& image = dialog->addComponent<Image>();
        image.sprite = "panel";
        image.color = DARK_PANEL;
        image.sortingOrder = DIALOG_LAYER + 10;
    }
    if (pm.adRewardedPanel) {
        if (GameObject* m = pm.adRewardedPanel->find(n::REWARD_MESSAGE))
            if (auto* l = m->getComponent<Label>()) setLabel(l, {0, 0.4f, 0}, {4.4f, 0.5f}, 0.3f, PAPER), l->sortingOrder = DIALOG_LAYER + 11;
        if (GameObject* x = pm.adRewardedPanel->find(n::REWARD_XP))
            if (auto* l = x->getComponent<Label>()) setLabel(l, {0, -0.1f, 0}, {4.4f, 0.5f}, 0.3f, GOLD), l->sortingOrder = DIALOG_LAYER + 11;
        if (GameObject* ok = pm.adRewardedPanel->find(n::AD_REWARDED_OK)) {
            styleButton(ok, {0, -0.75f, 0}, {2.0f, 0.6f}, "OK");
            ok->getComponent<Image>()->sortingOrder = DIALOG_LAYER + 12;
        }
    }
    // Each dialog says what it is about: a caption, and the retry dialog its message.
    for (GameObject* dialog : {pm.adRewardedPanel, pm.adRewardedRetryPanel}) {
        if (!dialog) continue;
        if (GameObject* c = dialog->find(n::DIALOG_CAPTION))
            if (auto* l = c->getComponent<Label>()) setLabel(l, {0, 1.0f, 0}, {4.4f, 0.45f}, 0.34f, GOLD), l->sortingOrder = DIALOG_LAYER + 11;
        if (GameObject* m = dialog->find(n::DIALOG_MESSAGE))
            if (auto* l = m->getComponent<Label>()) setLabel(l, {0, 0.25f, 0}, {4.4f, 0.8f}, 0.26f, PAPER), l->sortingOrder = DIALOG_LAYER + 11;
    }
    if (pm.adRewardedRetryPanel)
        if (GameObject* retry = pm.adRewardedRetryPanel->find(n::AD_REWARDED_RETRY)) {
            styleButton(retry, {0, -0.5f, 0}, {2.0f, 0.6f}, "OK");
            retry->getComponent<Image>()->sortingOrder = DIALOG_LAYER + 12;
        }
    // The prize table is not shown at the portrait table; its labels keep their texts.
    for (Label* l : pm.winningCoins)
        if (l) l->gameObject().setActive(false);
    for (Label* l : pm.winningXps)
        if (l) l->gameObject().setActive(false);
}
}  // namespace

PhotonManager& buildMultiplayerScene(Context& ctx) {
    const PersistentControllers persistent = addPersistentControllers(ctx);
    // A portrait table 10 units high (5.625 wide at 9:16), the discard pile at the origin.
    ctx.camera().orthographicSize = 5.0f;
    GameObject& camera = ctx.createObject(n::MAIN_CAMERA);
    camera.setPosition({0, 0, -10});
    ctx.camera().object = &camera;
    Animator& cameraAnim = camera.addComponent<Animator>();

    // Card templates: the deck by id, the coloured wild faces, the face-down back.
    GameObject& templates = ctx.createObject(n::CARD_TEMPLATES);
    templates.setActive(false);
    std::vector<GameObject*> cards;
    for (int id = 0; id < TOTAL_VORN_CARDS; ++id)
        cards.push_back(&cardTemplate(ctx, "card_" + std::to_string(id), &templates,
                                      vornCardTable()[id], id, "card/" + std::to_string(id)));
    GameObject& wild = ctx.createObject(n::WILD_FACES);
    GameObject& wildFour = ctx.createObject(n::WILD_FOUR_FACES);
    wild.setActive(false);
    wildFour.setActive(false);
    std::vector<GameObject*> wildFaces, wildFourFaces;
    for (int colour = RED; colour <= BLUE; ++colour) {
        wildFaces.push_back(&cardTemplate(ctx, "wild_" + std::to_string(colour), &wild,
                                          colouredWildFace(WILD_CARD, colour), -1,
                                          "wild/" + std::to_string(colour)));
        wildFourFaces.push_back(&cardTemplate(ctx, "wild4_" + std::to_string(colour), &wildFour,
                                              colouredWildFace(DRAW_FOUR, colour), -1,
                                              "wild4/" + std::to_string(colour)));
    }
    GameObject& back = cardTemplate(ctx, n::BACK_VIEW, &templates, Card{}, -1, "card_back");

    GameObject& deck = ctx.createObject(n::DECK);
    deck.setTag(n::TAG_DECK);
    deck.setPosition({1.4f, -1.05f, 0});
    deck.setLocalRotation(Quat::fromEulerZ(-8));
    deck.addComponent<Image>().sprite = "card_back";
    deck.addComponent<BoxCollider2D>().size = {0.9f, 1.3f};
    GameObject& discard = ctx.createObject(n::DISCARD);  // at the world origin
    GameObject& hand = ctx.createObject(n::HAND);
    const Vec3 handPlace{0, -3.65f, 0};
    hand.setPosition(handPlace);
    hand.setLocalScale({HAND_SCALE, HAND_SCALE, 1});
    GameObject& handAnchor = ctx.createObject(n::BOTTOM_PLAYER_LOCATION);
    handAnchor.setPosition(handPlace);

    GameObject& pmObject = ctx.createObject(n::PHOTON_MANAGER);
    PhotonManager& pm = pmObject.addComponent<PhotonManager>();
    pm.vornCardsViews = cards;
    pm.vornWildCardsViews = wildFaces;
    pm.vornWildFourCardsViews = wildFourFaces;
    pm.backView = &back;
    pm.deckPosition = &deck;
    pm.discardContainer = &discard;
    pm.vornCardContainer = &hand;
    pm.bottomplayerlocation = &handAnchor;
    pm.cameraAnim = &cameraAnim;
    for (int i = 0; i < AVATAR_SPRITES; ++i) pm.avatars.push_back("avatar/" + std::to_string(i));

    // Five seat views as the scene holds them: bottom, left, top, the spare
    // view 3 and the right; the table keeps 0, 1, 2 and 4.
    const SeatPlace seatPlaces[5] = {
        {{-2.25f, -1.3f, 0}, handPlace - Vec3{-2.25f, -1.3f, 0}},  // the local seat: the hand lies at its location
        {{-2.2f, 2.3f, 0}, {0.05f, -1.6f, 0}, true},
        {{-1.75f, 4.25f, 0}, {1.75f, -0.7f, 0}},
        {{2.2f, 3.6f, 0}, {-0.05f, -1.45f, 0}, true},
        {{2.2f, 2.3f, 0}, {-0.05f, -1.6f, 0}, true},
    };
    std::vector<GamePlayerView> views;
    for (int i = 0; i < 5; ++i) views.push_back(seatView(ctx, i, seatPlaces[i]));
    views[0].container = &hand;
    // The controller keeps four of them when it is created.
    pm.playerViews = views;
    pm.hideMultiplayerPlayers();
    pm.bottomCenterLoader = views[0].loader;
    pm.profilePic = views[0].pic;
    pm.profilePic->gameObject().setActive(true);
    // The local seat shows the stored name; the other seats show theirs when they are filled.
    views[0].name->text = ctx.prefs().getString(prefkeys::NAME, "");
    if (views[0].name->text.empty()) views[0].name->text = LOCAL_SEAT_NAME;
    // The local player's level and XP under the local seat's name.
    if (LeaderBoardManager* board = persistent.sceneLeaderBoard) {
        board->levelNumber = &label(ctx, "LevelNumber", views[0].view, "", {0, -0.84f, 0}, {1.1f, 0.26f}, 0.2f, GOLD,
                                    SEAT_LAYER + 3);
        board->level = &label(ctx, "LevelXp", views[0].view, "", {0, -1.08f, 0}, {1.1f, 0.26f}, 0.18f, PAPER,
                              SEAT_LAYER + 3);
    }
    pm.chatMessageBottom = views[0].chatMessageUI;
    pm.bottomMedal = views[0].medalUI;

    // The upper corners: the chat button at the right; on tall screens they move up.
    GameObject& topLeft = ctx.createObject(n::TOP_LEFT_LOCATION);
    topLeft.setPosition({-1.8f, 4.2f, 0});
    GameObject& topRight = ctx.createObject(n::TOP_RIGHT_LOCATION);
    topRight.setPosition({1.8f, 4.2f, 0});
    GameObject& topLeftPad = ctx.createObject(n::TOP_LEFT_LOCATION_IPAD);
    topLeftPad.setPosition({-2.0f, 4.4f, 0});
    GameObject& topRightPad = ctx.createObject(n::TOP_RIGHT_LOCATION_IPAD);
    topRightPad.setPosition({2.0f, 4.4f, 0});
    pm.topLeftLocation = &topLeft;
    pm.topRightLocation = &topRight;
    pm.topLeftLocationiPad = &topLeftPad;
    pm.topRightLocationiPad = &topRightPad;
    pm.canvasScaleAnimator = &ctx.createObject(n::CANVAS_SCALE).addComponent<Animator>();

    GameObject& searching = panel(ctx, n::SEARCHING_PANEL, nullptr, true, {0, 0.1f, 0}, {4.8f, 1.5f});
    pm.searchingPanel = &searching;
    pm.searchingMessage = &label(ctx, n::SEARCHING_MESSAGE, &searching, PhotonManager::SEARCHING_FOR_PLAYERS, {},
                                 {4.4f, 1.3f}, 0.36f, PAPER, DIALOG_LAYER + 1);
    GameObject& share = panel(ctx, n::SHARE_PANEL, nullptr, false, {0, -1.6f, 0}, {4.8f, 2.4f});
    pm.shareRoomIdPanel = &share;
    pm.matchcode = &label(ctx, n::MATCH_CODE, &share, "", {0, 0.7f, 0}, {4.4f, 0.6f}, 0.5f, GOLD, DIALOG_LAYER + 1);
    button(ctx, n::SHARE_BUTTON, &share, [&pm] { pm.ShareMatchCode(); }, true, {-1.15f, -0.05f, 0}, {2.0f, 0.55f},
           "SHARE CODE");
    button(ctx, n::SHARE_FACEBOOK_BUTTON, &share, [&pm] { pm.ShareMatchCodeFacebook(); }, true,
           {1.15f, -0.05f, 0}, {2.0f, 0.55f}, "INVITE");
    pm.playWithFriend = &button(ctx, n::PLAY_WITH_FRIEND, &share, [&pm] { pm.PlayWithFriends(); }, false,
                                {0, -0.75f, 0}, {2.6f, 0.55f}, "PLAY")
                             .gameObject();
    Label& deal = label(ctx, n::DEAL_MESSAGE, nullptr, "", {0, -0.9f, 0}, {5.0f, 0.5f}, 0.3f, PAPER, DIALOG_LAYER + 5);
    pm.dealMessage = &deal;
    pm.dealMessageAnimator = &deal.gameObject().addComponent<Animator>();
    pm.dealMessageAnimator->hideWhenIdle = true;
    GameObject& failed = panel(ctx, n::ROOM_JOIN_FAILED_PANEL, nullptr, false, {0, 0, 0}, {4.8f, 2.2f});
    pm.roomJoinFailedPanel = &failed;
    button(ctx, n::ROOM_JOIN_FAILED_OK, &failed, [&pm] { pm.OnRoomError(); }, true, {0, -0.5f, 0}, {2.0f, 0.6f},
           "OK");

    // The marker of the local turn: a glow under the hand.
    GameObject& highlights = panel(ctx, n::CARD_HIGHLIGHTS, nullptr, false, handPlace + Vec3{0, 0.35f, 0},
                                   {4.3f, 2.1f}, {255, 236, 140, 48}, 0);
    highlights.setPosition(handPlace + Vec3{0, 0.35f, 30});  // behind every card of the hand
    pm.cardHighlights = &highlights;
    // The colour choice and the draw-four question lie between the pile and the hand, clear of the seat pictures.
    GameObject& picker = panel(ctx, n::COLOR_PICKER, nullptr, false, {0, -1.15f, 0}, {3.75f, 1.1f});
    pm.colorPickerPanel = &picker;
    const Color colours[4] = {{214, 48, 49, 255}, {246, 196, 32, 255}, {46, 160, 67, 255}, {36, 113, 220, 255}};
    const char* names[4] = {n::COLOR_RED, n::COLOR_YELLOW, n::COLOR_GREEN, n::COLOR_BLUE};
    std::function<void()> picks[4] = {[&pm] { pm.OnRedColorSelected(); }, [&pm] { pm.OnYellowColorSelected(); },
                                      [&pm] { pm.OnGreenColorSelected(); }, [&pm] { pm.OnBlueColorSelected(); }};
    for (int i = 0; i < 4; ++i)
        button(ctx, names[i], &picker, picks[i], true, {-1.35f + 0.9f * static_cast<float>(i), 0, 0}, {0.78f, 0.78f},
               "", colours[i]);
    // Below the deck and right of the hand: the deck stays free to draw from while the call is offered.
    // The challenge of a missing call takes the bottom right corner, across from the menu button:
    // it may be offered together with the call, the draw-four question or the deck.
    pm.vornButton = &button(ctx, n::VORN_BUTTON, nullptr, [&pm] { pm.SayVORNClicked(); }, false,
                            {1.95f, -2.1f, 0}, {1.5f, 0.6f}, "Say VORN", {230, 60, 50, 255}, HUD_LAYER + 2)
                         .gameObject();
    pm.challengeButton = &button(ctx, n::CHALLENGE_BUTTON, nullptr, [&pm] { pm.ChallengeVornPlayer(); }, false,
                                 {1.95f, -4.1f, 0}, {1.5f, 0.6f}, "CHALLENGE", GOLD, HUD_LAYER + 2)
                              .gameObject();
    GameObject& challenge = panel(ctx, n::CHALLENGE_PANEL, nullptr, false, {0, -1.15f, 0}, {3.75f, 1.1f});
    pm.challengePanel = &challenge;
    button(ctx, n::CHALLENGE_YES, &challenge, [&pm] { pm.ChallengeYesClicked(); }, true, {-0.88f, 0, 0},
           {1.65f, 0.62f}, "CHALLENGE");
    button(ctx, n::CHALLENGE_NO, &challenge, [&pm] { pm.ChallengeNoClicked(); }, true, {0.88f, 0, 0}, {1.65f, 0.62f},
           "ACCEPT", PAPER);
    pm.chatButton = &button(ctx, n::CHAT_BUTTON, &topRight, [&pm] { pm.OnClickSendMessage(); }, false,
                            {0.55f, 0.25f, 0}, {0.8f, 0.5f}, "CHAT", GOLD, HUD_LAYER)
                         .gameObject();
    buildTableMenus(ctx, pm, topRight);

    // The banner and the challenge text show only while their tweens run.
    Label& banner = label(ctx, n::VORN_TEXT, nullptr, "", {0, 1.15f, 0}, {5.0f, 0.8f}, 0.6f, GOLD, HUD_LAYER + 5);
    pm.vornTextMessage = &banner;
    pm.textAnimator = &banner.gameObject().addComponent<Animator>();
    pm.textAnimator->hideWhenIdle = true;
    Label& challengeText =
        label(ctx, n::CHALLENGE_MESSAGE, nullptr, "", {0, -1.6f, 0}, {5.0f, 0.6f}, 0.4f, PAPER, HUD_LAYER + 5);
    pm.challengeMessage = &challengeText;
    pm.challengeAnimator = &challengeText.gameObject().addComponent<Animator>();
    pm.challengeAnimator->hideWhenIdle = true;
    pm.rightArrowAnim = &ctx.createObject(n::RIGHT_ARROW).addComponent<Animator>();
    pm.leftArrowAnim = &ctx.createObject(n::LEFT_ARROW).addComponent<Animator>();
    const Color sparks[4] = {colours[0], colours[1], colours[2], colours[3]};
    ParticleEffect** effects[4] = {&pm.redParticle, &pm.yellowParticle, &pm.greenParticle, &pm.blueParticle};
    const char* effectNames[4] = {n::RED_PARTICLE, n::YELLOW_PARTICLE, n::GREEN_PARTICLE, n::BLUE_PARTICLE};
    for (int i = 0; i < 4; ++i) {
        auto& effect = ctx.createObject(effectNames[i]).addComponent<ParticleEffect>();
        effect.color = sparks[i];
        *effects[i] = &effect;
    }
    Label& timer = label(ctx, n::TIMER_VIEW, nullptr, "", {0, -0.9f, 0}, {3, 0.5f}, 0.22f, PAPER, HUD_LAYER);
    timer.richText = false;
    timer.gameObject().setActive(false);  // a developer's read-out
    pm.TimerView = &timer;
    Label& log = label(ctx, n::LOG_TEXT);
    log.richText = false;
    log.gameObject().setActive(false);
    pm.logTextView = &log;

    auto& avatars = ctx.createObject(n::OFFLINE_AVATAR).addComponent<OfflineAvatar>();
    avatars.offlineAvatars = defaultBotIdentities();
    pm.offlineAvatar = &avatars;
    buildResultViews(ctx, pm, nullptr);
    layOutResults(ctx, pm);
    pm.gameOverView = pm.gameOverPanel;
    ctx.createObject("SeatCardCountBadges").addComponent<SeatCardCountBadges>().table = &pm;
    return pm;
}

void registerMultiplayerScene(Context& context) {
    context.scenes().registerScene(multiplayer::SCENE, [](Context& ctx) { buildMultiplayerScene(ctx); });
}

}  // namespace tablaro
