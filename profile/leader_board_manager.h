#pragma once
// XP, levels and the coin balance of the local player, and the player's copy
// on the score service. One instance for the whole run; a copy made by a later
// scene hands its scene references to the instance and removes itself.
//
// Coins and XP are 32-bit stored ints; every credit here saturates at the
// largest 32-bit value instead of wrapping (see profile/coins.h).
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/components.h"
#include "platform/engine/math.h"
#include "profile/level_table.h"

namespace tablaro {

struct ScoreAnswer;
struct ScoreRecord;
class ScoreClient;

// Timer of the first refresh of the level captions after start-up.
inline constexpr const char* SET_LEVEL_AND_XP_TIMER = "setLevelAndXP";
inline constexpr float SET_LEVEL_AND_XP_DELAY = 1.0f;  // seconds

class LeaderBoardManager : public Behaviour {
public:
    // --- Constants (a scene may set other values before start) ---
    std::string LEVELS = DEFAULT_LEVEL_TABLE;
    int WIN_MATCH_XP = 200;    // first place, and a won offline game
    int WIN_MATCH_XP_2 = 100;  // second place
    int WIN_MATCH_XP_3 = 50;   // third place, and a lost offline game
    int WIN_MATCH_XP_4 = 25;   // fourth place
    int REWARDED_AD_XP = 300;
    int INVITE_FRIEND_XP = 300;
    int FACEBOOK_SHARE_XP = 300;
    int LEADER_BOARD_PAGE_SIZE = 100;

    static constexpr const char* TABLE = "highscores";
    static constexpr const char* SOURCE_KEY = "tablaro";
    static constexpr const char* KEY_COINS = "coins";
    static constexpr const char* KEY_AVATAR = "avatar";
    static constexpr const char* KEY_LEVEL = "levels";

    // --- State ---
    // The parsed level table; absent until setLevelAndXP first fills it.
    std::optional<std::vector<int32_t>> levels;

    // --- Scene references (absent in scenes that do not show them) ---
    Label* levelNumber = nullptr;  // "LEVEL n"
    Label* level = nullptr;        // "xp/target", rich text
    // The leaderboard panel's references, handed over like the captions.
    std::vector<std::string> avatars;  // sprite names of the built-in avatars, by index
    GameObject* listItem = nullptr;
    GameObject* parentContainer = nullptr;
    std::vector<Label*> titles;  // all time, today, last seven days
    std::vector<Color> states;   // 0: selected tab, 1: the others
    Label* selectedText = nullptr;
    GameObject* loader = nullptr;
    Label* playerName = nullptr;
    Label* playerRank = nullptr;
    Label* playerPoint = nullptr;
    Image* playerImage = nullptr;
    GameObject* fb = nullptr;
    GameObject* playerItem = nullptr;
    Animator* anim = nullptr;
    bool dataLoaded = false;

    // The instance of the current context, or nothing.
    static LeaderBoardManager* getInstance();

    void awake() override;
    void start() override;
    void onDestroy() override;

    // --- Levels and XP ---
    // Parses LEVELS into `levels` when absent or of one entry; a table text
    // that does not parse leaves `levels` unchanged.
    void fillLevels();
    // Fills the table when needed, refreshes both captions from the stored XP
    // and lets the main menu show a waiting level-up panel.
    void setLevelAndXP();
    // Adds xps to the stored XP (saturating) and answers the new total; raises
    // the stored level by at most one. Answers -1 and changes nothing while the
    // level table is not filled.
    int UpdatePlayerXp(int xps);
    // The stored level for a score-service record's points.
    int levelFromServicePoints(int64_t points) const;

    // --- Coins ---
    // Reports a new balance to the score service when logged in. Does not
    // change the stored coins.
    void UpdatePlayerCoins(int coins);
    static void synchPlayerCoins(int coins);

    // --- Score-service saves (each does nothing while logged out) ---
    void saveXpAndLevels(int xp);
    void UpdatePlayerDetail(const std::string& name, int avatar);
    void Clear();
    // Stores a profile read back from the service after a login: name, XP,
    // level from the points, avatar and coins when present; then refreshes
    // the captions.
    void applyServiceProfile(const ScoreRecord& record);

    // --- Score-service reads (leader_board_operations.cpp) ---
    // Reads the logged-in player's record back after a login; answered by
    // GetUserDataCallback. Does nothing while logged out.
    void GetUserScore();
    // Asks for the first LEADER_BOARD_PAGE_SIZE records of a mode ("alltime",
    // "today", "last7days"), highest first; answered by ListResponseCallback.
    void loadList(const std::string& mode);
    // Logged in: hides the log-in prompt, shows the header row and asks for the
    // player's rank in the mode (PlayerRankResponse). Logged out: shows the
    // prompt, hides the header row and sends nothing.
    void GetPlayerRank(const std::string& mode);

    // --- Leaderboard panel (leaderboard_panel.cpp) ---
    // The panel opens: loads the all-time list unless a list is loaded already.
    void LoadData();
    void GetAllTimeLeaderBoard();
    void GetTodaysLeaderBoard();
    void GetWeeklyLeaderBoard();
    // After a login: the next opening loads afresh.
    void ResetLoaderFlag();
    // The list was scrolled to its end; there is no further page.
    void onListScrolledToEnd();
    // Shows a built-in avatar by index, or for -1 the social network's picture
    // of playerid (logged in only). An index outside `avatars`, or -1 while
    // logged out, shows the fallback picture.
    void loadAvatar(Image* image, int avatarId, const std::string& playerid);

    // Takes over a later copy's scene references (the hand-over).
    void takeSceneReferences(const LeaderBoardManager& copy);
    // Drops every scene reference; run when a new scene's copy appears, as
    // the old scene's objects are gone by then.
    void releaseSceneReferences();

private:
    ScoreClient* scoreClient() const;
    // One "save" with the given record, answered by UpdateUserDetailCallback.
    void sendSave(const ScoreRecord& record);
    void sendNextSave();
    std::deque<std::function<bool()>> pendingSaves_;  // each sends one save; false without a client
    bool saveInFlight_ = false;
    void UpdateUserDetailCallback(const ScoreAnswer& answer) const;
    void GetUserDataCallback(const ScoreAnswer& answer);
    void ListResponseCallback(const ScoreAnswer& answer);
    void PlayerRankResponse(const ScoreAnswer& answer);
    // Opens a tab; with force even when it is the selected one (a panel
    // opening after a failed list must ask again).
    void openTab(const std::string& mode, Label* caption, bool force);
    void clearList();
    void addRow(const ScoreRecord& record, int index);
    // isRow: the picture belongs to a list row, which a tab change removes.
    void loadAvatar(Image* image, int avatarId, const std::string& playerid, bool isRow);
    void showFallbackAvatar(Image* image) const;
    void loadSocialPicture(Image* image, const std::string& playerid, bool isRow);

    // Answers of a list or rank asked for an earlier tab, and pictures for
    // rows or a scene that are gone, are dropped: each carries the epoch it
    // was asked in.
    unsigned listEpoch_ = 0;   // bumped when the rows are cleared or the scene goes
    unsigned sceneEpoch_ = 0;  // bumped when the scene's references are released
    int rowsShown_ = 0;

    bool isCopy_ = false;
    int scorePoller_ = 0;
};

}  // namespace tablaro
