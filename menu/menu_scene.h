#pragma once
// The "menu" scene built in code, as a scene file would hold it: a portrait
// home screen (header with the player's name, coins and level; the title;
// the game modes; the reward row; the settings and leaderboard buttons), the
// quick-match and private-match screens with the stakes, and every panel of
// the menu over a shaded home screen. The objects are named as in
// menu/menu_names.h and handed to MenuManager, RateUsHelper and the
// scene's LeaderBoardManager.
namespace tablaro {

class Context;
class MenuManager;

// Builds the scene's objects into the context (the builder of "menu") and
// answers its controller.
MenuManager& buildMenuScene(Context& context);
// Registers "menu" with the context's scene manager.
void registerMenuScene(Context& context);

}  // namespace tablaro
