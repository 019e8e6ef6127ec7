/*
 * Draws a context's current state through an SDL renderer: bars and table first, then images and
 * labels in draw-list order, then sparks and the screen fade. Pictures and texts are composed as
 * surfaces, kept as textures in two keyed caches, and tinted, stretched or turned while drawing.
 * Each draw advances a frame counter that stamps the entries it uses; texts left unstamped for
 * long are dropped, while sprites stay until the card face resolver changes or the renderer is
 * destroyed. Label placement is one routine shared by drawing and by the extent query, so both
 * wrap, shrink and shift a text by the same rules.
 */
#include "frontend/scene_renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "frontend/draw_list.h"
#include "frontend/frame_signature.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "platform/engine/rich_text.h"

namespace tablaro {

namespace {

// Counted in calls of draw and checked on each 60th: a text last used in frame 10 is dropped in
// frame 360, the first check more than 300 frames later.
constexpr unsigned long long TEXT_KEEP_FRAMES = 300;
constexpr float MIN_TEXT_SHARE = 0.4f;  // a text shrinks to fit down to this share of its size
constexpr float BOX_LINE_ROOM = 1.2f;   // a line's height may exceed its box's by this factor
constexpr float PANEL_TEXT_MARGIN = 4;  // pixels kept free at a panel's sides

// The panel or button a text sits on: its nearest ancestor drawn as one.
const GameObject* panelUnder(const GameObject& object) {
    // The search starts at the parent, so a label on the panel object itself is not bounded by
    // that panel.
    for (const GameObject* o = object.parent(); o; o = o->parent())
        if (const auto* image = o->getComponent<Image>())
            if (image->sprite == "panel" || image->sprite == "button") return o;
    return nullptr;
}

// One output line as coloured runs from left to right; a blank line has no runs.
struct Line {
    std::vector<richtext::Span> spans;
};

// Cuts the label's runs at newlines, each piece keeping its run's colour. Starting with one line
// keeps lines.back() valid. "a\n\nb" gives three lines, the middle one without runs; it still
// counts towards the height of the text block.
std::vector<Line> splitLines(const Label& label) {
    std::vector<richtext::Span> spans;
    if (label.richText)
        spans = richtext::parse(label.text, label.color);
    else
        spans.push_back({label.text, label.color});
    std::vector<Line> lines(1);
    for (const auto& span : spans) {
        size_t from = 0;
        while (true) {
            const size_t nl = span.text.find('\n', from);
            const std::string piece = span.text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
            if (!piece.empty()) lines.back().spans.push_back({piece, span.color});
            if (nl == std::string::npos) break;
            lines.emplace_back();
            from = nl + 1;
        }
    }
    return lines;
}

// Breaks lines wider than maxWidth pixels at spaces, keeping each run's colour.
std::vector<Line> wrapLines(const std::vector<Line>& lines, TTF_Font* font, int maxWidth) {
    // A width of 0 means no wrapping; placeLabel passes it for labels without a box.
    if (maxWidth <= 0) return lines;
    std::vector<Line> out;
    for (const Line& line : lines) {
        out.emplace_back();
        int width = 0;
        // Lives across runs, so a word that changes colour halfway is not torn apart at the colour
        // change.
        bool afterSpace = false;  // a line breaks only where a space was
        for (const auto& span : line.spans) {
            size_t from = 0;
            while (from < span.text.size()) {
                size_t end = span.text.find(' ', from);
                // The space stays with the word before it and counts in its width: at 60 of 100
                // pixels, a word measuring 42 with its space moves to the next line.
                end = end == std::string::npos ? span.text.size() : end + 1;
                const std::string word = span.text.substr(from, end - from);
                int w = 0, h = 0;
                TTF_SizeUTF8(font, word.c_str(), &w, &h);
                // The width > 0 test keeps an overlong word from leaving an empty line before it.
                // Such a word is not split; it overflows maxWidth, and placeLabel then tries
                // smaller sizes.
                if (width > 0 && afterSpace && width + w > maxWidth) {
                    out.emplace_back();
                    width = 0;
                }
                afterSpace = word.back() == ' ';
                auto& spans = out.back().spans;
                // Joining neighbours of one colour lets textTexture render them as one surface
                // instead of one for each word.
                if (!spans.empty() && spans.back().color == span.color)
                    spans.back().text += word;
                else
                    spans.push_back({word, span.color});
                width += w;
                from = end;
            }
        }
    }
    return out;
}

std::string colorKey(Color c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
    return buf;
}

}  // namespace

// The one-pixel white texture stands in for images without a sprite: colour modulation multiplies,
// so white comes out as exactly the image's colour. The SDL renderer is borrowed, not owned.
SceneRenderer::SceneRenderer(SDL_Renderer* renderer, std::string fontDirectory)
    : renderer_(renderer), fonts_(std::move(fontDirectory)) {
    SDL_Surface* px = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGBA32);
    if (px) {
        SDL_FillRect(px, nullptr, SDL_MapRGBA(px->format, 255, 255, 255, 255));
        white_ = SDL_CreateTextureFromSurface(renderer_, px);
        SDL_FreeSurface(px);
        if (white_) SDL_SetTextureBlendMode(white_, SDL_BLENDMODE_BLEND);
    }
}

