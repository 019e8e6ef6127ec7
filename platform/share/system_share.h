#pragma once
// The device's system share facility (the platform's side of the share
// sheet): hands a subject and a text to whatever the player chooses to share
// with. Nothing is learned about what the player did with it.
#include <string>

namespace tablaro {

class SystemShare {
  public:
    virtual ~SystemShare() = default;
    // Called on the main loop.
    virtual void share(const std::string& subject, const std::string& text) = 0;
};

}  // namespace tablaro
