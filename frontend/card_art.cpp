/*
 * Paints the game's pictures in memory through an SDL software renderer and hands them over as
 * surfaces. makeSpriteArt maps a sprite name to one of the make functions, to a copied downloaded
 * picture or to a small drawing of its own. A drawing function creates a Canvas, tests ok(),
 * paints from back to front and ends with release(), so later shapes cover earlier ones. Filled
 * shapes other than plain rectangles go through Canvas::polygon. A null result means that the
 * canvas could not be made or that the name was not understood.
 */
#include "frontend/card_art.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "frontend/downloaded_pictures.h"
#include "frontend/fonts.h"

namespace tablaro {

namespace {

constexpr float PI = 3.14159265358979f;

// A surface with a software renderer on it, for drawing one piece of art.
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h) {
        // If either SDL call fails, renderer_ stays null. The drawing methods don't test for that,
        // so ok() has to be asked before the first of them.
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
        if (renderer_) {
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            // The surface starts fully transparent, which leaves the area outside the shapes
            // see-through. Blending is switched on only afterwards, so half-transparent colours
            // mix with what is already painted.
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
            SDL_RenderClear(renderer_);
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        }
    }
    ~Canvas() {
        // The renderer goes first because it draws on the surface. After release() both pointers
        // are null and nothing is freed here.
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    bool ok() const { return renderer_ != nullptr; }
    // Hands the finished surface to the caller.
    SDL_Surface* release() {
        if (renderer_) {
            // SDL may queue drawing calls; presenting carries them out on the surface before the
            // renderer is destroyed.
            SDL_RenderPresent(renderer_);
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        }
        SDL_Surface* s = surface_;
        // Clearing the pointer passes ownership on: the caller now has to free the surface, and a
        // second release() would answer null.
        surface_ = nullptr;
        return s;
    }

    void polygon(const std::vector<SDL_FPoint>& ring, Color c) {
        if (ring.size() < 3) return;
        // Fills the ring as a fan of triangles around the average of its points, one for each
        // edge, with the modulo closing the last edge to the first point. This suits convex rings;
        // in a deeply notched one that centre could fall outside and the triangles would spill
        // over the outline. A ring of 64 points sends 192 vertices.
        float cx = 0, cy = 0;
        for (auto p : ring) cx += p.x, cy += p.y;
        cx /= ring.size(), cy /= ring.size();
        std::vector<SDL_Vertex> v;
        const SDL_Color col{c.r, c.g, c.b, c.a};
        for (size_t i = 0; i < ring.size(); ++i) {
            const SDL_FPoint a = ring[i], b = ring[(i + 1) % ring.size()];
            v.push_back({{cx, cy}, col, {0, 0}});
            v.push_back({a, col, {0, 0}});
            v.push_back({b, col, {0, 0}});
        }
        SDL_RenderGeometry(renderer_, nullptr, v.data(), static_cast<int>(v.size()), nullptr, 0);
    }
    // rx and ry are half axes. As y grows downwards, a positive angle turns the shape clockwise on
    // the screen: at 30 degrees the point (rx, 0) moves to about (0.87 rx, 0.5 rx), to the lower
    // right.
    void ellipse(float cx, float cy, float rx, float ry, float angleDeg, Color c) {
        std::vector<SDL_FPoint> ring;
        const float a = angleDeg * PI / 180;
        for (int i = 0; i < 64; ++i) {
            const float t = 2 * PI * i / 64;
            const float x = rx * std::cos(t), y = ry * std::sin(t);
            ring.push_back({cx + x * std::cos(a) - y * std::sin(a), cy + x * std::sin(a) + y * std::cos(a)});
        }
        polygon(ring, c);
    }
    void roundRect(float x, float y, float w, float h, float r, Color c) {
        // The cap keeps opposite corners from overlapping. A radius of half the height gives a bar
        // with fully round ends, as the toggle's track uses.
        r = std::min({r, w / 2, h / 2});
        // Corners clockwise on the screen (y down): top right, bottom right, bottom left, top left.
        const float cx[4] = {x + w - r, x + w - r, x + r, x + r};
        const float cy[4] = {y + r, y + h - r, y + h - r, y + r};
        std::vector<SDL_FPoint> ring;
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i <= 8; ++i) {
                // Each corner sweeps 90 degrees in nine points: k = 0 runs from -90 to 0 for the
                // top right, k = 1 from 0 to 90 for the bottom right. The straight sides come from
                // joining the end of one arc to the start of the next.
                const float a = (-90.0f + 90.0f * k + 90.0f * i / 8) * PI / 180;
                ring.push_back({cx[k] + r * std::cos(a), cy[k] + r * std::sin(a)});
            }
        polygon(ring, c);
    }
    void rect(float x, float y, float w, float h, Color c) {
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        const SDL_FRect r{x, y, w, h};
        SDL_RenderFillRectF(renderer_, &r);
    }
    // Text centred at (cx, cy); with `shadow` a dark copy lies under it.
    void text(Fonts& fonts, const std::string& s, int px, float cx, float cy, Color c, bool bold = true,
              bool shadow = false) {
        TTF_Font* font = fonts.get(px, bold);
        // Without a font the text is left out and the rest of the picture is still made.
        if (!font || s.empty()) return;
        // The shadow is painted first so that it lies below, and passing false stops the recursion
        // after one level. At 50 pixels it is shifted by 3 each way.
        if (shadow) text(fonts, s, px, cx + px * 0.06f, cy + px * 0.06f, {0, 0, 0, 160}, bold, false);
        SDL_Surface* t = TTF_RenderUTF8_Blended(font, s.c_str(), {c.r, c.g, c.b, c.a});
        if (!t) return;
        SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer_, t);
        if (tex) {
            const SDL_FRect dst{cx - t->w / 2.0f, cy - t->h / 2.0f, static_cast<float>(t->w), static_cast<float>(t->h)};
            SDL_RenderCopyF(renderer_, tex, nullptr, &dst);
            SDL_DestroyTexture(tex);
        }
        SDL_FreeSurface(t);
    }
    int width() const { return w_; }
    int height() const { return h_; }

