#pragma once
// A fingerprint of what one frame would draw: every drawn object's place,
// size, turn, opacity, picture, colour, fill and text, the sparks, the
// screen fade, the camera and the output size. Two frames with the same
// fingerprint draw the same pixels, so the window skips the second one's
// drawing and presenting. No SDL here.
#include <cstdint>

namespace tablaro {

class Context;
class ViewEffects;

// The timer ring is drawn at one of this many fills.
inline constexpr int RING_FILL_STEPS = 96;

uint64_t frameSignature(const Context& context, const ViewEffects& effects, int outputWidth, int outputHeight);

}  // namespace tablaro
