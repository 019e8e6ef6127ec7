#pragma once
// The scene's social-network controller as the profile read-back after a login
// sees it. The login controller of the menu scene implements this beside being
// a Behaviour; LeaderBoardManager finds it among the scene's components, and
// does without when the scene has none.
namespace tablaro {

class SocialProfileController {
  public:
    virtual ~SocialProfileController() = default;
    // The record was read back: show the player's picture from the restored profile.
    virtual void loadProfilePhoto() = 0;
    // Leaves the login panel for the home screen.
    virtual void showHomeScreen() = 0;
    // No record (or the read failed): fetch the name and picture from the social
    // network; the name that arrives is saved with UpdatePlayerDetail.
    virtual void getUserFacebookData() = 0;
};

}  // namespace tablaro
