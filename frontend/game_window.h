#pragma once
// Running a context with SDL2: in a resizable window on real time, or
// offscreen on virtual time for a screenshot. The caller builds the context
// (prefs, audio, device) and registers its scenes; these load the first
// scene and drive frames.
#include <functional>
#include <memory>
#include <string>

#include "frontend/scene_renderer.h"
#include "frontend/view_effects.h"

struct SDL_Surface;
struct SDL_Renderer;

namespace tablaro {

class Context;

struct WindowOptions {
    int width = DEFAULT_WINDOW_WIDTH;  // window pixels
    int height = DEFAULT_WINDOW_HEIGHT;
    std::string scene = "menu";
    std::string fontDirectory;  // empty: the default search
    // Called once the renderer exists (for example to give it the card catalogue).
    std::function<void(SceneRenderer&)> configure;
};

// Gives the context a window whose renderer draws outputWidth x outputHeight
// pixels: the device's screen is the whole output, the camera's the
// letterboxed viewport the scene is drawn into.
void attachOutputSize(Context& context, int outputWidth, int outputHeight);

// Whether SDL finds a video device here; `why` tells what failed.
bool videoAvailable(std::string* why);

// Opens the window, loads the scene and runs until the window is closed or
// the game quits. Answers the process exit code; errors go to `error`.
int runWindow(Context& context, const WindowOptions& options, std::string* error);

// An offscreen table: a surface of fixed size with the software renderer,
// the window's tweens and particles, driven on virtual time.
class OffscreenView {
public:
    // Answers nothing (and sets `error`) when the surface or renderer cannot be made.
    static std::unique_ptr<OffscreenView> create(int width, int height, const std::string& fontDirectory,
                                                 std::string* error);
    ~OffscreenView();
    // Sets the camera's and the device's screen size to this view's.
    void attach(Context& context);
    // One frame: the context's tick, then the tweens and particles.
    void step(Context& context, float deltaTime);
    // Frames of 1/60 s until `seconds` have passed.
    void run(Context& context, double seconds);
    // Draws the context's current state into the surface.
    void draw(const Context& context);
    SDL_Surface* surface() const { return surface_; }
    // The pixel at (x, y) from the top left, as RGBA.
    Color pixel(int x, int y) const;
    bool savePng(const std::string& path, std::string* error) const;
    SceneRenderer& renderer() { return *scene_; }
    ViewEffects& effects() { return effects_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    OffscreenView() = default;
    int width_ = 0, height_ = 0;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<SceneRenderer> scene_;
    ViewEffects effects_;
};

// Loads the scene, runs `seconds` of virtual time and writes the last frame as a PNG.
bool renderScreenshot(Context& context, const WindowOptions& options, double seconds, const std::string& pngPath,
                      std::string* error);

}  // namespace tablaro
