#include "game/persistent_controllers.h"

#include "platform/engine/context.h"
#include "profile/level_manager.h"
#include "sound/audio_manager.h"
#include "sound/sound_clips.h"

namespace tablaro {

void addPersistentControllers(Context& context) {
    context.createObject("LevelManager").addComponent<LevelManager>();
    auto& audio = context.createObject("AudioManager").addComponent<AudioManager>();
    // A copy that removed itself has no object left to fill.
    if (context.instance<AudioManager>() == &audio)
        audio.sounds = makeSoundTable();
}

}  // namespace tablaro
