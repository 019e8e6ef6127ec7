#pragma once
// The game's "menu" scene: the main menu with the social panels of the
// login (first-run choice, profile editor) built into it.
namespace tablaro {

class Context;

// Builds the menu and the login's objects into the context.
void buildMenuSceneWithSocial(Context& context);
// Registers that builder as "menu".
void registerMenuSceneWithSocial(Context& context);

}  // namespace tablaro
