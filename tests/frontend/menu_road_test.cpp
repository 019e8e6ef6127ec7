// A player's whole road through the window by pointer, drawn offscreen and
// checked by pixels where a fault would show: the menu, the quick-match
// screen, the 500 stake, a match played by the local seat's autoplay, the
// result panel, back to the menu with the new balance, the leaderboards, the
// settings with the sound switched off, and the quit prompt.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/card.h"
#include "core/multiplayer_names.h"
#include "core/multiplayer_scene.h"
#include "core/photon_manager.h"
#include "frontend/card_art.h"
#include "frontend/game_window.h"
#include "frontend/text_entry.h"
#include "frontend/window_pointer.h"
#include "menu/leaderboard_scroll.h"
#include "menu/menu_manager.h"
#include "menu/menu_names.h"
#include "menu/menu_scene.h"
#include "platform/engine/context.h"
#include "platform/rooms/embedded_service.h"
#include "platform/scores/fake_score_transport.h"
#include "platform/scores/score_client.h"
#include "profile/leader_board_manager.h"
#include "profile/level_manager.h"
#include "profile/pref_keys.h"
#include "rooms/room_setup.h"
#include "suitgame/offline_scene.h"
#include "table/local_autoplay.h"

namespace tablaro {
namespace {

namespace n = menunames;

// Plays through the real menu and match scenes with SDL events and checks both the game's state
// and the drawn pixels. A click turns an object's world position into a window pixel, hands a
// press and a release to the WindowPointer and then lets the game run for a moment. The steps of a
// test build on one another, since most of them click something the step before has opened. The
// leaderboard test stands apart: it sets up its own context and answers the score request by hand.
constexpr int WIDTH = 540, HEIGHT = 960;
constexpr Color GOLD{250, 196, 40, 255};

// The tolerance holds for each channel by itself, and alpha is not compared.
bool near(Color a, Color b, int tolerance = 24) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
// The sum runs from 0 for black to 765 for white, which is the scale of the brightness limits
// below.
int brightness(Color c) { return c.r + c.g + c.b; }

class MenuRoad : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        view = OffscreenView::create(WIDTH, HEIGHT, "", &error);
        ASSERT_TRUE(view) << error;
        // Turns a picture name such as "card/7" into the colour and value the renderer draws.
        // Other names, and numbers that stand for no card, answer nullopt. The text after the
        // prefix has to be a number, since std::stoi throws otherwise.
        view->renderer().setCardFaceResolver([](const std::string& s) -> std::optional<CardFace> {
            if (s.rfind("card/", 0) != 0) return std::nullopt;
            const auto card = vornCard(std::stoi(s.substr(5)));
            if (!card) return std::nullopt;
            return CardFace{static_cast<int>(card->cardColor), static_cast<int>(card->cardValue)};
        });
        view->attach(ctx);
        installRoomClient(ctx, rooms::makeEmbeddedClient(service));
        ContextScope scope(ctx);
        // The match scene with the local seat played by the bots' decisions.
        ctx.scenes().registerScene(multiplayer::SCENE, [](Context& c) {
            PhotonManager& table = buildMultiplayerScene(c);
            auto& player = c.createObject("LocalSeatAutoplay").addComponent<LocalSeatAutoplay>();
            // The autoplay holds a plain pointer to the table built in the same call, so each load
            // of the scene ties a new autoplay to a new table.
            player.table = &table;
        });
        registerOfflineScene(ctx);
        registerMenuScene(ctx);
        ctx.scenes().loadScene(n::SCENE);
        run(1.5);
    }
    void run(double seconds) { view->run(ctx, seconds); }
    MenuManager* menu() { return ctx.findComponent<MenuManager>(); }
    // The window pixel of a world point.
    SDL_Point windowPoint(Vec3 world) {
        const Vec2 s = ctx.camera().worldToScreenPoint(world);
        // Screen y counts up from the bottom and window y down from the top, with 959 as the last
        // row: 0 becomes 959 and 959 becomes 0.
        return {static_cast<int>(s.x), HEIGHT - 1 - static_cast<int>(s.y)};
    }
    // The pixel of the current frame under a point in an object's own plane.
    Color pixelAt(const GameObject& o, Vec3 local = {}) {
        // Drawing here spares the callers a draw of their own and makes two readings in a row each
        // show the latest state.
        view->draw(ctx);
        const SDL_Point p = windowPoint(o.transformPoint(local));
        return view->pixel(p.x, p.y);
    }
    void send(const SDL_Event& e) {
        WindowGeometry g;
        // Window and output have the same size, so the event's coordinates are already pixels of
        // the picture.
        g.windowWidth = g.outputWidth = WIDTH;
        g.windowHeight = g.outputHeight = HEIGHT;
        pointer.handle(e, ctx, g);
    }
    // A left click where the object is drawn, as the window's mouse gives it.
    void click(const GameObject* o) {
        // A failed ASSERT leaves only this helper, and the test goes on after the click, so
        // callers check the outcome themselves.
        ASSERT_NE(o, nullptr);
        ASSERT_TRUE(o->activeInHierarchy()) << o->name() << " is not shown";
        const SDL_Point p = windowPoint(o->position());
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = p.x;
        e.button.y = p.y;
        send(e);
        // A frame passes between press and release, as with a real mouse, so the game also runs
        // once with the button held down.
        view->step(ctx, 1.0f / 60);
        // The event is reused with its coordinates, so the release lands on the pixel of the press
        // even if the object has moved since.
        e.type = SDL_MOUSEBUTTONUP;
        send(e);
        // The pause gives a panel or scene opened by the click time to appear before the next
        // check.
        run(0.4);
    }
    void key(SDL_Keycode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = code;
        send(e);
        run(0.3);
    }
    // A null parent widens the search to the whole context instead of failing, so the button found
    // may then belong to another panel.
    GameObject* named(GameObject* parent, const char* name) { return parent ? parent->find(name) : ctx.find(name); }
    // Draws the frame; with TABLARO_ROAD_SHOTS set to a folder it is saved there for a person to look at.
    void shot(const char* name) {
        view->draw(ctx);
        // The frame is drawn whether or not it is saved, and a failed save does not fail the test.
        if (const char* dir = std::getenv("TABLARO_ROAD_SHOTS")) {
            std::string error;
            view->savePng(std::string(dir) + "/" + name + ".png", &error);
        }
    }

