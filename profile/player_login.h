#pragma once
// Whether the player is logged in to the social network, as the score saves
// need to know it. The social login puts an implementation into the context
// (ctx.setService<PlayerLogin>(...)); without one the player counts as logged
// out, so nothing of the profile leaves the device.
#include <string>

namespace tablaro {

class Context;

class PlayerLogin {
public:
    virtual ~PlayerLogin() = default;
    virtual bool isLoggedIn() const = 0;
    // The social network's user id of the current access token; empty when logged out.
    virtual std::string userId() const = 0;
};

// True only when the context carries a PlayerLogin that reports a login.
bool isPlayerLoggedIn(const Context& context);
// The logged-in player's user id, or empty.
std::string loggedInUserId(const Context& context);

}  // namespace tablaro
