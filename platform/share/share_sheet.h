#pragma once
// The system share facility: hands a text to the device's share sheet (on
// the desktop, the clipboard). The share controller puts an implementation
// into the context (ctx.setService<ShareSheet>(...)); without one callers log
// the text at debug level. Nothing is learned about what the player did.
#include <string>

namespace tablaro {

class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    virtual void ShareRoomId(const std::string& message) = 0;
};

}  // namespace tablaro
