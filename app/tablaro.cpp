// tablaro: the game. Opens the window with the menu; or, with --screenshot,
// runs offscreen on virtual time and writes a PNG of the last frame; or,
// where no display exists, runs a short headless demo that prints what
// happens.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include <CLI/CLI.hpp>

#include "frontend/game_window.h"
#include "frontend/pointer.h"
#include "frontend/sdl_audio.h"
#include "frontend/sdl_device.h"
#include "core/card.h"
#include "core/multiplayer_names.h"
#include "core/multiplayer_scene.h"
#include "core/photon_manager.h"
#include "menu/menu_links.h"
#include "menu/menu_names.h"
#include "menu/menu_scene.h"
#include "frontend/downloaded_pictures.h"
#include "frontend/sdl_clipboard.h"
#include "game/menu_with_social.h"
#include "game/stand_in_setup.h"
#include "platform/rooms/embedded_service.h"
#include "platform/rooms/room_client.h"
#include "rooms/room_setup.h"
#include "game/score_service_setup.h"
#include "platform/scores/score_settings.h"
#include "suitgame/offline_scene.h"
#include "table/local_autoplay.h"
#include "platform/audio/recording_audio.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "platform/engine/headless.h"
#include "platform/engine/rich_text.h"
#include "platform/prefs/memory_prefs.h"
#include "platform/prefs/sqlite_prefs.h"

using namespace tablaro;

