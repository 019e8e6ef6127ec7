/*
 * Runs the game in an SDL window at up to 60 frames a second, or into a surface in memory for
 * screenshots. Both ways size the camera and device before loading the first scene, then repeat
 * context.tick followed by effects.update and draw from the result. The window loop handles input
 * ahead of the tick and draws only when the frame's signature changes or the window needs its
 * pixels again. The offscreen way advances by a fixed step, so its simulated time does not depend
 * on how fast the machine runs.
 */
#include "frontend/game_window.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_loadso.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/frame_signature.h"

#include "frontend/pointer.h"
#include "frontend/text_entry.h"
#include "frontend/window_pointer.h"
#include "platform/engine/context.h"

namespace tablaro {

namespace {

constexpr float MAX_FRAME_TIME = 0.1f;  // a stall is not replayed as one huge step
constexpr float VIRTUAL_FRAME = 1.0f / 60.0f;
constexpr int FRAMES_PER_SECOND = 60;

// When the program was loaded, for the time to the first frame.
const auto PROCESS_START = std::chrono::steady_clock::now();

// TABLARO_FRAME_STATS=1 prints the time to the first frame and the count of
// frames drawn (the window benchmark reads them).
bool frameStatsWanted() {
    const char* v = std::getenv("TABLARO_FRAME_STATS");
    return v && *v && std::strcmp(v, "0") != 0;
}

void reportFirstFrame(Context& context) {
    // The duration comes from the steady clock, which changes to the system time do not disturb;
    // the wall time below is only for comparing with times taken outside this process.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - PROCESS_START).count();
    const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
    context.log().info("frontend: first frame drawn " + std::to_string(ms) + " ms after start");
    if (frameStatsWanted())
        std::fprintf(stderr, "tablaro: first frame %lld ms after start, at unix ms %lld\n", static_cast<long long>(ms),
                     static_cast<long long>(wall));
}

bool loadFirstScene(Context& context, const std::string& scene, std::string* error) {
    ContextScope scope(context);
    if (!context.scenes().hasScene(scene)) {
        if (error) *error = "no scene named \"" + scene + "\"";
        return false;
    }
    context.scenes().loadScene(scene);
    return true;
}

// Whether an OpenGL context in this window would be drawn by the CPU: an X
// server without direct rendering (DRI3 or DRI2, as on a virtual display)
// leaves OpenGL to a software rasteriser, which costs more time, threads and
// memory than drawing the frame ourselves. libX11 is the one SDL already
// loaded; nothing is linked for it.
bool openGlRunsOnTheCpu(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the caller's SDL version in the structure and fails without it.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    void* x11 = SDL_LoadObject("libX11.so.6");
    if (!x11) return false;
    using QueryExtension = int (*)(void*, const char*, int*, int*, int*);
    auto query = reinterpret_cast<QueryExtension>(SDL_LoadFunction(x11, "XQueryExtension"));
    // Stays true when XQueryExtension cannot be found, so an undecided case goes on to the
    // accelerated renderer.
    bool direct = true;
    if (query) {
        int opcode = 0, event = 0, error = 0;
        direct = query(info.info.x11.display, "DRI3", &opcode, &event, &error) ||
                 query(info.info.x11.display, "DRI2", &opcode, &event, &error);
    }
    SDL_UnloadObject(x11);
    return !direct;
}

// The display's renderer with vsync; the software renderer drawing straight
// into the window when OpenGL would run on the CPU anyway, and as the
// fallback. A renderer named in SDL_RENDER_DRIVER is SDL's to choose.
SDL_Renderer* makeRenderer(SDL_Window* window, Context& context) {
    const bool chosen = SDL_getenv("SDL_RENDER_DRIVER") != nullptr;
    if (!chosen && openGlRunsOnTheCpu(window)) {
        // Set before the renderer is made: it keeps SDL from presenting the window surface through
        // an accelerated texture, which would bring OpenGL back in.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE)) {
            context.log().info("frontend: no direct rendering on this display: the software renderer draws");
            return r;
        }
    }
    if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC))
        return r;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

}  // namespace

// The camera gets the fitted viewport while the device gets the full output size, so both must be
// updated together whenever the output changes.
void attachOutputSize(Context& context, int outputWidth, int outputHeight) {
    const Viewport vp = fitViewport(outputWidth, outputHeight);
    context.camera().setViewport(vp.width, vp.height);
    context.device().setScreenSize(outputWidth, outputHeight);
}