    Context ctx;
    // The service takes its time from the context's clock, so waits in a room pass with the game
    // time of run().
    rooms::EmbeddedRoomService service{[this] { return ctx.time(); }};
    std::unique_ptr<OffscreenView> view;
    WindowPointer pointer;
};

TEST_F(MenuRoad, fromTheMenuThroughAMatchAndBackToTheQuitPrompt) {
    MenuManager* m = menu();
    ASSERT_NE(m, nullptr);
    shot("1-home");
    GameObject* header = ctx.find(n::HEADER);
    const Color headerBefore = pixelAt(*header, {0, 0.5f, 0});
    GameObject* quick = named(m->menuPanelHelp, n::QUICK_MATCH_BUTTON);
    EXPECT_TRUE(near(pixelAt(*quick, {-1.7f, 0, 0}), GOLD)) << "the quick-match button is drawn";

    click(quick);
    ASSERT_TRUE(m->betPanel->activeInHierarchy());
    EXPECT_EQ(m->screenTitle->text, "MULTIPLAYER");
    shot("2-quick-match");
    // The chosen stake's gold frame shows round its tile only.
    const Vec3 frameEdge{1.1f, 0, 0};
    GameObject* tile250 = named(m->betPanel, n::BET_250);
    GameObject* tile500 = named(m->betPanel, n::BET_500);
    // No tile has been clicked yet, so 250 is the stake the screen starts with.
    EXPECT_TRUE(near(pixelAt(*tile250, frameEdge), GOLD));
    EXPECT_FALSE(near(pixelAt(*tile500, frameEdge), GOLD));

    click(tile500);
    shot("3-stake-500");
    EXPECT_TRUE(near(pixelAt(*tile500, frameEdge), GOLD));
    EXPECT_FALSE(near(pixelAt(*tile250, frameEdge), GOLD));
    EXPECT_EQ(m->selectedStake(), 500);

    // This has to be read before the play button starts the match that changes the balance.
    const int before = ctx.prefs().getInt(prefkeys::COINS, prefkeys::COINS_DEFAULT);
    click(m->playButton);
    ASSERT_EQ(ctx.scenes().activeScene(), multiplayer::SCENE);
    EXPECT_EQ(ctx.instance<LevelManager>()->gameBet, 500);
    PhotonManager* table = ctx.findComponent<PhotonManager>();
    ASSERT_NE(table, nullptr);
    // Bots arrive after 15 s; a four-seat match takes minutes of play.
    for (int second = 0; second < 1800 && !table->vornGameOverPanel->activeSelf(); ++second) run(1.0);
    // The loop above ends either way, so this tells a finished match from one that used up its
    // 1800 steps of one second.
    ASSERT_TRUE(table->vornGameOverPanel->activeSelf()) << "the match reached no result within 30 minutes";
    shot("4-result");
    const int after = ctx.prefs().getInt(prefkeys::COINS, prefkeys::COINS_DEFAULT);
    // Only a difference is asked for, because the place the local seat reaches, and with it the
    // payout, is not laid down here.
    EXPECT_NE(after, before) << "the stake was taken and the place paid";

    click(table->vornGameOverPanel->find(multiplayer::RESULT_HOME_BUTTON));
    ASSERT_EQ(ctx.scenes().activeScene(), n::SCENE);
    // The earlier menu went with its scene, so the manager is looked up again, and so is the
    // header further down.
    m = menu();
    ASSERT_NE(m, nullptr);
    shot("5-menu-after-match");
    // The label shows a shortened amount, so the stored balance goes through the menu's own
    // formatting before the two are compared.
    EXPECT_EQ(m->coinsText->text, MenuManager::getRepresentationcoins(after));
    // The stake is kept in LevelManager and so outlasts both scene changes.
    EXPECT_EQ(ctx.instance<LevelManager>()->gameBet, 500);
    EXPECT_TRUE(m->menuPanelHelp->activeInHierarchy());

    click(m->leaderBoardButton);
    ASSERT_TRUE(m->leaderBoardPanel->activeInHierarchy());
    shot("6-leaderboards");
    // The board stands over the shaded menu: the header outside its box is darker.
    header = ctx.find(n::HEADER);
    // The margin of 20 keeps a slight difference in drawing from passing as shade.
    EXPECT_LT(brightness(pixelAt(*header, {0, 0.5f, 0})) + 20, brightness(headerBefore));
    click(named(m->leaderBoardPanel, n::CLOSE_BUTTON));
    EXPECT_FALSE(m->leaderBoardPanel->activeInHierarchy());

    click(m->settingsButton);
    ASSERT_TRUE(m->settingsPanel->activeInHierarchy());
    GameObject& audio = m->audioToggle->gameObject();
    // The knob of a switched-off switch sits at its left end; on, the track is green there.
    const Vec3 knobLeft{-0.6f * 0.54f, 0, 0};
    // The point lies 0.6 * 0.54 = 0.324 units left of the switch's centre, about 31 pixels, and is
    // read again after the click to see the knob arrive there.
    const Color onLeft = pixelAt(audio, knobLeft);
    EXPECT_GT(onLeft.g, onLeft.r + 60) << "a green track";
    shot("7-settings");
    click(&audio);
    // The default of 1 differs from the expected 0, so a switch that stores nothing fails here.
    EXPECT_EQ(ctx.prefs().getInt(prefkeys::AUDIO, 1), 0);
    shot("8-sound-off");
    const Color offLeft = pixelAt(audio, knobLeft);
    // Pure white adds up to 765, so 700 leaves room for a slight tint only.
    EXPECT_GT(brightness(offLeft), 700) << "the white knob";
    click(named(m->settingsPanel, n::CLOSE_BUTTON));

    key(SDLK_ESCAPE);
    ASSERT_TRUE(m->quitPanel->activeInHierarchy());
    shot("9-quit-prompt");
    EXPECT_TRUE(near(pixelAt(*named(m->quitPanel, n::CANCEL_QUIT_BUTTON), {-0.8f, 0, 0}), GOLD));
    click(named(m->quitPanel, n::QUIT_BUTTON));
    // Quitting is a request noted on the device, so the test runs on and can look at it.
    EXPECT_TRUE(ctx.device().quitRequested());
}