// The textures belong to this object. SDL_DestroyRenderer frees a renderer's textures too, so this
// object must be destroyed before its SDL renderer.
SceneRenderer::~SceneRenderer() {
    for (auto& [k, c] : sprites_)
        if (c.texture) SDL_DestroyTexture(c.texture);
    for (auto& [k, c] : texts_)
        if (c.texture) SDL_DestroyTexture(c.texture);
    if (white_) SDL_DestroyTexture(white_);
}

void SceneRenderer::setCardFaceResolver(CardFaceResolver resolver) {
    resolver_ = std::move(resolver);
    // Cached pictures may come from the old resolver, and so may remembered failures; dropping
    // them all makes the next draw ask the new one. Texts do not depend on the resolver and stay.
    for (auto& [k, c] : sprites_)
        if (c.texture) SDL_DestroyTexture(c.texture);
    sprites_.clear();
}

// Looks a texture up by key, making it from the surface `make` answers the
// first time (the surface is freed; a failed make is remembered as no texture).
template <class Make>
SceneRenderer::Cached* SceneRenderer::cachedTexture(const std::string& key, Make make) {
    auto it = sprites_.find(key);
    if (it == sprites_.end()) {
        Cached c;
        if (SDL_Surface* art = make()) {
            c.texture = SDL_CreateTextureFromSurface(renderer_, art);
            c.width = art->w;
            c.height = art->h;
            SDL_FreeSurface(art);
            if (c.texture) {
                SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(c.texture, SDL_ScaleModeLinear);
            }
        }
        it = sprites_.emplace(key, c).first;
    }
    it->second.lastUsed = frame_;
    // The pointer is borrowed from the cache and ends with its entry. A remembered failure answers
    // null, so callers need only test the pointer.
    return it->second.texture ? &it->second : nullptr;
}

SceneRenderer::Cached* SceneRenderer::spriteTexture(const std::string& sprite) {
    return cachedTexture(sprite, [&] { return makeSpriteArt(sprite, resolver_, fonts_); });
}

// The size and fill are used only when the key is new, so the caller must spell them into the key;
// otherwise the first picture made would be answered for other sizes too.
SceneRenderer::Cached* SceneRenderer::sizedTexture(const std::string& key, SDL_Surface* (*make)(int, int, float),
                                                   int w, int h, float fill) {
    return cachedTexture(key, [&] { return make(w, h, fill); });
}

