#pragma once
// A client with the "offline" scene, driven on virtual time. Opening it the
// way the menu does: the run-long controllers first, the mode set on
// LevelManager, then the scene load.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/persistent_controllers.h"
#include "platform/audio/recording_audio.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "platform/engine/headless.h"
#include "profile/level_manager.h"
#include "profile/pref_keys.h"
#include "sound/audio_manager.h"
#include "suitgame/game_manager.h"
#include "suitgame/offline_names.h"
#include "suitgame/offline_scene.h"

namespace tablaro::testing {

class OfflineTable : public ::testing::Test {
protected:
    void SetUp() override { makeClient(7); }

    void makeClient(uint64_t seed) {
        scope_.reset();
        ContextOptions options;
        options.name = "offline-test";
        options.seed = seed;
        ctx_ = std::make_unique<Context>(std::move(options));
        ctx_->log().setSink({});
        scope_ = std::make_unique<ContextScope>(*ctx_);
        registerOfflineScene(*ctx_);
        addPersistentControllers(*ctx_);
    }

    Context& ctx() { return *ctx_; }
    Prefs& prefs() { return ctx_->prefs(); }
    RecordingAudioOutput& audio() { return static_cast<RecordingAudioOutput&>(ctx_->audio()); }

    // A device that has played before: no explanation panels, no hints due.
    void playedBefore() {
        for (const char* key : {prefkeys::FIRST_LAUNCH, prefkeys::USER_TURN, prefkeys::HIT_HELP,
                                prefkeys::OPPONENT_HIT_HELP})
            prefs().setInt(key, 0);
    }

    // Loads the scene; the controller has woken but not started.
    GameManager& open(GameMode mode = GameMode::OFFLINE_MODE) {
        LevelManager::getInstance()->gameMode = mode;
        ctx_->scenes().loadScene(offline::SCENE);
        if (ctx_->scenes().hasPendingLoad()) ctx_->scenes().runPendingLoad();
        gm_ = GameManager::getInstance();
        EXPECT_NE(gm_, nullptr);
        return *gm_;
    }

    // Opens a game with the given hands and runs until the deal has ended.
    GameManager& openWith(std::vector<int> user, std::vector<int> computer,
                          GameMode mode = GameMode::OFFLINE_MODE) {
        GameManager& gm = open(mode);
        gm.fixedDeal = GameManager::FixedDeal{std::move(user), std::move(computer)};
        runUntilDealt();
        return gm;
    }

    void runUntilDealt() {
        ASSERT_TRUE(advanceUntil({ctx_.get()}, [&] { return gm_->gameStarted; }, 10.0));
    }

    void run(double seconds) { advance(*ctx_, seconds); }
    template <class Pred>
    bool runUntil(Pred pred, double maxSeconds = 30.0) {
        return advanceUntil({ctx_.get()}, pred, maxSeconds);
    }

    GameManager& gm() { return *gm_; }

    // The view of a card in the user's columns, or nothing.
    GameObject* view(int id) {
        GameObject* column = gm_->columnOf(suitgame::suitOf(id));
        for (GameObject* v : column ? column->children() : std::vector<GameObject*>{}) {
            const auto c = suitgame::cardOfView(v);
            if (c && suitgame::cardId(*c) == id) return v;
        }
        return nullptr;
    }

    static bool click(GameObject* panelOrButton, const char* child = nullptr) {
        GameObject* o = child ? panelOrButton->find(child) : panelOrButton;
        Button* b = o ? o->getComponent<Button>() : nullptr;
        return b && b->click();
    }

    static bool click(Button* button) { return button && button->click(); }

    // Selects a card the way the Part names it and presses the deal button.
    void play(int id) {
        GameObject* v = view(id);
        ASSERT_NE(v, nullptr) << "card " << id << " is not in the hand";
        gm_->touchCard(v);
        ASSERT_EQ(gm_->lastCard, v) << "card " << id << " was not selected";
        ASSERT_TRUE(click(gm_->pushButton)) << "the deal button is hidden";
    }

    bool shown(const GameObject* o) const { return GameManager::shown(o); }

private:
    std::unique_ptr<Context> ctx_;
    std::unique_ptr<ContextScope> scope_;
    GameManager* gm_ = nullptr;
};

}  // namespace tablaro::testing
