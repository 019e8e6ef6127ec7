// GameManager: the tutorial's explanation panels and the three one-time hints.
// Outside the tutorial each hint is shown once per device (stored keys); in
// the tutorial every hint is due again.
#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "profile/level_manager.h"
#include "profile/pref_keys.h"
#include "sound/audio_manager.h"
#include "suitgame/game_manager.h"
#include "suitgame/offline_names.h"

namespace tablaro {

using namespace suitgame;

void GameManager::readTutorialSettings() {
    Prefs& prefs = context().prefs();
    prefs.setInt(prefkeys::SHOW_HELP, 0);
    // Without a LevelManager the game counts as an ordinary one, not as the tutorial.
    const LevelManager* level = LevelManager::getInstance();
    helpMode_ = level && level->gameMode == GameMode::HELP_MODE;
    // The early return leaves the stored hint keys and FIRST_LAUNCH as they are.
    if (helpMode_) {
        firstLaunch = true;
        userTurnHelpShown = false;
        hitHelpShown = false;
        OpponentHitHelpShown = false;
        return;
    }
    firstLaunch = prefs.getInt(prefkeys::FIRST_LAUNCH, prefkeys::FIRST_LAUNCH_DEFAULT) == 1;
    // The stored value and the field have opposite senses: a stored 1 means the hint is still due,
    // so the field becomes false.
    userTurnHelpShown = prefs.getInt(prefkeys::USER_TURN, prefkeys::USER_TURN_DEFAULT) != 1;
    hitHelpShown = prefs.getInt(prefkeys::HIT_HELP, prefkeys::HIT_HELP_DEFAULT) != 1;
    OpponentHitHelpShown = prefs.getInt(prefkeys::OPPONENT_HIT_HELP, prefkeys::OPPONENT_HIT_HELP_DEFAULT) != 1;
    // Cleared after it has been read, so firstLaunch holds for this game and not for the next
    // ordinary one.
    prefs.setInt(prefkeys::FIRST_LAUNCH, 0);
}

// Outside the tutorial the texts given by the scene builder stay in place.
void GameManager::applyTutorialTexts() {
    if (!helpMode_) return;
    if (quitMessage) quitMessage->text = offline::TUTORIAL_QUIT_MESSAGE;
    if (quitButton) quitButton->text = offline::TUTORIAL_QUIT_BUTTON;
}

// The deal button comes either at once or, when the hint opens, from UserTurnOkClicked; until then
// no card can be chosen.
void GameManager::maybeShowFirstLeadHint() {
    if (userTurnHelpShown) {
        showPushControl();
        return;
    }
    userTurnHelpShown = true;
    context().prefs().setInt(prefkeys::USER_TURN, 0);
    setShown(userTurnPanel, true);
}

// Runs when the computer's card lands. If the user can follow suit, nothing is marked as shown and
// the hint stays due for a later card.
void GameManager::maybeShowHitHint() {
    if (hitHelpShown || !userTurn) return;
    auto landed = cardOfView(compMovedCardGO);
    // The recorded card stands in when the view yields none.
    if (!landed) landed = lastCompCard;
    if (!landed || userHoldsSuit(landed->suit)) return;
    hitHelpShown = true;
    // The key is written in the tutorial too, so a hint seen there is not due again in an ordinary
    // game.
    context().prefs().setInt(prefkeys::HIT_HELP, 0);
    setShown(hithelpPanel, true);
}

void GameManager::maybeShowOpponentHitHint() {
    if (OpponentHitHelpShown) return;
    OpponentHitHelpShown = true;
    context().prefs().setInt(prefkeys::OPPONENT_HIT_HELP, 0);
    setShown(opponentHithelpPanel, true);
}

// --- Button actions ---

void GameManager::NextButtonHelpClicked() {
    playSound(AudioManager::PLAY_CLICK);
    setShown(initialHelpPanel, false);
    setShown(cardHelpPanel, true);
}

void GameManager::BeginClicked() {
    playSound(AudioManager::PLAY_CLICK);
    setShown(cardHelpPanel, false);
    AddCard();
}

void GameManager::OKCardHelpClick() {
    playSound(AudioManager::PLAY_CLICK);
    setShown(yourCardsPanel, false);
    setShown(aceCardsPanel, true);
}

// Chooses the ace for the user unless he has already chosen a card, then explains the button.
// pushUserCard hides both panels itself, so playing early leaves neither behind.
void GameManager::OKCardAceHelpClick() {
    playSound(AudioManager::PLAY_CLICK);
    shiftAceToRight();
    setShown(aceCardsPanel, false);
    setShown(dealButtonPanel, true);
}

void GameManager::OKDealButtonHelpClicked() {
    playSound(AudioManager::PLAY_CLICK);
    setShown(dealButtonPanel, false);
}

void GameManager::UserTurnOkClicked() {
    playSound(AudioManager::PLAY_CLICK);
    setShown(userTurnPanel, false);
    showPushControl();
}

// Closing the panel is what lets touches reach the cards again, as touchAt ignores them while it
// is open.
void GameManager::HitHelpOkClicked() {
    playSound(AudioManager::PLAY_CLICK);
    setShown(hithelpPanel, false);
}

void GameManager::OpponentHitClicked() {
    playSound(AudioManager::PLAY_CLICK);
    setShown(opponentHithelpPanel, false);
}

void GameManager::OKDealDialogClick() {
    playSound(AudioManager::PLAY_CLICK);
    setShown(dealDialog, false);
}

}  // namespace tablaro