private:
    int w_, h_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

const Color WHITE{255, 255, 255, 255};
const Color INK{24, 24, 28, 255};

// The white rim and the coloured field every face shares.
void cardBase(Canvas& c, Color field) {
    // The margins are taken from the width on all four sides, which keeps the rim equally wide: at
    // W = 100 the field starts at 7, is 86 wide and leaves 7 on the right.
    const float W = static_cast<float>(c.width()), H = static_cast<float>(c.height());
    c.roundRect(0, 0, W, H, W * 0.1f, {40, 40, 40, 255});
    c.roundRect(2, 2, W - 4, H - 4, W * 0.09f, WHITE);
    c.roundRect(W * 0.07f, W * 0.07f, W * 0.86f, H - W * 0.14f, W * 0.07f, field);
}

bool parseIndex(const std::string& text, int& out) {
    // Six digits at most keep the value at or below 999999, so the sum cannot overflow an int.
    // Signs and blanks are refused, and `out` is left untouched on failure.
    if (text.empty() || text.size() > 6) return false;
    int v = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
        v = v * 10 + (ch - '0');
    }
    out = v;
    return true;
}

}  // namespace

Color cardColor(int color) {
    switch (color) {
        case 0: return {214, 40, 40, 255};    // red
        case 1: return {240, 190, 20, 255};   // yellow
        case 2: return {40, 160, 70, 255};    // green
        case 3: return {30, 100, 210, 255};   // blue
        default: return {28, 28, 30, 255};    // black
    }
}

std::string cardFaceSymbol(const CardFace& face) {
    if (face.value >= 0 && face.value <= 9) return std::to_string(face.value);
    switch (face.value) {
        case 10: return "+2";
        case 11: return "\u21C4";  // two arrows, one each way
        case 12: return "\u2298";  // a slashed circle
        case 13: return "W";
        case 14: return "+4";
        default: return "?";
    }
}

