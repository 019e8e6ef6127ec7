#pragma once
// The result objects of the "multiplayer" scene: the prize table, the end
// markers, the result panel with its podium and offers, and the reward and
// retry dialogs, handed to the table controller as a scene file would.
#include <string>

namespace tablaro {

class Context;
class GameObject;
class PhotonManager;

// Makes the objects under parent (named as in core/multiplayer_names.h),
// fills the controller's result references and wires the buttons. The
// panels start hidden; the double-coins offer is the panel's default offer.
void buildResultViews(Context& context, PhotonManager& controller, GameObject* parent);

// The result panel's title for the local player's place (1 to 4): "You won"
// for the first, "2nd place" and so on; empty for no place.
std::string resultPlaceText(int place);

}  // namespace tablaro
