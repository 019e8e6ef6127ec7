#pragma once
// The game's effects are synthesised by the program: short tones, chirps and
// noise bursts shaped by an envelope. No sound file is shipped.
#include <vector>

#include "sound/audio_manager.h"

namespace tablaro {

// The full table of eighteen records, "tick" looping, the rest playing once.
// The clips are made once per process and shared by every table it answers.
std::vector<Sound> makeSoundTable();

}  // namespace tablaro
