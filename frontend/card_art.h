#pragma once
// Card faces, card backs, avatars and panels drawn by the program with SDL
// primitives and the font: no picture files. Each piece of art is drawn
// once into a surface at its own pixel size and then scaled by the renderer.
#include <functional>
#include <optional>
#include <string>

#include "platform/engine/math.h"

struct SDL_Surface;

namespace tablaro {

class Fonts;

// What a card face shows: the colour (RED 0, YELLOW 1, GREEN 2, BLUE 3,
// BLACK 4) and the value (ZERO 0 … NINE 9, DRAW_TWO 10, REVERSE 11, SKIP 12,
// WILD_CARD 13, DRAW_FOUR 14), the numbering of the card records.
struct CardFace {
    int color = 4;
    int value = 13;
    friend bool operator==(const CardFace&, const CardFace&) = default;
};

// Turns a sprite name into a face when it names a card face, for example
// "card/12" through the match scene's card catalogue. Without one (or when
// it answers nothing) a card sprite shows a neutral face with its id.
using CardFaceResolver = std::function<std::optional<CardFace>(const std::string& sprite)>;

// Colours of the card colours and of the table.
Color cardColor(int color);

constexpr int CARD_ART_WIDTH = 160;
constexpr int CARD_ART_HEIGHT = 231;  // the aspect of a card, 0.9 by 1.3

// The art for a sprite name, or nothing when the name is not one the
// program draws (the renderer then fills the object's rectangle with the
// image colour). Known names: "card/<id>" (face through the resolver),
// "wild/<colour>" and "wild4/<colour>" (the coloured wild faces),
// "card_back", "suit_card/<id>", "avatar/<n>", "circle", "toggle_on", "toggle_off", and
// "picture/<n>" (a downloaded picture, see downloaded_pictures.h). The caller owns the surface.
SDL_Surface* makeSpriteArt(const std::string& sprite, const CardFaceResolver& resolver, Fonts& fonts);
// A switch ("toggle_on": green, knob right; "toggle_off": grey, knob left).
SDL_Surface* makeToggleArt(bool on);
// A rounded panel or button at its pixel size, white for the image colour to tint.
SDL_Surface* makePanelArt(int width, int height);
// A ring whose first `fill` part (0 to 1, clockwise from the top) is drawn:
// the timer ring ("loader").
SDL_Surface* makeRingArt(int size, float fill);

// The pieces, exposed for tests.
SDL_Surface* makeCardFace(const CardFace& face, Fonts& fonts);
SDL_Surface* makeUnknownCardFace(const std::string& idText, Fonts& fonts);
SDL_Surface* makeCardBack(Fonts& fonts);
SDL_Surface* makeAvatar(int index, Fonts& fonts);
// A card of the suit game ("suit_card/<id>", ids 0 to 51 by suit from the ace down).
SDL_Surface* makeSuitCard(int id, Fonts& fonts);

// The short text a face shows in its corners and centre ("7", "+2", "+4", …).
std::string cardFaceSymbol(const CardFace& face);

}  // namespace tablaro
