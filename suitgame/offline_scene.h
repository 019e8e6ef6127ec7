#pragma once
// The "offline" scene: the suit game's table, hand columns, panels and the
// GameManager that drives them.
namespace tablaro {

class Context;
class GameManager;

// Registers the scene's builder under "offline".
void registerOfflineScene(Context& context);
// Builds the scene into the context (what a load of "offline" runs) and
// answers its controller.
GameManager& buildOfflineScene(Context& context);

}  // namespace tablaro
