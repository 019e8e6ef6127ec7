#pragma once
// The controllers that live for the whole run. Every scene builder calls this
// first, as every scene carries them: the first scene's copies become the
// instances and the copies of later scenes remove themselves.
namespace tablaro {

class Context;
class LeaderBoardManager;

struct PersistentControllers {
    // This scene's LeaderBoardManager: the instance in the first scene, else
    // a copy that hands the references the builder puts into it (level
    // captions, leaderboard panel) to the instance at its start.
    LeaderBoardManager* sceneLeaderBoard = nullptr;
};

PersistentControllers addPersistentControllers(Context& context);

}  // namespace tablaro
