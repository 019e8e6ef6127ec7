/*
 * Creates an object with its component for each run-long controller and returns just the
 * LeaderBoardManager, the one the scene builder still has references for.
 */
#include "game/persistent_controllers.h"

#include "ads/ad_manager.h"
#include "ads/scene_ad_hooks.h"
#include "platform/engine/context.h"
#include "profile/leader_board_manager.h"
#include "profile/level_manager.h"
#include "sound/audio_manager.h"
#include "sound/sound_clips.h"

namespace tablaro {

PersistentControllers addPersistentControllers(Context& context) {
    context.createObject("LevelManager").addComponent<LevelManager>();
    // In a later scene this component may remove itself while being added, so the reference is
    // compared by address before anything is written through it.
    auto& audio = context.createObject("AudioManager").addComponent<AudioManager>();
    // A copy that removed itself has no object left to fill.
    if (context.instance<AudioManager>() == &audio)
        audio.sounds = makeSoundTable();
    PersistentControllers out;
    out.sceneLeaderBoard = &context.createObject("LeaderBoardManager").addComponent<LeaderBoardManager>();
    context.createObject("AdManager").addComponent<AdManager>();
    context.createObject("SceneAdHooks").addComponent<SceneAdHooks>();
    return out;
}

}  // namespace tablaro