// On success the video subsystem stays initialised, which runWindow relies on to create its
// window; on failure it is shut down again. A driver that shows nothing passes only if
// SDL_VIDEODRIVER names exactly that driver, so "dummy" chosen by SDL itself is refused.
bool videoAvailable(std::string* why) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (why) *why = SDL_GetError();
        return false;
    }
    // SDL falls back to drivers that show nothing; they count as a display
    // only when asked for by name (SDL_VIDEODRIVER).
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool invisible = driver == "offscreen" || driver == "dummy" || driver == "evdev";
    if (SDL_GetNumVideoDisplays() < 1 || (invisible && !(asked && driver == asked))) {
        if (why) *why = SDL_GetNumVideoDisplays() < 1 ? "no video display" : "only the invisible \"" + driver + "\" video driver";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

// Returns 0 after a normal quit, 1 when there is no display, window or renderer, and 2 when the
// first scene does not exist.
int runWindow(Context& context, const WindowOptions& options, std::string* error) {
    if (!videoAvailable(error)) return 1;
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    SDL_Window* window = SDL_CreateWindow("Tablaro", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                                          options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        if (error) *error = std::string("cannot open the window: ") + SDL_GetError();
        return 1;
    }
    SDL_SetWindowMinimumSize(window, 180, 320);
    SDL_StartTextInput();  // typed text reaches the focused text entry
    SDL_Renderer* renderer = makeRenderer(window, context);
    if (!renderer) {
        if (error) *error = std::string("cannot make a renderer: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        return 1;
    }
    int code = 0;
    {
        // The inner block makes the scene renderer go out of scope before SDL_DestroyRenderer
        // below, since its textures belong to that renderer. A failed scene load therefore sets
        // code instead of returning early.
        SceneRenderer scene(renderer, options.fontDirectory);
        if (options.configure) options.configure(scene);
        if (!scene.fonts().available())
            context.log().warn("frontend: texts are not drawn: " + scene.fonts().lastError());
        ViewEffects effects;
        WindowPointer pointer;
        if (frameStatsWanted() && context.log().level() > LogLevel::Info) context.log().setLevel(LogLevel::Info);
        // Asks the renderer and not the window, because on a high-DPI display the output has more
        // pixels than the window has units.
        auto syncSize = [&] {
            int outW = 1, outH = 1;
            SDL_GetRendererOutputSize(renderer, &outW, &outH);
            attachOutputSize(context, outW, outH);
        };
        syncSize();
        if (!loadFirstScene(context, options.scene, error)) {
            code = 2;
        } else {
            const Uint64 frequency = SDL_GetPerformanceFrequency();
            const Uint64 period = std::max<Uint64>(1, frequency / FRAMES_PER_SECOND);
            Uint64 last = SDL_GetPerformanceCounter();
            Uint64 nextFrame = last;
            // The starting 0 is no real fingerprint; mustDraw starts true, so the first frame is
            // drawn whatever its signature is.
            uint64_t shown = 0;       // the fingerprint of the frame on screen
            bool mustDraw = true;     // the window lost or changed its pixels
            long long frames = 0, drawn = 0;
            bool running = true;
            while (running) {
                SDL_Event e;
                // The queue is emptied before the tick, so input acts on the frame that is about
                // to run.
                while (SDL_PollEvent(&e)) {
                    if (e.type == SDL_QUIT) running = false;
                    if (e.type == SDL_WINDOWEVENT) {
                        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) syncSize();
                        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                            e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_RESTORED)
                            mustDraw = true;
                    }
                    WindowGeometry g;
                    // Read again for each event, because a resize earlier in the same batch
                    // changes how pointer positions map to the output.
                    SDL_GetWindowSize(window, &g.windowWidth, &g.windowHeight);
                    SDL_GetRendererOutputSize(renderer, &g.outputWidth, &g.outputHeight);
                    pointer.handle(e, context, g);
                    // Typed text goes to the focused text entry.
                    if (e.type == SDL_TEXTINPUT) deliverTypedText(context, e.text.text);
                    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_BACKSPACE) deliverBackspace(context);
                }
                const Uint64 now = SDL_GetPerformanceCounter();
                // Counter ticks divided by the frequency give seconds; a stall of 3 seconds still
                // advances the game by only 0.1.
                const float dt = std::min(MAX_FRAME_TIME, static_cast<float>(now - last) / frequency);
                last = now;
                context.tick(dt);
                effects.update(context, dt);
                int outW = 1, outH = 1;
                SDL_GetRendererOutputSize(renderer, &outW, &outH);
                // A frame that would draw what is already on screen is not drawn again.
                const uint64_t signature = frameSignature(context, effects, outW, outH);
                ++frames;
                if (mustDraw || signature != shown) {
                    scene.draw(context, effects, outW, outH);
                    SDL_RenderPresent(renderer);
                    shown = signature;
                    mustDraw = false;
                    if (drawn++ == 0) reportFirstFrame(context);
                }
                // Checked after drawing, so the frame in which the game asked to quit is still
                // completed.
                if (context.device().quitRequested()) running = false;
                // At most FRAMES_PER_SECOND frames: vsync paces a presented frame,
                // a sleeping wait every other one (and every one without vsync).
                nextFrame += period;
                const Uint64 after = SDL_GetPerformanceCounter();
                // With a counter of 1,000,000,000 ticks a second the period is 16,666,666. A first
                // frame ending 4 ms after the start has 12,666,666 ticks left and sleeps 12 ms,
                // rounded down. One ending at 40 ms is past two periods, so the schedule restarts
                // from there without sleeping.
                if (after >= nextFrame + period) nextFrame = after;  // fell behind: no burst to catch up
                if (after < nextFrame) SDL_Delay(static_cast<Uint32>((nextFrame - after) * 1000 / frequency));
            }
            if (frameStatsWanted())
                std::fprintf(stderr, "tablaro: frames: %lld run, %lld drawn\n", frames, drawn);
        }
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return code;
}