namespace {

struct Size {
    int width = DEFAULT_WINDOW_WIDTH, height = DEFAULT_WINDOW_HEIGHT;
};

// Reads "540x960" as 540 and 960, with either x or X between them. The result is written only when
// the whole text is valid, so on false the caller's Size keeps its old value.
bool parseSize(const std::string& text, Size& out) {
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    try {
        size_t used = 0;
        const int w = std::stoi(text.substr(0, x), &used);
        // stoi() stops at the first character that is not a digit, so the count must cover the
        // whole part: "540p" converts to 540 but uses 3 of 4 characters and is refused. An empty
        // part or a number too large for int throws and ends in the catch below.
        if (used != x) return false;
        const std::string rest = text.substr(x + 1);
        const int h = std::stoi(rest, &used);
        if (used != rest.size()) return false;
        // Both ends are allowed: 16 and 8192 pass, 15 and 8193 do not. Negative numbers, which
        // stoi() accepts, are also stopped here.
        if (w < 16 || h < 16 || w > 8192 || h > 8192) return false;
        out = {w, h};
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Every scene of the game.
void registerGameScenes(Context& ctx) {
    registerMultiplayerScene(ctx);
    registerOfflineScene(ctx);
    registerMenuSceneWithSocial(ctx);  // last: its buttons look for the scenes they load
}

// The faces of the match scene's sprites "card/<id>", from the card catalogue.
std::optional<CardFace> matchCardFace(const std::string& sprite) {
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    if (sprite.rfind("card/", 0) != 0) return std::nullopt;
    int32_t id = -1;
    try {
        size_t used = 0;
        id = std::stoi(sprite.substr(5), &used);
        // The prefix is 5 characters long. For "card/17" stoi() uses 2 characters and 7 - 5 is 2,
        // so the id is 17; for "card/17b" it uses 2 of 3, and the sprite gets no face.
        if (used != sprite.size() - 5) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto card = vornCard(id);
    // A well-formed number that the catalogue does not know ends like a foreign sprite name,
    // without a face.
    if (!card) return std::nullopt;
    return CardFace{static_cast<int>(card->cardColor), static_cast<int>(card->cardValue)};
}

// Falls back to the object's name when there is no caption with a label, and marks the button
// inert when it has no Button component or cannot be pressed.
std::string describeButton(const GameObject& button) {
    const GameObject* caption = button.find(menunames::CAPTION);
    const Label* label = caption ? caption->getComponent<Label>() : nullptr;
    const Button* b = button.getComponent<Button>();
    return std::string("  button \"") + (label ? label->text : button.name()) + "\"" +
           (b && b->interactable ? "" : " (inert)");
}

// The headless demo: the menu, its buttons, and a tap on the first one that works.
int runHeadlessDemo(Context& ctx) {
    ctx.log().setLevel(LogLevel::Info);
    // The log goes to standard output, indented, so that its lines appear in order among the
    // demo's own.
    ctx.log().setSink([](LogLevel, const std::string& line) { std::cout << "  log: " << line << "\n"; });
    ContextScope scope(ctx);
    ctx.scenes().loadScene(menunames::SCENE);
    std::cout << "Scene \"" << ctx.scenes().activeScene() << "\" is loaded.\n";
    if (auto* title = ctx.find(menunames::GAME_TITLE))
        if (auto* l = title->getComponent<Label>()) std::cout << "  title: " << richtext::plain(l->text) << "\n";
    // Both buttons are described, but only the first one that can be pressed is kept, so the quick
    // match is preferred to the offline game.
    GameObject* first = nullptr;
    for (const char* name : {menunames::QUICK_MATCH_BUTTON, menunames::OFFLINE_BUTTON}) {
        GameObject* b = ctx.find(name);
        if (!b) continue;
        std::cout << describeButton(*b) << "\n";
        if (!first && b->getComponent<Button>()->interactable) first = b;
    }
    if (!first) {
        std::cout << "No game scene is built into this version yet, so the demo ends at the menu.\n";
        // Ending at the menu counts as success: one second of virtual time runs, and the exit code
        // is 0.
        advance(ctx, 1.0);
        return 0;
    }
    ButtonTaps taps;
    // A tap is a press and a release at the button's screen point, not a direct call of its
    // action. The half second of virtual time afterwards lets the tap take effect before the next
    // lookup.
    auto tap = [&](GameObject* button) {
        const Vec2 at = ctx.camera().worldToScreenPoint(button->position());
        std::cout << "Tapping " << button->name() << " at screen point (" << at.x << ", " << at.y << ").\n";
        taps.press(ctx, at);
        taps.release(ctx, at);
        advance(ctx, 0.5);
    };
    tap(first);
    // The quick match asks for a stake first: the one chosen (250) is played.
    if (GameObject* play = ctx.find(menunames::PLAY_BUTTON)) tap(play);
    advance(ctx, 20.0);
    std::cout << "After 20 s of virtual time the scene is \"" << ctx.scenes().activeScene() << "\".\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"tablaro: the Tablaro card game (window, offscreen screenshots, or a headless demo)"};
    std::string dataDir, screenshot, scene = menunames::SCENE, sizeText = "540x960";
    double after = 0;
    bool autoplay = false;
    // 0 stands for "not given", so --seed 0 acts as if the option were absent.
    uint64_t seed = 0;
    app.add_option("--data-dir", dataDir,
                   "folder of the preference store (else $TABLARO_DATA_DIR, $XDG_DATA_HOME/tablaro, "
                   "~/.local/share/tablaro)");
    auto* shot = app.add_option("--screenshot", screenshot,
                                "run offscreen on virtual time and write the last frame to this PNG file");
    // Tied to --screenshot: the parser refuses --after on its own, and any value outside 0 to
    // 3600.
    app.add_option("--after", after,
                   "seconds of virtual time before the screenshot (wall-clock seconds with a room server)")
        ->check(CLI::Range(0.0, 3600.0))
        ->needs(shot);
    app.add_option("--scene", scene, "the first scene (menu, multiplayer, offline)")->capture_default_str();
    app.add_flag("--autoplay", autoplay, "the local seat is played by the bot logic");
    app.add_option("--size", sizeText, "window size WxH in pixels")->capture_default_str();
    std::string roomsUrl;
    app.add_option("--rooms", roomsUrl,
                   "room server address ws://host:port, or the nodes of a cluster separated by commas, one "
                   "drawn by the seed (else $TABLARO_ROOMS or the config file's rooms; without one a quick "
                   "match runs on a room service inside the game)");
    app.add_option("--seed", seed, "seed of the game's random numbers (screenshots default to 1)");
    ScoreSettingsFlags scoreFlags;
    app.add_option("--scores", scoreFlags.baseAddress,
                   "score service address http(s)://host:port (else $TABLARO_SCORES or the config "
                   "file; without one the profile stays on this device)");
    app.add_option("--scores-public-key", scoreFlags.publicKey,
                   "the game's public key on the score service (else $TABLARO_SCORES_PUBLIC_KEY); the "
                   "private key is read only from $TABLARO_SCORES_PRIVATE_KEY or the config file");
    app.add_option("--config", scoreFlags.configFile,
                   "a settings file of \"key = value\" lines (rooms, scores, scores_public_key, "
                   "scores_private_key, store_package, store_web_page, facebook_page, twitter_page, "
                   "share_url, and the social, share and ads stand-ins: social, social_id, social_name, ...; "
                   "see game/stand_in_setup.h); it must not be readable by others when it holds the key");
    // The macro returns from main by itself on a bad option and on --help. Nothing has been opened
    // up to here, so there is nothing to undo.
    CLI11_PARSE(app, argc, argv);

    std::string scoreError;
    // All settings are read before the window, the store or the network is touched. A refused
    // setting ends with exit code 2, while a store that cannot be opened or a failed screenshot
    // gives 1.
    const auto scoreSettings = loadScoreSettings(
        scoreFlags, [](const char* name) { return std::getenv(name); }, &scoreError);
    if (!scoreSettings) {
        std::cerr << "tablaro: score service settings: " << scoreError << "\n";
        return 2;
    }

    std::string linksError;
    const auto links = loadMenuLinks(scoreFlags.configFile, &linksError);
    if (!links) {
        std::cerr << "tablaro: menu links: " << linksError << "\n";
        return 2;
    }

    std::string standInError;
    const auto standIns = loadStandInSettings(scoreFlags.configFile, &standInError);
    if (!standIns) {
        std::cerr << "tablaro: social, share or ads setting: " << standInError << "\n";
        return 2;
    }

    std::string roomsError;
    const auto roomServer = roomServerAddress(
        roomsUrl, [](const char* name) { return std::getenv(name); }, scoreFlags.configFile, &roomsError);
    if (!roomServer) {
        std::cerr << "tablaro: room server setting: " << roomsError << "\n";
        return 2;
    }
    // From here on roomsUrl holds the address in effect, wherever it came from; an empty one
    // selects the room service inside the game.
    roomsUrl = *roomServer;

    Size size;
    if (!parseSize(sizeText, size)) {
        std::cerr << "tablaro: --size wants WIDTHxHEIGHT between 16 and 8192, such as 540x960\n";
        return 2;
    }
    const bool screenshotMode = !screenshot.empty();

    std::string why;
    // A screenshot run never asks for a display, so false covers two cases: a screenshot, and a
    // machine without a display. Only the second one fills in the reason printed further down.
    const bool display = !screenshotMode && videoAvailable(&why);

    ContextOptions options;
    options.name = "game";
    // A given seed wins. Otherwise screenshots use 1, so that they can be repeated, and the other
    // runs draw a random number.
    options.seed = seed ? seed : (screenshotMode ? 1 : std::random_device{}());
    // A screenshot run is a throwaway run: it keeps the stored profile
    // untouched unless a data folder is named.
    if (screenshotMode && dataDir.empty()) {
        options.prefs = std::make_unique<MemoryPrefs>();
    } else {
        try {
            options.prefs = SqlitePrefs::open(dataDirectory(dataDir) + "/prefs.db");
        } catch (const std::exception& e) {
            std::cerr << "tablaro: cannot open the preference store: " << e.what() << "\n";
            return 1;
        }
    }
    auto device = std::make_unique<SdlDevice>(display);
    // The device must exist before the context, but its log comes from the context. This plain
    // pointer reaches the device after its ownership has moved into the options.
    SdlDevice* devicePtr = device.get();
    options.device = std::move(device);
    // Sound is tried only with a display, and a failure is not fatal: it is reported and the game
    // goes on.
    if (display) {
        std::string audioError;
        if (auto out = SdlAudioOutput::open(&audioError))
            options.audio = std::move(out);
        else
            std::cerr << "tablaro: no sound (" << audioError << ")\n";
    }
    // Made before the context so that it outlives the client the context holds.
    std::unique_ptr<rooms::EmbeddedRoomService> embeddedRooms;
    // The embedded service runs on the context's time but is built before the context. Its
    // callback therefore captures this variable by reference and answers 0.0 until the address is
    // filled in below.
    Context* clock = nullptr;
    if (roomsUrl.empty())
        embeddedRooms = std::make_unique<rooms::EmbeddedRoomService>([&clock] { return clock ? clock->time() : 0.0; });
    // Copied out now, because the next line moves the options away and the choice of a room server
    // still needs the seed.
    const uint64_t roomSeed = options.seed;
    Context ctx(std::move(options));
    clock = &ctx;
    devicePtr->setLog(&ctx.log());
    if (!display) {
        // Headless sound still stops by itself on the virtual clock.
        if (auto* rec = dynamic_cast<RecordingAudioOutput*>(&ctx.audio()))
            rec->setClock([c = &ctx] { return c->time(); });
    }
    // The room service: a server when one is named, else one inside the game
    // where the bots fill the table after the waiting time.
    if (embeddedRooms) {
        installRoomClient(ctx, rooms::makeEmbeddedClient(*embeddedRooms));
    } else {
        installRoomClient(ctx, rooms::makeWebSocketClient(pickRoomServer(roomsUrl, roomSeed)));
        if (!display) {
            // Screenshot and headless runs make their frames as fast as they can,
            // but the server, the other players and their timers live on the wall
            // clock: each frame waits until the wall clock has caught up with it.
            const auto start = std::chrono::steady_clock::now();
            // A frame at 2.5 s of virtual time waits until 2.5 s after start; if the wall clock is
            // already past that, the call returns at once. The embedded service needs no such
            // wait, since it follows the virtual clock itself.
            ctx.addFramePoller([start, c = &ctx] {
                std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                          std::chrono::duration<double>(c->time())));
            });
        }
    }
    installScoreService(ctx, *scoreSettings);
    // The social network, the share sheet and the ads of the config file; the
    // local login is kept beside the preference store when that is on disk.
    const bool storedProfile = !(screenshotMode && dataDir.empty());
    installStandIns(ctx, *standIns, storedProfile ? dataDirectory(dataDir) : std::string(),
                    display ? std::function<bool(const std::string&)>(copyToClipboard) : nullptr);
    auto pictures = std::make_shared<SdlPictureDownloader>();
    ctx.setService<PictureDownloader>(pictures);
    // The poller holds a plain pointer, so it does not keep the downloader alive; the context's
    // service and the variable above do that.
    ctx.addFramePoller([p = pictures.get()] { p->poll(); });
    ctx.setService(std::make_shared<MenuLinks>(*links));
    registerGameScenes(ctx);
    // The name can be checked only now that the scenes are registered, which is why this exit
    // comes so late.
    if (!ctx.scenes().hasScene(scene)) {
        std::cerr << "tablaro: no scene named \"" << scene << "\" in this version\n";
        return 2;
    }
    if (autoplay) {
        // The match scene gets a player for the local seat: the bots' decisions,
        // laid through the touch screen.
        const uint64_t autoplaySeed = ctx.random().seed() + 1;
        // This uses the match scene's own name, so it has to come after registerGameScenes() to
        // take the place of the plain scene. The seed is captured by value because the builder
        // runs later, when the scene is loaded; a game seed of 7 gives the autoplayer 8, a
        // repeatable sequence of its own.
        ctx.scenes().registerScene(multiplayer::SCENE, [autoplaySeed](Context& c) {
            PhotonManager& table = buildMultiplayerScene(c);
            GameObject& player = c.createObject("LocalSeatAutoplay");
            auto& autoplayer = player.addComponent<LocalSeatAutoplay>();
            autoplayer.table = &table;
            autoplayer.seed = autoplaySeed;
        });
        ctx.log().info("the local seat is played by the bot logic");
    }

    WindowOptions window;
    window.width = size.width;
    window.height = size.height;
    window.scene = scene;
    // Both the screenshot and the window take these options, so cards are resolved in the same way
    // in each.
    window.configure = [](SceneRenderer& renderer) { renderer.setCardFaceResolver(matchCardFace); };

    int code = 0;
    std::string error;
    if (screenshotMode) {
        if (!renderScreenshot(ctx, window, after, screenshot, &error)) {
            std::cerr << "tablaro: " << error << "\n";
            code = 1;
        } else {
            std::cout << "wrote " << screenshot << " (" << size.width << "x" << size.height << ", " << after
                      << " s of virtual time, scene " << scene << ")\n";
            // The summary depends on the autoplayer being in the scene at the end, not on the
            // flag: with --autoplay and a run that stays in the menu, nothing is printed here.
            if (auto* player = ctx.findComponent<LocalSeatAutoplay>()) {
                const PhotonManager* table = player->table;
                std::cout << "autoplay: " << player->acts() << " acts, " << player->dragsLaid()
                          << " cards laid by drag; match "
                          << (table && table->match.IsGameOver ? "over" : "running");
                // The top card is read only when the match says that it has one.
                if (table && table->match.hasCurrentVornCard)
                    std::cout << ", on top colour " << table->match.currentVornCard.cardColor << " value "
                              << table->match.currentVornCard.cardValue;
                if (table && table->isVornPlayerTurn) std::cout << ", the local turn";
                if (table && table->colorPickerPanel && table->colorPickerPanel->activeSelf())
                    std::cout << ", choosing a colour";
                std::cout << "\n";
            }
        }
    } else if (display) {
        // The window's own result becomes the exit code, and any value but 0 also prints the
        // error.
        code = runWindow(ctx, window, &error);
        if (code != 0) std::cerr << "tablaro: " << error << "\n";
    } else {
        std::cout << "tablaro: no display is available (" << why << ").\n"
                  << "Running a short headless demo instead; to see the table without a display use\n"
                  << "  tablaro --screenshot table.png --after 2 [--scene NAME] [--size WxH]\n"
                  << "or run under a virtual display: xvfb-run tablaro\n";
        code = runHeadlessDemo(ctx);
    }
    TTF_Quit();
    SDL_Quit();
    return code;
}
