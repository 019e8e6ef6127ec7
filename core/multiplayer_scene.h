#pragma once
// The "multiplayer" scene: its builder creates the table's objects (card
// templates, piles, hand, seat views, panels, buttons, banners, animators,
// particle effects) and hands them to PhotonManager, as a scene file would.
namespace tablaro {

class Context;
class PhotonManager;

// Builds the scene into the context and answers its table controller.
PhotonManager& buildMultiplayerScene(Context& context);
// Registers the builder under the scene name "multiplayer".
void registerMultiplayerScene(Context& context);

}  // namespace tablaro