SDL_Surface* makeCardFace(const CardFace& face, Fonts& fonts) {
    Canvas c(CARD_ART_WIDTH, CARD_ART_HEIGHT);
    if (!c.ok()) return nullptr;
    const float W = CARD_ART_WIDTH, H = CARD_ART_HEIGHT;
    const bool wild = face.value == 13 || face.value == 14;
    const Color field = cardColor(face.color);
    cardBase(c, field);
    // The tilted white oval in the middle.
    c.ellipse(W / 2, H / 2, W * 0.36f, H * 0.36f, 30, WHITE);
    const std::string symbol = cardFaceSymbol(face);
    if (wild && face.color == 4) {
        // A wild card without a chosen colour shows the four colours in its oval.
        for (int q = 0; q < 4; ++q) {
            std::vector<SDL_FPoint> wedge{{W / 2, H / 2}};
            for (int i = 0; i <= 12; ++i) {
                // Twelve steps of 7.5 degrees make 90, so a wedge ends exactly where the next
                // begins. The points then get the same 30 degree tilt as the white oval, and the
                // radius of 0.31 against its 0.36 leaves a white edge.
                const float t = (q * 90 + i * 7.5f + 30) * PI / 180;
                const float x = W * 0.31f * std::cos(t), y = H * 0.31f * std::sin(t);
                const float a = 30 * PI / 180;
                wedge.push_back({W / 2 + x * std::cos(a) - y * std::sin(a), H / 2 + x * std::sin(a) + y * std::cos(a)});
            }
            c.polygon(wedge, cardColor(q));
        }
        c.text(fonts, symbol, static_cast<int>(W * 0.36f), W / 2, H / 2, WHITE, true, true);
    } else {
        // symbol.size() counts UTF-8 bytes, so the one-character slashed circle counts as 3. It
        // and "+4" get the larger size; digits, "+2", the double arrow and "W" get 0.46.
        c.text(fonts, symbol, static_cast<int>(W * (symbol.size() > 1 && face.value > 11 ? 0.5f : 0.46f)), W / 2,
               H / 2, wild ? cardColor(face.color) : field, true, true);
    }
    // The corners: the symbol again, small, in white.
    const int small = static_cast<int>(W * 0.2f);
    c.text(fonts, symbol, small, W * 0.2f, W * 0.22f, WHITE, true, true);
    // The second corner mirrors the position of the first, but the symbol stays upright.
    c.text(fonts, symbol, small, W * 0.8f, H - W * 0.22f, WHITE, true, true);
    return c.release();
}

SDL_Surface* makeUnknownCardFace(const std::string& idText, Fonts& fonts) {
    Canvas c(CARD_ART_WIDTH, CARD_ART_HEIGHT);
    if (!c.ok()) return nullptr;
    cardBase(c, {120, 120, 128, 255});
    c.text(fonts, "#" + idText, static_cast<int>(CARD_ART_WIDTH * 0.25f), CARD_ART_WIDTH / 2.0f,
           CARD_ART_HEIGHT / 2.0f, WHITE, true, true);
    return c.release();
}

SDL_Surface* makeCardBack(Fonts& fonts) {
    Canvas c(CARD_ART_WIDTH, CARD_ART_HEIGHT);
    if (!c.ok()) return nullptr;
    const float W = CARD_ART_WIDTH, H = CARD_ART_HEIGHT;
    cardBase(c, INK);
    c.ellipse(W / 2, H / 2, W * 0.36f, H * 0.36f, 30, cardColor(0));
    c.text(fonts, "TABLARO", static_cast<int>(W * 0.15f), W / 2, H / 2, cardColor(1), true, true);
    return c.release();
}

SDL_Surface* makeAvatar(int index, Fonts&) {
    constexpr int S = 128;
    Canvas c(S, S);
    if (!c.ok()) return nullptr;
    static const Color palette[] = {{90, 110, 140, 255}, {200, 90, 60, 255},  {70, 150, 120, 255},
                                    {150, 90, 170, 255}, {210, 160, 50, 255}, {60, 130, 200, 255},
                                    {180, 70, 110, 255}, {100, 160, 60, 255}, {120, 100, 80, 255}};
    // The cast keeps the remainder from going negative for a negative index. Nine backgrounds
    // repeat, so 1 and 10 share one.
    const Color bg = palette[static_cast<unsigned>(index) % (sizeof palette / sizeof palette[0])];
    c.ellipse(S / 2.0f, S / 2.0f, S / 2.0f, S / 2.0f, 0, WHITE);
    c.ellipse(S / 2.0f, S / 2.0f, S / 2.0f - 4, S / 2.0f - 4, 0, bg);
    // Head and shoulders.
    const Color skin{245, 222, 200, 255};
    c.ellipse(S / 2.0f, S * 0.42f, S * 0.17f, S * 0.19f, 0, skin);
    // The ellipse reaches below the canvas (0.92 + 0.26 of S), so the lower edge cuts it and only
    // the shoulders show.
    c.ellipse(S / 2.0f, S * 0.92f, S * 0.32f, S * 0.26f, 0, skin);
    // Hair tells apart the pictures that share a background.
    static const Color hair[] = {{70, 45, 30, 255}, {25, 25, 30, 255}, {225, 190, 90, 255}, {170, 70, 35, 255}};
    // Nine backgrounds and four hair colours share no factor, so pictures 0 to 35 all differ: 0
    // and 9 have the same background but hair 0 and 3.
    c.ellipse(S / 2.0f, S * 0.29f, S * 0.18f, S * 0.09f, 0, hair[static_cast<unsigned>(index) * 7 % 4]);
    return c.release();
}