SceneRenderer::Cached* SceneRenderer::textTexture(const Label& label, int pixelSize, int wrapWidth) {
    // Plain white "Hello" at 24 pixels wrapped at 180 gets the key "24w180pffffffff", the
    // separator, then "Hello". The separator keeps the parameters apart from text that may itself
    // begin with digits or letters.
    const std::string key = std::to_string(pixelSize) + "w" + std::to_string(wrapWidth) + (label.richText ? "r" : "p") + colorKey(label.color) +
                            "\x1f" + label.text;
    auto it = texts_.find(key);
    if (it == texts_.end()) {
        Cached c;
        TTF_Font* font = fonts_.get(pixelSize, true);
        // Without a font the entry is stored with no texture, so the attempt is not repeated as
        // long as the text keeps being used.
        if (font) {
            const auto lines = wrapLines(splitLines(label), font, wrapWidth);
            // Measure, then compose every run of every line into one surface.
            std::vector<std::vector<SDL_Surface*>> rendered(lines.size());
            // Starting at 1 keeps the surface from having zero width when no line has a run, as
            // with a text of newlines only.
            int width = 1, lineHeight = TTF_FontLineSkip(font);
            for (size_t i = 0; i < lines.size(); ++i) {
                int w = 0;
                for (const auto& span : lines[i].spans) {
                    SDL_Surface* s = TTF_RenderUTF8_Blended(font, span.text.c_str(),
                                                            {span.color.r, span.color.g, span.color.b, span.color.a});
                    // A failed run is kept as null; the loops below skip it, so the other runs
                    // still appear.
                    rendered[i].push_back(s);
                    if (s) w += s->w;
                }
                width = std::max(width, w);
            }
            const int height = std::max(1, lineHeight * static_cast<int>(lines.size()));
            SDL_Surface* all = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
            if (all) {
                SDL_FillRect(all, nullptr, SDL_MapRGBA(all->format, 0, 0, 0, 0));
                for (size_t i = 0; i < rendered.size(); ++i) {
                    int lineWidth = 0;
                    for (SDL_Surface* s : rendered[i]) lineWidth += s ? s->w : 0;
                    // Lines follow the label's alignment inside the text block.
                    int x = label.alignment == TextAnchor::Left    ? 0
                            : label.alignment == TextAnchor::Right ? width - lineWidth
                                                                   : (width - lineWidth) / 2;
                    for (SDL_Surface* s : rendered[i]) {
                        if (!s) continue;
                        // Copies the glyph pixels with their alpha unchanged. Blending them onto
                        // the transparent surface would multiply the colour by alpha here and
                        // again on screen, darkening the edges of the letters.
                        SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
                        SDL_Rect dst{x, static_cast<int>(i) * lineHeight, s->w, s->h};
                        SDL_BlitSurface(s, nullptr, all, &dst);
                        x += s->w;
                    }
                }
                c.texture = SDL_CreateTextureFromSurface(renderer_, all);
                c.width = width;
                c.height = height;
                if (c.texture) {
                    SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_BLEND);
                    SDL_SetTextureScaleMode(c.texture, SDL_ScaleModeLinear);
                }
                SDL_FreeSurface(all);
            }
            // Runs outside the check on `all`, so the run surfaces are freed even when the
            // composed surface could not be made.
            for (auto& line : rendered)
                for (SDL_Surface* s : line)
                    if (s) SDL_FreeSurface(s);
        }
        it = texts_.emplace(key, c).first;
    }
    it->second.lastUsed = frame_;
    return it->second.texture ? &it->second : nullptr;
}

