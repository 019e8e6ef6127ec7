/*
 * Plays whole offline suit games without a person and reports wins, tricks, failures and speed.
 * Each game is a loop: the scripted user makes at most one move, the context ticks one frame, and
 * once the game has started the cards are checked for being lost, duplicated or shown wrongly. An
 * empty string means all is well; the first text returned ends that game as failed, and the run
 * goes on with the next. Moves go through the scene's own buttons and queued taps, not straight
 * into the game state.
 */
#include "sim/suit_game_sim.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "game/persistent_controllers.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "profile/level_manager.h"
#include "suitgame/game_manager.h"
#include "suitgame/offline_names.h"
#include "suitgame/offline_scene.h"

namespace tablaro {

using namespace suitgame;

namespace {

GameObject* columnFor(const GameManager& gm, Suit s) { return gm.columnOf(s); }

// True only when the click was taken; a hidden panel, a missing button or a refused click gives
// false, so act() goes on to the next panel.
bool clickButtonIn(GameObject* panel, const char* buttonName) {
    if (!GameManager::shown(panel)) return false;
    GameObject* b = panel->find(buttonName);
    Button* button = b ? b->getComponent<Button>() : nullptr;
    return button && button->click();
}

GameObject* viewOf(const GameManager& gm, int id) {
    GameObject* column = columnFor(gm, suitOf(id));
    if (!column) return nullptr;
    for (GameObject* v : column->children()) {
        const auto c = cardOfView(v);
        if (c && cardId(*c) == id) return v;
    }
    return nullptr;
}

}  // namespace

// Stops at the first broken rule and describes it. undealtAtDeal is the rest as it was when the
// game started, compared in order as well as content.
std::string checkSuitCards(const GameManager& gm, const std::vector<int>& undealtAtDeal) {
    std::vector<int> seen(SUIT_CARDS, 0);
    auto count = [&](const std::vector<int>& ids, const char* where) -> std::string {
        for (int id : ids) {
            // Must come before the count, since the id is used as an index into seen.
            if (!isCardId(id)) return cat("id ", id, " in ", where, " is no card");
            ++seen[id];
        }
        return {};
    };
    for (auto [ids, where] : {std::pair{&gm.usercards, "the user's hand"}, {&gm.comcards, "the computer's hand"},
                              {&gm.tableCards, "the table"}, {&gm.clearedCards, "the cleared tricks"},
                              {&gm.undealtCards, "the undealt rest"}}) {
        const std::string err = count(*ids, where);
        if (!err.empty()) return err;
    }
    for (int id = 0; id < SUIT_CARDS; ++id)
        if (seen[id] != 1) return cat("card ", id, " is in ", seen[id], " places");
    if (gm.undealtCards != undealtAtDeal) return "the undealt rest changed after the deal";
    if (!std::is_sorted(gm.usercards.begin(), gm.usercards.end())) return "the user's hand is not sorted";
    if (!std::is_sorted(gm.comcards.begin(), gm.comcards.end())) return "the computer's hand is not sorted";

    std::vector<int> inColumns;
    for (Suit s : {Suit::SPADE, Suit::HEART, Suit::CLUB, Suit::DIAMOND}) {
        GameObject* column = gm.columnOf(s);
        if (!column) continue;
        for (GameObject* v : column->children()) {
            const auto c = cardOfView(v);
            if (!c) return "a view without a card in a column";
            if (c->suit != s) return cat("card ", cardId(*c), " lies in the wrong column");
            inColumns.push_back(cardId(*c));
        }
    }
    std::sort(inColumns.begin(), inColumns.end());
    // Works only because the hand was found sorted above. A card without a view, a view left over
    // after its card was played and a missing column with cards of its suit all show up here.
    if (inColumns != gm.usercards) return "the column views differ from the user's hand";

    size_t faceDown = 0;
    for (GameObject* v : gm.defaultCards) faceDown += GameManager::shown(v);
    // There may be fewer face-down views than cards: with 10 views, 13 cards need all 10 shown and
    // 7 cards need 7.
    if (faceDown != std::min(gm.comcards.size(), gm.defaultCards.size()))
        return cat(faceDown, " face-down views for ", gm.comcards.size(), " cards");
    return {};
}

std::vector<int> legalUserCards(const GameManager& gm) {
    const auto led = cardOfView(gm.thrownCard);
    std::vector<int> out;
    // Without a led card, or without its suit in hand, every card is legal. Holding the suit means
    // following it, and while turnOne is set only its ace will do; a hand with the suit but not
    // the ace gives an empty list, which act() reports.
    const bool holdsLed = led && std::any_of(gm.usercards.begin(), gm.usercards.end(),
                                             [&](int id) { return suitOf(id) == led->suit; });
    for (int id : gm.usercards) {
        if (holdsLed && suitOf(id) != led->suit) continue;
        if (holdsLed && gm.turnOne && cardOf(id).value != CardValue::ACE) continue;
        out.push_back(id);
    }
    return out;
}

void tapCard(Context& ctx, const GameObject& view) {
    // The top strip of a card is never covered by its column neighbours.
    const Vec3 p = view.position();
    const Vec2 screen = ctx.camera().worldToScreenPoint({p.x, p.y + 0.55f, p.z});
    // Both are queued at once and wait for a frame to process them, so act() holds off while input
    // is queued.
    ctx.input().queuePress(screen);
    ctx.input().queueRelease(screen);
}

// Makes at most one move per call, with step_ going from Idle through Touched to Selected and
// back. Empty means carry on, also while merely waiting; any text is a failure.
std::string ScriptedSuitUser::act(Context& ctx, GameManager& gm) {
    if (gm.gameOver) return {};
    // Panels first: every one of them is answered with its button.
    const std::pair<GameObject*, const char*> panels[] = {
        {gm.initialHelpPanel, offline::NEXT_HELP_BUTTON},
        {gm.cardHelpPanel, offline::BEGIN_BUTTON},
        {gm.yourCardsPanel, offline::OK_CARD_HELP_BUTTON},
        {gm.aceCardsPanel, offline::OK_CARD_ACE_HELP_BUTTON},
        {gm.dealButtonPanel, offline::OK_DEAL_BUTTON_HELP_BUTTON},
        {gm.userTurnPanel, offline::USER_TURN_OK_BUTTON},
        {gm.hithelpPanel, offline::HIT_HELP_OK_BUTTON},
        {gm.opponentHithelpPanel, offline::OPPONENT_HIT_BUTTON},
    };
    for (auto [panel, button] : panels)
        if (clickButtonIn(panel, button)) return {};

    if (!GameManager::shown(gm.pushButton) || gm.startHitDragging || ctx.input().hasQueued()) return {};

    if (step_ == Step::Touched) {
        // The tap has gone through; the wanted card must now be selected.
        const auto selected = cardOfView(gm.lastCard);
        // Proves the tap hit the wanted card and not a neighbour; on success the code runs on and
        // presses the deal button in this same call.
        if (!selected || cardId(*selected) != wanted_)
            return cat("a tap on card ", wanted_, " selected ",
                       selected ? std::to_string(cardId(*selected)) : std::string("nothing"));
        step_ = Step::Selected;
    }
    if (step_ == Step::Selected) {
        Button* deal = gm.pushButton->getComponent<Button>();
        if (!deal || !deal->click()) return "the deal button did not answer";
        step_ = Step::Idle;
        wanted_ = -1;
        return {};
    }

    const std::vector<int> legal = legalUserCards(gm);
    if (legal.empty()) return "the deal button is shown but no card can be played";
    // The game must allow exactly the legal cards.
    for (int id : gm.usercards) {
        GameObject* v = viewOf(gm, id);
        if (!v) return cat("card ", id, " has no view");
        const bool isLegal = std::find(legal.begin(), legal.end(), id) != legal.end();
        if (gm.IsInteractable(v) != isLegal)
            return cat("card ", id, (isLegal ? " is legal but refused" : " is illegal but allowed"));
    }
    // Nothing is tapped here, as that card is already selected; the deal button follows in a later
    // call.
    if (gm.lastCard) {
        // Already chosen (the tutorial's ace, or the ace selected for the first lead).
        step_ = Step::Selected;
        wanted_ = cardId(*cardOfView(gm.lastCard));
        if (std::find(legal.begin(), legal.end(), wanted_) == legal.end())
            return cat("the preselected card ", wanted_, " is not legal");
        return {};
    }
    // While turnOne is set the ace of spades is played whenever it is legal; otherwise the seeded
    // generator picks among the legal cards.
    const bool aceDue = gm.turnOne && std::find(legal.begin(), legal.end(), ACE_OF_SPADES) != legal.end();
    wanted_ = aceDue ? ACE_OF_SPADES : legal[static_cast<size_t>(random_.range(0, static_cast<int>(legal.size())))];
    tapCard(ctx, *viewOf(gm, wanted_));
    step_ = Step::Touched;
    return {};
}

SuitGameReport runSuitGames(const SuitGameOptions& options) {
    SuitGameReport report;
    ContextOptions co;
    co.name = "suit-sim";
    co.seed = options.seed;
    Context ctx(std::move(co));
    ctx.log().setSink({});
    ContextScope scope(ctx);
    registerOfflineScene(ctx);
    addPersistentControllers(ctx);
    if (auto* level = LevelManager::getInstance()) level->gameMode = GameMode::OFFLINE_MODE;

    const auto wallStart = std::chrono::steady_clock::now();
    ScriptedSuitUser user(options.seed ^ 0x5eed5u);
    auto fail = [&](int game, const std::string& why) {
        ++report.failures;
        if (report.failureNotes.size() < 20)
            report.failureNotes.push_back(cat("game ", game, " (seed ", options.seed, "): ", why));
    };

    for (int game = 1; game <= options.games; ++game) {
        // The first game opens the scene; every further one is the result
        // panel's retry, which reloads it at the end of the frame.
        GameManager* previous = GameManager::getInstance();
        // The direct load covers the first game and any game whose predecessor's retry button
        // cannot be clicked, as may happen after a failure midway.
        if (!(previous && previous->retryButton && previous->retryButton->click()))
            ctx.scenes().loadScene(offline::SCENE);
        ctx.scenes().runPendingLoad();
        GameManager* gm = GameManager::getInstance();
        if (gm && gm == previous) {
            fail(game, "the replay did not open a new game");
            break;
        }
        if (!gm) {
            fail(game, "the offline scene has no GameManager");
            break;
        }
        // A new user per game clears the step and the wanted card a failed game may have left, and
        // gives each game its own picks: seed 1, game 3 uses 1000003 + 3 = 1000006.
        user = ScriptedSuitUser(options.seed * 1000003u + static_cast<uint64_t>(game));
        std::vector<int> undealt;
        bool dealt = false;
        std::string failure;
        const double begin = ctx.time();
        while (failure.empty()) {
            if (ctx.time() - begin > options.maxGameSeconds) {
                failure = cat("no end after ", options.maxGameSeconds, " s");
                break;
            }
            failure = user.act(ctx, *gm);
            if (!failure.empty()) break;
            ctx.tick(options.frameTime);
            // The views are laid out one by one; the hand is whole once the game starts.
            if (!dealt && gm->gameStarted) {
                dealt = true;
                undealt = gm->undealtCards;
            }
            if (dealt) failure = checkSuitCards(*gm, undealt);
            // The game is done once the result panel can be left.
            if (gm->gameOver && gm->retryButton && gm->retryButton->interactable) break;
        }
        // Failed games count in the time and in games, but not in tricks, wins or losses, so the
        // latter two can add up to less than games.
        report.virtualSeconds += ctx.time() - begin;
        ++report.games;
        if (!failure.empty()) {
            fail(game, failure);
            continue;
        }
        report.tricks += gm->tricksPlayed;
        (gm->userWon ? report.wins : report.losses)++;
    }
    report.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return report;
}

std::string suitGameSummary(const SuitGameOptions& options, const SuitGameReport& r) {
    char line[320];
    // snprintf cuts the line at the buffer's size instead of running past it; the test on r.games
    // avoids dividing by zero.
    std::snprintf(line, sizeof line,
                  "suit-game: games=%d seed=%llu wins=%d losses=%d failures=%d avg_tricks=%.2f "
                  "virtual_s_per_game=%.1f games_per_s=%.1f",
                  r.games, static_cast<unsigned long long>(options.seed), r.wins, r.losses, r.failures,
                  r.averageTricks(), r.games ? r.virtualSeconds / r.games : 0.0, r.gamesPerSecond());
    return line;
}

}  // namespace tablaro

namespace tablaro {
int runSuitGameCommand(const SuitGameOptions& options) {
    const SuitGameReport report = runSuitGames(options);
    std::printf("%s\n", suitGameSummary(options, report).c_str());
    for (const std::string& note : report.failureNotes) std::printf("failure: %s\n", note.c_str());
    // Exit code 0 needs no failure and every requested game played: a run of 5 that breaks off
    // while opening game 3 has games 2 and failures 1 or more, and answers 1.
    return report.failures == 0 && report.games == options.games ? 0 : 1;
}
}  // namespace tablaro
