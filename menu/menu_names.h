#pragma once
// Names of the menu scene's objects that controllers elsewhere look up.
namespace tablaro::menunames {

// The object carrying the main-menu controller; the level captions' refresh
// finds it by this name to show a waiting level-up panel.
inline constexpr const char* MENU_MANAGER = "MenuManager";

}  // namespace tablaro::menunames