TEST_F(MenuRoad, theRoomCodeIsTypedFromTheKeyboard) {
    MenuManager* m = menu();
    click(named(m->menuPanelHelp, n::PRIVATE_MATCH_BUTTON));
    click(named(m->joinPanel, n::JOIN_ROOM_BUTTON));
    ASSERT_TRUE(m->roomIdPanel->activeInHierarchy());
    // Typed text goes straight to the focused field and not through the WindowPointer. The event
    // serves only as a carrier, and SDL_strlcpy cuts longer text to its fixed buffer.
    auto type = [&](const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
        // The window hands typed text to the focused field.
        deliverTypedText(ctx, e.text.text);
        run(0.2);
    };
    // The field holds "4", keeps it when the "x" is refused, and grows to "427"; the backspace
    // leaves "42", and "79" makes it "4279".
    type("4");
    type("x");
    EXPECT_TRUE(m->roomCodeMessage->gameObject().activeInHierarchy()) << "the letter is refused";
    type("27");
    EXPECT_EQ(m->roomNameField->text, "427");
    // Accepted digits take away the message that the refused letter brought up.
    EXPECT_FALSE(m->roomCodeMessage->gameObject().activeInHierarchy());
    deliverBackspace(ctx);
    type("79");
    EXPECT_EQ(m->roomNameField->text, "4279");
    shot("10-typed-code");
    click(named(m->roomIdPanel, n::JOIN_CONFIRM_BUTTON));
    EXPECT_EQ(ctx.scenes().activeScene(), multiplayer::SCENE);
    // The code and the mode are read after the scene has changed, since LevelManager is what
    // carries them from the menu to the table.
    EXPECT_EQ(ctx.instance<LevelManager>()->roomName, "4279");
    EXPECT_EQ(ctx.instance<LevelManager>()->gameMode, GameMode::JOIN_ROOM);
}

