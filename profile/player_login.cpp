/*
 * Both functions look the service up afresh on each call, and the id is asked for only once a
 * login is confirmed.
 */
#include "profile/player_login.h"

#include "platform/engine/context.h"

namespace tablaro {

bool isPlayerLoggedIn(const Context& context) {
    const PlayerLogin* login = context.service<PlayerLogin>();
    return login && login->isLoggedIn();
}

std::string loggedInUserId(const Context& context) {
    const PlayerLogin* login = context.service<PlayerLogin>();
    return login && login->isLoggedIn() ? login->userId() : std::string();
}

}  // namespace tablaro
