#pragma once
// The game's effects are synthesised by the program: short tones, chirps and
// noise bursts shaped by an envelope. No sound file is shipped.
#include <vector>

#include "sound/audio_manager.h"

namespace tablaro {

// The full table of eighteen records, "tick" looping, the rest playing once.
std::vector<Sound> makeSoundTable();

}  // namespace tablaro