TEST_F(MenuRoad, tooFewCoinsShowTheAlertOverTheShadedMenu) {
    // 300 coins cannot cover the stake of 2500 chosen below, so the play button has to open the
    // alert and stay in the menu.
    ctx.prefs().setInt(prefkeys::COINS, 300);
    MenuManager* m = menu();
    click(named(m->menuPanelHelp, n::QUICK_MATCH_BUTTON));
    click(named(m->betPanel, n::BET_2500));
    click(m->playButton);
    ASSERT_TRUE(m->noCoinsPanel->activeInHierarchy());
    EXPECT_EQ(ctx.scenes().activeScene(), n::SCENE);
    shot("11-no-coins");
    EXPECT_TRUE(near(pixelAt(*named(m->noCoinsPanel, n::WATCH_VIDEO_BUTTON), {-0.8f, 0, 0}), GOLD));
    // The play button under the shade is darker than gold.
    EXPECT_FALSE(near(pixelAt(*m->playButton, {-1.5f, 0, 0}), GOLD));
}

// A long list fits the window: only the rows inside it are drawn, and a drag scrolls it.
TEST(MenuRoadBoard, aLongListStaysInsideItsWindowAndScrolls) {
    Context ctx;
    std::string error;
    auto view = OffscreenView::create(WIDTH, HEIGHT, "", &error);
    ASSERT_TRUE(view) << error;
    view->attach(ctx);
    auto fake = std::make_unique<FakeScoreTransport>();
    // The pointer is taken before the transport is moved into the client, which owns it from then
    // on; it is good only as long as that client lives.
    FakeScoreTransport* transport = fake.get();
    ctx.setService(std::make_shared<ScoreClient>(
        ScoreSettings{"http://127.0.0.1:9", std::string(32, 'a'), std::string(32, 'b')}, std::move(fake)));
    registerMenuScene(ctx);
    {
        ContextScope scope(ctx);
        ctx.scenes().loadScene(n::SCENE);
    }
    view->run(ctx, 1.2);
    MenuManager* m = ctx.findComponent<MenuManager>();
    {
        // ShowLeaderBoard is called directly and not through a click, so the test itself has to
        // make this context the current one for the call.
        ContextScope scope(ctx);
        m->ShowLeaderBoard();
    }
    view->run(ctx, 0.2);
    // Answer the list request with twelve records.
    std::string scores;
    // Points fall from 5000 in steps of 100 while ranks rise from 1 to 12, so the records come
    // sorted. The avatar starts over after nine, which gives the tenth record 0 again, and a comma
    // precedes each record but the first.
    for (int i = 0; i < 12; ++i)
        scores += std::string(i ? "," : "") + "{\"playername\":\"Player " + std::to_string(i + 1) +
                  "\",\"playerid\":\"" + std::to_string(100 + i) + "\",\"points\":" +
                  std::to_string(5000 - i * 100) + ",\"rank\":" + std::to_string(i + 1) +
                  ",\"fields\":{\"avatar\":\"" + std::to_string(i % 9) + "\"}}";
    bool answered = false;
    // A body with "data=" marks the list request, but the sent records are not matched to call ids
    // here. The open calls are therefore offered the answer in turn until one takes it, and the
    // flag then keeps the answer from being given twice.
    for (const auto& sent : transport->sent())
        if (sent.formBody.find("data=") != std::string::npos && !answered) {
            for (ScoreCallId id : transport->open()) {
                answered = transport->answer(
                    id, "{\"success\":true,\"errorcode\":0,\"numscores\":12,\"scores\":[" + scores + "]}");
                if (answered) break;
            }
        }
    ASSERT_TRUE(answered);
    view->run(ctx, 0.3);
    LeaderBoardManager* board = ctx.instance<LeaderBoardManager>();
    ASSERT_NE(board, nullptr);
    GameObject* rows = board->parentContainer;
    // All twelve rows exist as objects; scrolling only decides which of them are active.
    ASSERT_EQ(rows->childCount(), 12);
    auto shownRows = [&] {
        int shown = 0;
        for (GameObject* r : rows->children()) shown += r->activeSelf() ? 1 : 0;
        return shown;
    };
    // Between 3 and 11 rows may show, as the exact number depends on the height of a row and of
    // the window.
    EXPECT_GT(shownRows(), 2);
    EXPECT_LT(shownRows(), 12);
    EXPECT_TRUE(rows->child(0)->activeSelf());
    EXPECT_FALSE(rows->child(11)->activeSelf());
    view->draw(ctx);
    if (const char* dir = std::getenv("TABLARO_ROAD_SHOTS")) view->savePng(std::string(dir) + "/12-board-rows.png", &error);
    // The window's buttons stay clear of the rows.
    GameObject* close = m->leaderBoardPanel->find(n::CLOSE_BUTTON);
    // A row drawn over the button would hide its gold at this point. The conversion is the one of
    // the fixture's windowPoint, which a plain TEST does not have.
    const Vec2 at = ctx.camera().worldToScreenPoint(close->transformPoint({-0.8f, 0, 0}));
    EXPECT_TRUE(near(view->pixel(static_cast<int>(at.x), HEIGHT - 1 - static_cast<int>(at.y)), GOLD));

    // A drag upwards inside the list brings the last rows in.
    WindowPointer pointer;
    WindowGeometry g;
    g.windowWidth = g.outputWidth = WIDTH;
    g.windowHeight = g.outputHeight = HEIGHT;
    auto mouse = [&](Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        // SDL keeps motion and button events in separate members of one union, so the coordinates
        // go into the member that belongs to the type.
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.x = x;
            e.button.y = y;
        }
        pointer.handle(e, ctx, g);
        // A step after each event lets the list follow the drag move by move instead of in one
        // jump.
        view->step(ctx, 1.0f / 60);
    };
    // Each pass drags from y 800 to 300 in 25 moves of 20 pixels. Three passes make 1500 pixels,
    // so the end is reached even if one drag falls short of it.
    for (int pass = 0; pass < 3; ++pass) {
        mouse(SDL_MOUSEBUTTONDOWN, 270, 800);
        for (int y = 780; y >= 300; y -= 20) mouse(SDL_MOUSEMOTION, 270, y);
        mouse(SDL_MOUSEBUTTONUP, 270, 300);
    }
    view->run(ctx, 0.2);
    // The first and last rows have changed places compared with the check before the drag, so the
    // list has moved and not just grown.
    EXPECT_FALSE(rows->child(0)->activeSelf());
    EXPECT_TRUE(rows->child(11)->activeSelf());
    EXPECT_TRUE(ctx.log().contains("no further page"));
}

}  // namespace
}  // namespace tablaro
