#pragma once
// The settings one scene hands to the next (mode, stake, room code, version,
// table size) and the decision of the rate-us prompt. One instance per run.
#include <string>

#include "platform/engine/component.h"

namespace tablaro {

enum class GameMode { MULTIPLAYER = 0, JOIN_ROOM = 1, CREATE_ROOM = 2, HELP_MODE = 3, OFFLINE_MODE = 4 };

// The member named BET_1500 holds 2500, as the menu's stake buttons do.
enum Bet : int { NO_BET = 0, BET_250 = 250, BET_500 = 500, BET_1000 = 1000, BET_1500 = 2500 };

enum Reward : int { OFFLINE_WIN_COINS = 250, WATCH_VIDEO_COINS = 500 };

class LevelManager : public Behaviour {
public:
    bool canShowRateUsPanel = true;  // master switch of the rate-us prompt
    bool showRateUsFlag = false;     // set by showRateUs in this run
    GameMode gameMode = GameMode::MULTIPLAYER;
    int gameBet = BET_250;   // coins
    std::string roomName;    // private room code typed in the menu
    std::string gameVersion = "dev";
    int maxPlayer = 4;       // table size chosen in the menu: 3, 4 or 5

    // The instance of the current context, or nothing before a scene made one.
    static LevelManager* getInstance();

    void awake() override;
    // Allows the prompt for this run while the player has not chosen to rate.
    void showRateUs();
    // At most once per day of the month, only after showRateUs, only while
    // the master switch is on; remembers the day when it answers true.
    bool canShowRateUs();
};

}  // namespace tablaro