// Destroys each texture before erasing its entry. lastUsed is copied from frame_, which only
// grows, so the subtraction cannot go below zero.
void SceneRenderer::evictUnused() {
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (frame_ - it->second.lastUsed > TEXT_KEEP_FRAMES) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

// Where a label's text goes, before any tween: its text block at the
// label's size, wrapped inside a box label's width; made smaller (down to
// MIN_TEXT_SHARE of its size) while it is wider than its box, taller than a
// box label's height, or wider than the viewport; then moved inside the
// viewport when it would stand out of it.
bool SceneRenderer::placeLabel(const GameObject& object, const Label& label, const WorldRect& base, float ppu,
                               SDL_FPoint centre, int viewWidth, int viewHeight, LabelPlace& out) {
    // The panel or button the text sits on bounds it as the viewport does.
    SDL_FRect bounds{0, 0, static_cast<float>(viewWidth), static_cast<float>(viewHeight)};
    if (const GameObject* panel = panelUnder(object)) {
        const WorldRect r = worldRectOf(*panel);
        // Panel and label share one scale, so the panel's centre follows from its world offset to
        // the label, with y reversed. At 100 pixels per unit, a panel 0.5 right of and 0.2 above
        // the label lies 50 pixels right and 20 up. The camera position is not needed.
        const float w = r.size.x * ppu - 2 * PANEL_TEXT_MARGIN, h = r.size.y * ppu;
        const float cx = centre.x + (r.center.x - base.center.x) * ppu;
        const float cy = centre.y - (r.center.y - base.center.y) * ppu;
        if (w > 4 && h > 4) {
            const float left = std::max(bounds.x, cx - w / 2), top = std::max(bounds.y, cy - h / 2);
            const float right = std::min(bounds.x + bounds.w, cx + w / 2), bottom = std::min(bounds.y + bounds.h, cy + h / 2);
            // The bounds become the part of the panel inside the viewport. A tiny panel, or one
            // wholly outside, leaves the viewport as the bounds.
            if (right > left && bottom > top) bounds = {left, top, right - left, bottom - top};
        }
    }
    if (label.text.empty()) return false;
    const float scaleY = std::fabs(object.lossyScale().y);
    // The font size is in world units: 0.25 at 100 pixels per unit and scale 1 gives 25 pixels.
    // Anything under 2 pixels is not drawn.
    int px = static_cast<int>(std::lround(label.fontSize * ppu * scaleY));
    if (px < 2) return false;
    // Texts wrap inside a rectangle wider than the default unit square.
    const bool boxed = base.size.x > 1.01f;
    const float boxW = base.size.x * ppu;
    const float boxH = base.size.y * ppu;
    const int wrap = boxed ? static_cast<int>(boxW) : 0;
    const float maxW = std::min(boxed ? boxW : bounds.w, bounds.w);
    const int smallest = std::max(2, static_cast<int>(px * MIN_TEXT_SHARE));
    Cached* tex = textTexture(label, px, wrap);
    // Shrinks by a tenth at a time: 42 goes to 37, 33, 29 and so on, but not below 16. At the
    // smallest size the text is accepted even if it still does not fit. Every call starts again at
    // full size, so the sizes passed over are looked up, and stay cached, as long as the label is
    // drawn.
    while (tex && px > smallest &&
           (tex->width > maxW + 1 || (boxed && tex->height > boxH * BOX_LINE_ROOM) || tex->height > bounds.h + 1)) {
        px = std::max(smallest, static_cast<int>(px * 0.9f));
        tex = textTexture(label, px, wrap);
    }
    if (!tex) return false;
    const float w = static_cast<float>(tex->width), h = static_cast<float>(tex->height);
    float left = centre.x - w / 2;
    // Left and right alignment attach the text to the edges of the object's own rectangle, even
    // for labels that do not wrap.
    if (label.alignment == TextAnchor::Left) left = centre.x - boxW / 2;
    if (label.alignment == TextAnchor::Right) left = centre.x + boxW / 2 - w;
    float top = centre.y - h / 2;
    // Inside its bounds: a text that stands out at one side moves in.
    if (left + w > bounds.x + bounds.w) left = bounds.x + bounds.w - w;
    if (left < bounds.x) left = bounds.x;
    if (top + h > bounds.y + bounds.h) top = bounds.y + bounds.h - h;
    if (top < bounds.y) top = bounds.y;
    // The texture still belongs to the text cache; use it before the entry can be evicted.
    out.texture = tex->texture;
    out.rect = {left, top, w, h};
    out.pixelSize = px;
    return true;
}

// Answers where the labels stand without tweens or camera effects, in pixels from the viewport's
// top left, not the output's. Labels that placeLabel refuses are missing from the result. It fills
// the text cache like a draw but does not advance the frame counter.
std::vector<SceneRenderer::LabelExtent> SceneRenderer::labelExtents(const Context& context, int outputWidth,
                                                                     int outputHeight) {
    const Viewport vp = fitViewport(outputWidth, outputHeight);
    const Camera& cam = context.camera();
    const Vec3 eye = cam.eye();
    // orthographicSize is half the visible height: a viewport 960 high at size 5 has 96 pixels per
    // unit. The lower limit avoids dividing by zero.
    const float ppu = vp.height / (2.0f * std::max(0.01f, cam.orthographicSize));
    auto toPx = [&](Vec2 w) -> SDL_FPoint {
        // With the eye at the origin, a 540 x 960 viewport and 96 pixels per unit, world (1, 2)
        // lands at (366, 288).
        return {(w.x - eye.x) * ppu + vp.width * 0.5f, vp.height * 0.5f - (w.y - eye.y) * ppu};
    };
    std::vector<LabelExtent> out;
    for (const DrawItem& item : buildDrawList(context)) {
        if (!item.label) continue;
        const WorldRect base = worldRectOf(*item.object);
        LabelPlace place;
        if (!placeLabel(*item.object, *item.label, base, ppu, toPx(base.center), vp.width, vp.height, place)) continue;
        out.push_back({item.object, place.rect.x, place.rect.y, place.rect.w, place.rect.h, place.pixelSize});
    }
    return out;
}

void SceneRenderer::draw(const Context& context, const ViewEffects& effects, int outputWidth, int outputHeight) {
    // Advanced before any lookup, so everything used below is stamped with this frame.
    ++frame_;
    const Viewport vp = fitViewport(outputWidth, outputHeight);
    SDL_RenderSetViewport(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, barColor.r, barColor.g, barColor.b, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect vpRect{vp.x, vp.y, vp.width, vp.height};
    // From here on coordinates count from the viewport's top left and drawing is clipped to it, so
    // nothing spills onto the bars.
    SDL_RenderSetViewport(renderer_, &vpRect);
    SDL_SetRenderDrawColor(renderer_, tableColor.r, tableColor.g, tableColor.b, 255);
    const SDL_Rect local{0, 0, vp.width, vp.height};
    SDL_RenderFillRect(renderer_, &local);
    // Needed for the sparks and the fade, which are plain fills; textures carry their own blend
    // mode.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);

    const Camera& cam = context.camera();
    const CameraModifier mod = effects.camera();
    const Vec3 eye3 = cam.eye();
    const Vec2 eye{eye3.x + mod.offset.x, eye3.y + mod.offset.y};
    // A zoom above 1 shows more of the world and makes things smaller: 2 halves the pixels per
    // unit.
    const float ortho = std::max(0.01f, cam.orthographicSize * mod.zoom);
    const float ppu = vp.height / (2.0f * ortho);
    auto toPx = [&](Vec2 w) -> SDL_FPoint {
        return {(w.x - eye.x) * ppu + vp.width * 0.5f, vp.height * 0.5f - (w.y - eye.y) * ppu};
    };

    for (const DrawItem& item : buildDrawList(context)) {
        const WorldRect base = worldRectOf(*item.object);
        WorldRect rect = base;
        float alpha = 1;
        if (!effects.apply(*item.object, rect, alpha)) continue;
        const SDL_FPoint c = toPx(rect.center);
        const double angle = -rect.angleDeg;  // the world turns counter-clockwise, the screen's y points down
        if (item.image) {
            const Image& img = *item.image;
            const Color col = img.color;
            const uint8_t a = static_cast<uint8_t>(std::lround(col.a * clamp01(alpha)));
            if (a == 0) continue;
            const float w = rect.size.x * ppu, h = rect.size.y * ppu;
            const float fill = clamp01(img.fillAmount);
            if (fill <= 0) continue;
            Cached* tex = nullptr;
            bool radial = false;
            // Rounds to multiples of 4 from 8 to 2048, so an image changing size reuses pictures:
            // 101 gives 100 and 103 gives 104. The copy below stretches the picture to the exact
            // size.
            auto quantise = [](float px) { return std::clamp(static_cast<int>(std::lround(px / 4)) * 4, 8, 2048); };
            if (img.sprite == "panel" || img.sprite == "button") {
                const int qw = quantise(w), qh = quantise(h);
                tex = sizedTexture(img.sprite + "@" + std::to_string(qw) + "x" + std::to_string(qh),
                                   [](int a, int b, float) { return makePanelArt(a, b); }, qw, qh, 1);
            } else if (img.sprite == "loader") {
                radial = true;
                const int q = quantise(std::max(w, h));
                // Whole steps limit how many ring pictures one size can need. The art is made from
                // the rounded fill, so the picture agrees with its key.
                const int steps = static_cast<int>(std::lround(fill * RING_FILL_STEPS));
                tex = sizedTexture("loader@" + std::to_string(q) + "#" + std::to_string(steps),
                                   [](int a, int, float f) { return makeRingArt(a, f); }, q, q,
                                   static_cast<float>(steps) / RING_FILL_STEPS);
            } else if (!img.sprite.empty()) {
                tex = spriteTexture(img.sprite);
            }
            // Only an image without a picture is a plain rectangle of its colour;
            // a picture that cannot be made is not drawn at all.
            if (!tex && !img.sprite.empty()) continue;
            SDL_Texture* t = tex ? tex->texture : white_;
            if (!t) continue;
            // The modulation stays on the texture, which several items may share, so it has to be
            // set before every copy.
            SDL_SetTextureColorMod(t, col.r, col.g, col.b);
            SDL_SetTextureAlphaMod(t, a);
            // A partial fill shows the left part of the image (bars); the ring fills round.
            SDL_Rect src{0, 0, tex ? tex->width : 1, tex ? tex->height : 1};
            const float shown = radial ? 1.0f : fill;
            // Source and target are cut by the same share, so a bar is cropped rather than
            // squeezed: at a fill of 0.25, a picture 200 pixels wide gives its left 50. The white
            // texture has a single pixel and only its target narrows.
            if (shown < 1 && tex) src.w = std::max(1, static_cast<int>(std::lround(src.w * shown)));
            const SDL_FRect dst{c.x - w / 2, c.y - h / 2, w * shown, h};
            // The pivot is the centre of the full image, so a partly filled bar turns about the
            // same point as a full one.
            const SDL_FPoint pivot{w / 2, h / 2};
            SDL_RenderCopyExF(renderer_, t, &src, &dst, angle, &pivot, rect.flipX ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
        } else if (item.label) {
            const Label& label = *item.label;
            LabelPlace place;
            // Placed from the rectangle before tweens, so a scaling tween stretches one texture
            // instead of rendering the text at every size on the way. A camera zoom does change
            // ppu and with it the text size.
            if (!placeLabel(*item.object, label, base, ppu, toPx(base.center), vp.width, vp.height, place)) continue;
            // Tweens scale and move the placed text about the object's centre.
            const SDL_FPoint baseCentre = toPx(base.center);
            const float factor = base.size.y > 0 ? rect.size.y / base.size.y : 1.0f;
            const float factorX = base.size.x > 0 ? rect.size.x / base.size.x : 1.0f;
            const float w = place.rect.w * factorX, h = place.rect.h * factor;
            // Offsets from the object's centre grow with the tween: a text starting 20 pixels left
            // of it starts 30 left at a factor of 1.5.
            const float left = c.x + (place.rect.x - baseCentre.x) * factorX;
            const float top = c.y + (place.rect.y + place.rect.h / 2 - baseCentre.y) * factor - h / 2;
            const SDL_FRect dst{left, top, w, h};
            // Relative to the target rectangle: sideways the object's centre, which may lie off
            // the middle of an aligned text, and vertically the middle of the text.
            const SDL_FPoint pivot{c.x - left, h / 2};
            // The glyphs already hold their colours, so only the tween's alpha is applied here.
            SDL_SetTextureAlphaMod(place.texture, static_cast<uint8_t>(std::lround(255 * clamp01(alpha))));
            SDL_RenderCopyExF(renderer_, place.texture, nullptr, &dst, angle, &pivot, SDL_FLIP_NONE);
        }
    }

    for (const Spark& s : effects.sparks(context)) {
        const SDL_FPoint p = toPx(s.position);
        // At least one pixel, so small sparks do not vanish when zoomed out.
        const float size = std::max(1.0f, s.size * ppu);
        SDL_SetRenderDrawColor(renderer_, s.color.r, s.color.g, s.color.b, s.color.a);
        const SDL_FRect r{p.x - size / 2, p.y - size / 2, size, size};
        SDL_RenderFillRectF(renderer_, &r);
    }
    // Drawn last to darken everything in the viewport; the bars keep their colour.
    if (const float fade = effects.screenFade(); fade > 0) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, static_cast<uint8_t>(255 * clamp01(fade)));
        SDL_RenderFillRect(renderer_, &local);
    }
    SDL_RenderSetViewport(renderer_, nullptr);
    // Evicting only after the last copy means no texture picked for this frame is destroyed while
    // still needed.
    if (frame_ % 60 == 0) evictUnused();
}

}  // namespace tablaro
