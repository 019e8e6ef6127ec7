#pragma once
// Draws one context's scene objects into an SDL renderer: images (program
// drawn art, else a plain rectangle of the image colour), labels with the
// colour tag, rotation, the tweens and particles of ViewEffects, through the
// main camera in world units inside a letterboxed viewport.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <SDL_rect.h>

#include "frontend/card_art.h"
#include "frontend/fonts.h"
#include "frontend/pointer.h"
#include "frontend/view_effects.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace tablaro {

class Context;
class GameObject;
class Label;
struct WorldRect;

class SceneRenderer {
public:
    explicit SceneRenderer(SDL_Renderer* renderer, std::string fontDirectory = "");
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    void setCardFaceResolver(CardFaceResolver resolver);
    // The colour outside the viewport and behind the table.
    Color barColor{12, 12, 14, 255};
    Color tableColor{14, 84, 60, 255};

    // Draws a full frame into the renderer's current target of the given
    // output size (no present). The camera's screen size must already be the
    // viewport's.
    void draw(const Context& context, const ViewEffects& effects, int outputWidth, int outputHeight);

    // The drawn rectangle of every label that is drawn now, in viewport
    // pixels (origin top left), without tweens: where its text rests after
    // wrapping, shrinking and moving inside the viewport.
    struct LabelExtent {
        const GameObject* object = nullptr;
        float x = 0, y = 0, width = 0, height = 0;
        int pixelSize = 0;  // the font size it is drawn at
    };
    std::vector<LabelExtent> labelExtents(const Context& context, int outputWidth, int outputHeight);

    Fonts& fonts() { return fonts_; }
    // Textures in the cache now (tests and the leak check).
    size_t cachedTextures() const { return sprites_.size() + texts_.size(); }

private:
    struct Cached {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        unsigned long long lastUsed = 0;
    };
    template <class Make>
    Cached* cachedTexture(const std::string& key, Make make);
    Cached* spriteTexture(const std::string& sprite);
    // Art made at the drawn size: panels and buttons (round corners stay
    // round) and the timer ring at its fill.
    Cached* sizedTexture(const std::string& key, SDL_Surface* (*make)(int, int, float), int w, int h, float fill);
    // wrapWidth: break lines wider than this many pixels at spaces; 0 never.
    Cached* textTexture(const Label& label, int pixelSize, int wrapWidth);
    void evictUnused();
    struct LabelPlace {
        SDL_Texture* texture = nullptr;
        SDL_FRect rect{};  // viewport pixels
        int pixelSize = 0;
    };
    bool placeLabel(const GameObject& object, const Label& label, const WorldRect& base, float ppu, SDL_FPoint centre,
                    int viewWidth, int viewHeight, LabelPlace& out);

    SDL_Renderer* renderer_;
    Fonts fonts_;
    CardFaceResolver resolver_;
    SDL_Texture* white_ = nullptr;
    std::map<std::string, Cached> sprites_;
    std::map<std::string, Cached> texts_;
    unsigned long long frame_ = 0;
};

}  // namespace tablaro
