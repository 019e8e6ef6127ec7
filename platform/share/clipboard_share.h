#pragma once
// The share sheet of the desktop: the text goes to the clipboard (the
// window's, through a function the frontend supplies) and a short "Copied"
// notice is shown over the scene for NOTICE_SECONDS.
#include <functional>
#include <string>

#include "platform/share/system_share.h"

namespace tablaro {

class Context;
class GameObject;

class ClipboardShare : public SystemShare {
  public:
    // copy answers whether the clipboard took the text.
    using Copy = std::function<bool(const std::string& text)>;
    ClipboardShare(Context& context, Copy copy);
    void share(const std::string& subject, const std::string& text) override;

    static constexpr float NOTICE_SECONDS = 1.6f;
    static constexpr const char* COPIED = "Copied";
    static constexpr const char* NOT_COPIED = "Could not copy";
    // The notice object (tests): shown while the notice is up.
    GameObject* notice() const { return notice_; }
    const std::string& lastText() const { return last_; }

  private:
    Context& context_;
    Copy copy_;
    GameObject* notice_ = nullptr;
    std::string last_;
};

}  // namespace tablaro
