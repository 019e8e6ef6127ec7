// Sound output through SDL_mixer on SDL's dummy audio driver.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include "frontend/sdl_audio.h"
#include "platform/engine/context.h"
#include "sound/audio_manager.h"
#include "sound/sound_clips.h"

namespace tablaro {
namespace {

TEST(Resample, keepsTheDurationAndAppliesPitch) {
    const std::vector<int16_t> second(22050, 1000);
    // One second of mono sound becomes 44100 frames of two samples each. Doubling the pitch in the
    // next check halves the length to 11025.
    EXPECT_NEAR(resampleForDevice(second, 22050, 1.0f, 44100, 2).size(), 44100u * 2, 4);
    EXPECT_NEAR(resampleForDevice(second, 22050, 2.0f, 22050, 1).size(), 11025u, 2);
    EXPECT_TRUE(resampleForDevice({}, 22050, 1.0f, 22050, 1).empty());
    // A pitch or source rate of zero gives no usable length, so the result is empty rather than a
    // division by zero.
    EXPECT_TRUE(resampleForDevice(second, 22050, 0.0f, 22050, 1).empty());
    EXPECT_TRUE(resampleForDevice(second, 0, 1.0f, 22050, 1).empty());
    const auto blend = resampleForDevice({0, 100}, 1, 1.0f, 2, 1);
    // The new sample lies halfway between its neighbours; nothing follows the last one, so there
    // are three samples and not four.
    EXPECT_EQ(blend, (std::vector<int16_t>{0, 50, 100}));
}

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be set before the device is opened, so that the tests run on machines without sound
        // hardware.
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string error;
        out = SdlAudioOutput::open(&error);
        ASSERT_TRUE(out) << error;
    }
    std::unique_ptr<SdlAudioOutput> out;
};

TEST_F(MixerTest, playRestartsRatherThanLayering) {
    AudioClip clip;
    clip.samples.assign(22050 * 2, 500);
    const VoiceId v = out->createVoice(clip, 0.5f, true, 1.0f);
    EXPECT_FALSE(out->isPlaying(v));
    out->play(v);
    EXPECT_TRUE(out->isPlaying(v));
    out->play(v);
    // Channel -1 asks SDL_mixer for the number of channels playing; a second layer would make it
    // 2.
    EXPECT_EQ(Mix_Playing(-1), 1);
    out->stop(v);
    EXPECT_FALSE(out->isPlaying(v));
    EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST_F(MixerTest, unknownVoicesAreIgnored) {
    out->play(99);
    out->stop(-1);
    EXPECT_FALSE(out->isPlaying(99));
}

TEST_F(MixerTest, theEighteenEffectsPlayThroughTheSoundTable) {
    ContextOptions options;
    // The context takes over the output, so the fixture's own pointer is empty from here on.
    options.audio = std::move(out);
    Context ctx(std::move(options));
    ContextScope scope(ctx);
    auto& audio = ctx.createObject("AudioManager").addComponent<AudioManager>();
    audio.sounds = makeSoundTable();
    ctx.tick(0.016f);
    // Stops at once if the table is short, as the loop below would pass on an empty one.
    ASSERT_EQ(audio.sounds.size(), 18u);
    for (const Sound& s : audio.sounds) {
        audio.PlaySound(s.name);
        EXPECT_TRUE(audio.IsPlaying(s.name)) << s.name;
        audio.StopSound(s.name);
        EXPECT_FALSE(audio.IsPlaying(s.name)) << s.name;
    }
}

}  // namespace
}  // namespace tablaro