std::unique_ptr<OffscreenView> OffscreenView::create(int width, int height, const std::string& fontDirectory,
                                                     std::string* error) {
    if (width < 16 || height < 16 || width > 8192 || height > 8192) {
        if (error) *error = "the size must be between 16x16 and 8192x8192";
        return nullptr;
    }
    std::unique_ptr<OffscreenView> v(new OffscreenView());
    v->width_ = width;
    v->height_ = height;
    v->surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (v->surface_) v->sdl_ = SDL_CreateSoftwareRenderer(v->surface_);
    // One test covers both failures, since without a surface no renderer is made. Returning null
    // lets the unique_ptr's destructor release whatever was already created.
    if (!v->sdl_) {
        if (error) *error = std::string("cannot make the offscreen renderer: ") + SDL_GetError();
        return nullptr;
    }
    v->scene_ = std::make_unique<SceneRenderer>(v->sdl_, fontDirectory);
    return v;
}

OffscreenView::~OffscreenView() {
    scene_.reset();  // its textures belong to the renderer
    if (sdl_) SDL_DestroyRenderer(sdl_);
    // Freed last, because the software renderer draws into this surface.
    if (surface_) SDL_FreeSurface(surface_);
}

void OffscreenView::attach(Context& context) { attachOutputSize(context, width_, height_); }

void OffscreenView::step(Context& context, float deltaTime) {
    context.tick(deltaTime);
    effects_.update(context, deltaTime);
}

// Steps until at least the given time has passed: 0.04 seconds takes 3 steps of 1/60, and 0 takes
// none.
void OffscreenView::run(Context& context, double seconds) {
    double elapsed = 0;
    while (elapsed < seconds) {
        step(context, VIRTUAL_FRAME);
        elapsed += VIRTUAL_FRAME;
    }
}

void OffscreenView::draw(const Context& context) {
    scene_->draw(context, effects_, width_, height_);
    // The software renderer may still hold queued drawing commands; presenting flushes them into
    // surface_, which pixel and savePng read.
    SDL_RenderPresent(sdl_);
}

// A position outside the image gives transparent black instead of an error.
Color OffscreenView::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    // Rows are found through the pitch, as a surface may pad them; the four bytes are copied out
    // so that no aligned 32-bit read is needed.
    const auto* row = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch;
    Uint32 value;
    std::memcpy(&value, row + x * 4, 4);
    Color c;
    SDL_GetRGBA(value, surface_->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

bool OffscreenView::savePng(const std::string& path, std::string* error) const {
    if (IMG_SavePNG(surface_, path.c_str()) != 0) {
        if (error) *error = "cannot write " + path + ": " + IMG_GetError();
        return false;
    }
    return true;
}

// The order matters: configure runs before anything is drawn, and attach comes before the scene
// loads so that the scene starts with the final screen size. Negative seconds count as 0, which
// draws the scene as loaded, without a tick. The view is released on every return, and false comes
// with a reason in error if one was passed.
bool renderScreenshot(Context& context, const WindowOptions& options, double seconds, const std::string& pngPath,
                      std::string* error) {
    auto view = OffscreenView::create(options.width, options.height, options.fontDirectory, error);
    if (!view) return false;
    if (options.configure) options.configure(view->renderer());
    if (!view->renderer().fonts().available())
        context.log().warn("frontend: texts are not drawn: " + view->renderer().fonts().lastError());
    view->attach(context);
    if (!loadFirstScene(context, options.scene, error)) return false;
    view->run(context, std::max(0.0, seconds));
    view->draw(context);
    return view->savePng(pngPath, error);
}

}  // namespace tablaro