SDL_Surface* makeSuitCard(int id, Fonts& fonts) {
    Canvas c(CARD_ART_WIDTH, CARD_ART_HEIGHT);
    if (!c.ok()) return nullptr;
    const float W = CARD_ART_WIDTH, H = CARD_ART_HEIGHT;
    // Ids run by suit (spade, heart, club, diamond), each from its ace down to its two.
    static const char* suits[] = {"\u2660", "\u2665", "\u2663", "\u2666"};
    static const char* ranks[] = {"A", "K", "Q", "J", "10", "9", "8", "7", "6", "5", "4", "3", "2"};
    // The id must be 0 to 51, since it indexes both tables unchecked; makeSpriteArt tests this
    // before it calls. Id 17 gives suit 1, a heart, and rank 4, the "10".
    const int suit = id / 13;
    const Color ink = suit == 1 || suit == 3 ? cardColor(0) : INK;
    c.roundRect(0, 0, W, H, W * 0.1f, {40, 40, 40, 255});
    c.roundRect(2, 2, W - 4, H - 4, W * 0.09f, WHITE);
    c.text(fonts, ranks[id % 13], static_cast<int>(W * 0.2f), W * 0.18f, W * 0.2f, ink);
    c.text(fonts, suits[suit], static_cast<int>(W * 0.18f), W * 0.18f, W * 0.42f, ink, false);
    c.text(fonts, suits[suit], static_cast<int>(W * 0.6f), W / 2, H / 2, ink, false);
    c.text(fonts, ranks[id % 13], static_cast<int>(W * 0.2f), W * 0.82f, H - W * 0.2f, ink);
    return c.release();
}

SDL_Surface* makeSpriteArt(const std::string& sprite, const CardFaceResolver& resolver, Fonts& fonts) {
    if (sprite == "card_back") return makeCardBack(fonts);
    if (sprite.rfind("picture/", 0) == 0) return copyDownloadedPicture(sprite);
    if (sprite.rfind("card/", 0) == 0) {
        // The resolver may be unset or have no answer. Either way "card/57" still gets a picture,
        // a grey face reading "#57".
        if (resolver)
            if (auto face = resolver(sprite)) return makeCardFace(*face, fonts);
        return makeUnknownCardFace(sprite.substr(5), fonts);
    }
    int n = 0;
    if (sprite.rfind("avatar/", 0) == 0 && parseIndex(sprite.substr(7), n)) return makeAvatar(n, fonts);
    if (sprite.rfind("suit_card/", 0) == 0 && parseIndex(sprite.substr(10), n) && n < 52) return makeSuitCard(n, fonts);
    for (const char* prefix : {"wild/", "wild4/"}) {
        const std::string p = prefix;
        // The number is the chosen colour: "wild/2" gives value 13 on green. As it is at most 3,
        // makeCardFace never takes its four-colour branch here.
        if (sprite.rfind(p, 0) == 0 && parseIndex(sprite.substr(p.size()), n) && n <= 3)
            return makeCardFace({n, p == "wild/" ? 13 : 14}, fonts);
    }
    if (sprite == "toggle_on" || sprite == "toggle_off") return makeToggleArt(sprite == "toggle_on");
    if (sprite == "arrow") {
        // Points down at the chosen card: a shaft and a head.
        Canvas c(96, 128);
        if (!c.ok()) return nullptr;
        const Color gold{250, 195, 40, 255};
        c.rect(34, 0, 28, 70, gold);
        // The head starts at 62, above the shaft's end at 70, so the two overlap and no gap shows
        // between them.
        c.polygon({{4, 62}, {92, 62}, {48, 126}}, gold);
        return c.release();
    }
    if (sprite == "trophy") {
        Canvas c(128, 128);
        if (!c.ok()) return nullptr;
        const Color gold{250, 195, 40, 255}, dark{190, 140, 20, 255};
        // The handles are full ellipses painted before the cup, which then hides their inner
        // parts.
        c.ellipse(22, 40, 18, 22, 0, dark);  // the handles
        c.ellipse(106, 40, 18, 22, 0, dark);
        c.polygon({{18, 10}, {110, 10}, {96, 70}, {32, 70}}, gold);  // the cup
        // As wide as the cup's lower edge, from 32 to 96, this ellipse rounds off the flat bottom.
        c.ellipse(64, 68, 32, 16, 0, gold);
        c.rect(56, 76, 16, 26, dark);  // stem and foot
        c.roundRect(34, 100, 60, 20, 6, gold);
        return c.release();
    }
    if (sprite == "card_holder") {
        // The tray the computer's cards sit in: a faint rounded field.
        Canvas c(256, 96);
        if (!c.ok()) return nullptr;
        c.roundRect(0, 0, 256, 96, 24, {255, 255, 255, 40});
        return c.release();
    }
    if (sprite == "you_win") {
        Canvas c(512, 160);
        if (!c.ok()) return nullptr;
        c.roundRect(0, 0, 512, 160, 40, {20, 30, 40, 220});
        c.text(fonts, "YOU WIN!", 84, 256, 80, {250, 195, 40, 255}, true, true);
        return c.release();
    }
    if (sprite == "circle") {
        Canvas c(128, 128);
        if (!c.ok()) return nullptr;
        c.ellipse(64, 64, 64, 64, 0, WHITE);
        return c.release();
    }
    // Unknown names end here, and so do known prefixes with a bad number, such as "wild/7" or
    // "suit_card/52".
    return nullptr;
}

