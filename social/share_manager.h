#pragma once
// The scene's share manager: hands texts to the device's share facility
// (the context's SystemShare) at the end of the frame in which they were
// given. Every scene that shares carries one; it is the context's
// ShareSheet while its scene lives. In the match scene it also connects the
// table's share buttons (the match code, the score, the private-match
// request) when the scene has not connected them otherwise.
#include <string>

#include "platform/engine/component.h"
#include "platform/share/share_sheet.h"

namespace tablaro {

class ShareManager : public Behaviour, public ShareSheet {
  public:
    std::string subject = "Subject text";

    // The share manager of the current scene, or nothing.
    static ShareManager* insatnce();

    void awake() override;
    void start() override;
    void onDestroy() override;

    // Hands message to the share facility at the end of this frame. Nothing
    // is learned about what the player did with it, and nothing is paid.
    void ShareRoomId(const std::string& message) override;

    // Texts handed over so far (tests).
    int shared() const { return shared_; }

  private:
    int shared_ = 0;
};

}  // namespace tablaro
