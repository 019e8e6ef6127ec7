#pragma once
// A minimal "menu" scene: the title and two buttons, "Quick match" (loads
// "multiplayer" in MULTIPLAYER mode) and "Offline game" (loads "offline" in
// OFFLINE_MODE). A button whose scene is not registered stays inert and
// says so in its caption. The full main menu builds on this later.
namespace tablaro {

class Context;

namespace menuscene {
inline constexpr const char* SCENE = "menu";
inline constexpr const char* BACKGROUND = "MenuBackground";
inline constexpr const char* TITLE = "GameTitle";
inline constexpr const char* SUBTITLE = "GameSubtitle";
inline constexpr const char* QUICK_MATCH_BUTTON = "QuickMatchButton";
inline constexpr const char* OFFLINE_BUTTON = "OfflineGameButton";
inline constexpr const char* CAPTION = "Caption";  // the label under each button
inline constexpr const char* QUICK_MATCH_TEXT = "Quick match";
inline constexpr const char* OFFLINE_TEXT = "Offline game";
inline constexpr const char* MULTIPLAYER_SCENE = "multiplayer";
inline constexpr const char* OFFLINE_SCENE = "offline";
}  // namespace menuscene

// Builds the scene's objects into the context (the builder of "menu").
void buildMenuScene(Context& context);
// Registers "menu" with the context's scene manager.
void registerMenuScene(Context& context);

}  // namespace tablaro
