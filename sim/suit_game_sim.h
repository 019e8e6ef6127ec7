#pragma once
// Whole suit games headless on virtual time: a scripted user plays the
// "offline" scene against the computer, game after game in one client (each
// further game is a replay, as the result panel's retry button starts it),
// while every frame checks that no card is lost or duplicated.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/headless.h"
#include "platform/engine/random.h"

namespace tablaro {

class Context;
class GameManager;
class GameObject;

// Every id 0..51 is in exactly one place: the user's hand, the computer's
// hand, the trick on the table, the cleared tricks or the undealt rest; the
// undealt rest never changes after the deal; the card views in the user's
// columns are exactly his hand; the face-down views show the computer's hand
// size. Answers what is wrong, or an empty text.
std::string checkSuitCards(const GameManager& gm, const std::vector<int>& undealtAtDeal);

// The user's legal cards now, by the game's rules, computed independently of
// GameManager::IsInteractable: the suit of the card to answer when he holds
// it (only the ace of spades while the first lead is due), else any card.
std::vector<int> legalUserCards(const GameManager& gm);

// A user who answers every panel and plays a random legal card (the ace of
// spades first when it is due) by touching it through the pointer and
// pressing the deal button.
class ScriptedSuitUser {
public:
    explicit ScriptedSuitUser(uint64_t seed) : random_(seed) {}
    // One decision before a frame; answers a failure text or empty.
    std::string act(Context& ctx, GameManager& gm);

private:
    enum class Step { Idle, Touched, Selected };
    Random random_;
    Step step_ = Step::Idle;
    int wanted_ = -1;
};

// Queues a tap on the visible part of a card view in the user's column.
void tapCard(Context& ctx, const GameObject& view);

struct SuitGameOptions {
    int games = 100;
    uint64_t seed = 1;
    float frameTime = DEFAULT_FRAME_TIME;
    double maxGameSeconds = 3600;  // virtual seconds before a game counts as stuck
};

struct SuitGameReport {
    int games = 0;
    int wins = 0;
    int losses = 0;
    int failures = 0;
    long long tricks = 0;
    double virtualSeconds = 0;
    double wallSeconds = 0;
    std::vector<std::string> failureNotes;  // the first few, with game number and seed
    double averageTricks() const { return games ? static_cast<double>(tricks) / games : 0; }
    double gamesPerSecond() const { return wallSeconds > 0 ? games / wallSeconds : 0; }
};

SuitGameReport runSuitGames(const SuitGameOptions& options);
// One summary line: games, wins, losses, failures, average tricks, games per second.
std::string suitGameSummary(const SuitGameOptions& options, const SuitGameReport& report);

}  // namespace tablaro

namespace tablaro {
// The simulator's --suit-game mode: runs the games, prints the summary line
// and any failure notes, and answers the process exit code (0 only when
// every game ended without a failure).
int runSuitGameCommand(const SuitGameOptions& options);
}  // namespace tablaro
