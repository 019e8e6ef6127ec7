#pragma once
// What the menu asks of the social-network controller of its scene: the
// invite request, the link share of the game and the settings button that
// logs in or out. The login controller puts an implementation into the
// context (ctx.setService<SocialActions>(...)); without one the menu logs the
// request at debug level and nothing happens.
namespace tablaro {

class SocialActions {
public:
    virtual ~SocialActions() = default;
    // The invite request to friends; pays by the number invited when sent.
    virtual void Challenge() = 0;
    // The link share of the game's store page; pays when posted.
    virtual void ShareFacebook() = 0;
    // The settings button: logs in when logged out, else logs out.
    virtual void FacebookButtonClick() = 0;
};

}  // namespace tablaro
