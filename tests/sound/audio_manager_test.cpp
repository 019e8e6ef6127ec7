/*
 * Runs an AudioManager inside a headless Context and reads the results from a recording output in
 * place of real playback. SetUp fills the sound table and then ticks once, because records get
 * their players only in that start-up frame. Tests then call PlaySound and StopSound and count
 * starts and stops by clip name. The audio and vibrate settings live in the context's prefs, and a
 * change there counts from the next call.
 */
#include <gtest/gtest.h>

#include "platform/audio/recording_audio.h"
#include "platform/engine/context.h"
#include "platform/engine/headless.h"
#include "profile/pref_keys.h"
#include "sound/audio_manager.h"
#include "sound/sound_clips.h"

namespace tablaro {
namespace {

struct AudioTest : ::testing::Test {
    Context ctx;
    AudioManager* am = nullptr;
    // The cast is unchecked, so it relies on a default-built Context carrying a recording output.
    RecordingAudioOutput& out() { return static_cast<RecordingAudioOutput&>(ctx.audio()); }
    void SetUp() override {
        am = &ctx.createObject("AudioManager").addComponent<AudioManager>();
        am->sounds = makeSoundTable();
        ctx.tick(0.016f);  // start-up creates the players
    }
};

TEST_F(AudioTest, theTableHoldsTheEighteenEffectsWithOnlyTickLooping) {
    ASSERT_EQ(am->sounds.size(), 18u);
    for (size_t i = 0; i < am->sounds.size(); ++i) {
        EXPECT_EQ(am->sounds[i].name, soundEffectNames()[i]);
        EXPECT_EQ(am->sounds[i].loop, am->sounds[i].name == "tick");
        EXPECT_TRUE(am->sounds[i].source.has_value());
        EXPECT_GT(am->sounds[i].clip->samples.size(), 0u);
    }
}

TEST_F(AudioTest, everyTableOfTheProcessPlaysTheSameClipsAndOwnsItsOwnPlayers) {
    // A second client (its own context and output) gets the very same clips,
    // and its players are its own.
    Context other;
    auto& second = other.createObject("AudioManager").addComponent<AudioManager>();
    second.sounds = makeSoundTable();
    ASSERT_EQ(second.sounds.size(), am->sounds.size());
    for (size_t i = 0; i < second.sounds.size(); ++i) {
        // Compares pointers, not samples: both tables must share one clip object, while the
        // players stay separate.
        EXPECT_EQ(second.sounds[i].clip.get(), am->sounds[i].clip.get()) << second.sounds[i].name;
        EXPECT_FALSE(second.sounds[i].source.has_value()) << "players are made by each client's start-up";
    }
    other.tick(0.016f);
    am->PlaySound(AudioManager::PLAY_CLICK);
    EXPECT_EQ(out().startCount("click"), 1);
    EXPECT_EQ(static_cast<RecordingAudioOutput&>(other.audio()).startCount("click"), 0);
}

TEST_F(AudioTest, audioOffPlaysNothingButStopStillStops) {
    // The loop is started while audio is still on, so that there is something left to stop after
    // the setting changes.
    am->PlaySound(AudioManager::PLAY_TICK);
    EXPECT_TRUE(am->IsPlaying("tick"));
    ctx.prefs().setInt(prefkeys::AUDIO, 0);
    am->PlaySound(AudioManager::PLAY_CLICK);
    EXPECT_EQ(out().startCount("click"), 0);
    am->StopSound(AudioManager::PLAY_TICK);
    EXPECT_FALSE(am->IsPlaying("tick"));
    EXPECT_EQ(out().stopCount("tick"), 1);
}

TEST_F(AudioTest, firstRecordOfANameWinsAndUnknownNamesPlayNothing) {
    // The copy also takes over the first record's player, so that is cleared before createSources
    // runs on the longer table.
    Sound second = am->sounds[0];  // "place_card"
    second.clip = std::make_shared<AudioClip>(AudioClip{"other place_card", 22050, {1, 2, 3}});
    second.source.reset();
    am->sounds.push_back(second);
    am->createSources();
    am->PlaySound("place_card");
    am->PlaySound("PLACE_CARD");
    am->PlaySound("nothing");
    // One record from three calls: the name match is case-sensitive, and the clip name tells the
    // first record from "other place_card".
    ASSERT_EQ(out().records().size(), 1u);
    EXPECT_EQ(out().records()[0].clip, "place_card");
}

TEST_F(AudioTest, playingAnEffectAgainRestartsItInsteadOfLayering) {
    am->PlaySound("tick");
    advance(ctx, 0.3);
    am->PlaySound("tick");
    EXPECT_EQ(out().startCount("tick"), 2);
    am->StopSound("tick");
    EXPECT_FALSE(am->IsPlaying("tick"));  // one stop ends it: there was only one voice
}

TEST_F(AudioTest, aRecordWithoutPlayerIsSkipped) {
    Context fresh;
    auto& m = fresh.createObject("AudioManager").addComponent<AudioManager>();
    m.sounds = makeSoundTable();
    m.PlaySound("click");  // before start-up no player exists
    EXPECT_TRUE(static_cast<RecordingAudioOutput&>(fresh.audio()).records().empty());
}

TEST_F(AudioTest, turnVibrationFollowsTheStoredSetting) {
    // vibrateForTurn takes no context, so the scope has to make ctx the current one.
    ContextScope s(ctx);
    vibrateForTurn();
    ctx.prefs().setInt(prefkeys::VIBRATE, 0);
    vibrateForTurn();
    // The first call counts although nothing is stored yet, so vibration is on by default; the
    // second adds nothing.
    EXPECT_EQ(ctx.device().vibrations(), 1);
}

}  // namespace
}  // namespace tablaro