SDL_Surface* makeToggleArt(bool on) {
    constexpr int W = 128, H = 60;
    Canvas c(W, H);
    if (!c.ok()) return nullptr;
    // A switch: a green track with the knob on the right, or a grey one with it on the left.
    c.roundRect(0, 0, W, H, H / 2.0f, on ? Color{60, 180, 90, 255} : Color{110, 116, 124, 255});
    // The knob's centre is at 98 or 30, and its radius of 25 leaves 5 pixels of track around it.
    const float knobX = on ? W - H / 2.0f : H / 2.0f;
    c.ellipse(knobX, H / 2.0f, H / 2.0f - 5, H / 2.0f - 5, 0, WHITE);
    return c.release();
}

SDL_Surface* makePanelArt(int width, int height) {
    // Sizes below 4, zero and negative ones included, are raised to 4, so the surface can differ
    // from what was asked.
    Canvas c(std::max(width, 4), std::max(height, 4));
    if (!c.ok()) return nullptr;
    const float r = std::min(c.width(), c.height()) * 0.22f;
    c.roundRect(0, 0, static_cast<float>(c.width()), static_cast<float>(c.height()), r, {255, 255, 255, 255});
    return c.release();
}

SDL_Surface* makeRingArt(int size, float fill) {
    size = std::max(size, 8);
    Canvas c(size, size);
    if (!c.ok()) return nullptr;
    const float R = size / 2.0f, inner = R * 0.78f;
    // A full ring has 96 steps, so a fill of 0.25 draws 24. The lower bound of 1 lets a tiny
    // positive fill show a sliver.
    const int steps = std::max(1, static_cast<int>(std::lround(96 * std::clamp(fill, 0.0f, 1.0f))));
    // Needed because of that lower bound: an empty ring would otherwise show one step. The caller
    // gets a transparent surface, not null.
    if (fill <= 0) return c.release();
    for (int i = 0; i < steps; ++i) {
        // Starting at -90 puts the first step at the top, and the ring grows clockwise; 24 steps
        // of 3.75 degrees end at the right-hand side.
        const float a0 = (-90 + 360.0f * i / 96) * PI / 180, a1 = (-90 + 360.0f * (i + 1) / 96) * PI / 180;
        c.polygon({{R + inner * std::cos(a0), R + inner * std::sin(a0)},
                   {R + R * std::cos(a0), R + R * std::sin(a0)},
                   {R + R * std::cos(a1), R + R * std::sin(a1)},
                   {R + inner * std::cos(a1), R + inner * std::sin(a1)}},
                  {255, 255, 255, 255});
    }
    return c.release();
}

}  // namespace tablaro
