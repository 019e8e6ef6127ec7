/*
 * Builds the result objects once per call and stores pointers to them in the controller, which
 * later fills and shows them. The small helpers create an object under a parent and attach a
 * label, a button or a hidden state. Button presses go straight to the controller's methods.
 * Panels come before their contents, because each child needs its parent object.
 */
#include "core/results_scene.h"

#include <string>

#include "core/multiplayer_names.h"
#include "core/photon_manager.h"
#include "platform/engine/context.h"

namespace tablaro {

namespace {

GameObject& hidden(Context& ctx, const std::string& name, GameObject* parent) {
    GameObject& o = ctx.createObject(name, parent);
    o.setActive(false);
    return o;
}

Label* label(Context& ctx, const std::string& name, GameObject* parent) {
    return &ctx.createObject(name, parent).addComponent<Label>();
}

// The listeners passed in below capture the controller by reference, so it must outlive the
// buttons.
void button(Context& ctx, const std::string& name, GameObject* parent, std::function<void()> onClick) {
    ctx.createObject(name, parent).addComponent<Button>().addListener(std::move(onClick));
}

}  // namespace

void buildResultViews(Context& ctx, PhotonManager& pm, GameObject* parent) {
    namespace n = multiplayer;
    // The lists are emptied before they are filled, so a second build does not leave pointers from
    // an earlier one in front of the new ones. Index 0 is the first place in each list.
    pm.winningCoins.clear();
    pm.winningXps.clear();
    for (int i = 0; i < 4; ++i) {
        pm.winningCoins.push_back(label(ctx, n::WINNING_COINS_PREFIX + std::to_string(i), parent));
        pm.winningXps.push_back(label(ctx, n::WINNING_XPS_PREFIX + std::to_string(i), parent));
    }
    pm.VorngameOverRanks.clear();
    for (int i = 0; i < 4; ++i)
        pm.VorngameOverRanks.push_back(&hidden(ctx, n::GAME_OVER_RANK_PREFIX + std::to_string(i), parent));
    pm.gameOverPanel = &hidden(ctx, n::GAME_OVER_PANEL, parent);
    pm.gameOverParticle = &hidden(ctx, n::GAME_OVER_PARTICLE, parent);
    pm.gameOverParticle->addComponent<ParticleEffect>();

    GameObject& panel = hidden(ctx, n::VORN_GAME_OVER_PANEL, parent);
    pm.vornGameOverPanel = &panel;
    pm.VorngameOverParticle = &hidden(ctx, n::VORN_GAME_OVER_PARTICLE, parent);
    pm.VorngameOverParticle->addComponent<ParticleEffect>();
    // No pointer to this label is stored in the controller, so it has to be found by its name, as
    // do the reward dialog's message and XP labels.
    label(ctx, n::RESULT_PLACE, &panel);
    pm.vornCoins = label(ctx, n::VORN_COINS, &panel);
    pm.vornXps = label(ctx, n::VORN_XPS, &panel);
    // Holds the addresses of the controller's four pointers, so the loop can assign them by index.
    // The order must stay first to fourth, since the same index picks the position and the name.
    GameObject** podium[] = {&pm.firstPlayerPosition, &pm.secondPlayerPosition, &pm.thirdPlayerPosition,
                             &pm.fourthPlayerPosition};
    for (int i = 0; i < 4; ++i) {
        // Marker names count from 1, unlike the prize and rank names above, which count from 0.
        // For i = 1 the second place's marker sits at x -1.6 and y 0.6, left of the winner at x 0
        // and y 1.2.
        GameObject& marker = ctx.createObject(n::PODIUM_PREFIX + std::to_string(i + 1), &panel);
        // A row of steps, the first place in the middle and highest.
        const float xs[] = {0.0f, -1.6f, 1.6f, 3.2f};
        const float ys[] = {1.2f, 0.6f, 0.3f, 0.0f};
        marker.setLocalPosition({xs[i], ys[i], 0});
        *podium[i] = &marker;
    }
    pm.doubleCoinsUI = &ctx.createObject(n::DOUBLE_COINS_UI, &panel);
    button(ctx, n::DOUBLE_COINS_BUTTON, pm.doubleCoinsUI, [&pm] { pm.DoubleRewardCoins(); });
    // Hidden inside the panel, so showing the panel alone brings up the double-coins offer; this
    // one has to be activated separately.
    pm.rewardedVideoUI = &hidden(ctx, n::REWARDED_VIDEO_UI, &panel);
    pm.watchAddMessage = label(ctx, n::WATCH_AD_MESSAGE, pm.rewardedVideoUI);
    pm.watchApXp = label(ctx, n::WATCH_AD_XP, pm.rewardedVideoUI);
    button(ctx, n::REWARDED_VIDEO_BUTTON, pm.rewardedVideoUI, [&pm] { pm.ShowRewardedVideo(); });
    button(ctx, n::SHARE_SCORE_BUTTON, &panel, [&pm] { pm.ShareScore(); });
    button(ctx, n::RESULT_HOME_BUTTON, &panel, [&pm] { pm.LeaveAndGoHome(); });

    // Both dialogs hang under parent beside the result panel, not inside it, so each can be shown
    // or hidden independently of the panel. Only their fixed texts are set here.
    GameObject& reward = hidden(ctx, n::AD_REWARDED_PANEL, parent);
    pm.adRewardedPanel = &reward;
    label(ctx, n::DIALOG_CAPTION, &reward)->text = n::REWARD_CAPTION_TEXT;
    label(ctx, n::REWARD_MESSAGE, &reward);
    label(ctx, n::REWARD_XP, &reward);
    button(ctx, n::AD_REWARDED_OK, &reward, [&pm] { pm.rewardedDialogOkClicked(); });
    GameObject& retry = hidden(ctx, n::AD_REWARDED_RETRY_PANEL, parent);
    pm.adRewardedRetryPanel = &retry;
    label(ctx, n::DIALOG_CAPTION, &retry)->text = n::RETRY_CAPTION_TEXT;
    label(ctx, n::DIALOG_MESSAGE, &retry)->text = n::RETRY_MESSAGE_TEXT;
    button(ctx, n::AD_REWARDED_RETRY, &retry, [&pm] { pm.rewardedDialogRetryClicked(); });
}

std::string resultPlaceText(int place) {
    switch (place) {
        case 1: return "You won";
        case 2: return "2nd place";
        case 3: return "3rd place";
        case 4: return "4th place";
        default: return "";
    }
}

}  // namespace tablaro
