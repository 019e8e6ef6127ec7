#pragma once
// The menu scene's social-network controller: the first-run choice between a
// social login and guest play, the read-back of the backed-up profile after a
// login, the player's name and picture in the menu's header, the profile
// editor with its built-in avatars, and the settings button that logs in or
// out. It also sends the invite request and the link share and follows a
// request link that opened the game (facebook_requests.cpp).
//
// It reaches the social network through the context's social::SocialNetwork
// (without one the player can only play as a guest) and the score service
// through LeaderBoardManager. Names from the network or typed by the player
// are stored exactly as given and shown cut for display, never as markup.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/components.h"
#include "platform/social/social_actions.h"
#include "profile/social_profile.h"

namespace tablaro {

namespace social {
class SocialNetwork;
struct SocialResult;
}  // namespace social

class MenuManager;

class FacebookLogin : public Behaviour, public SocialProfileController, public SocialActions {
  public:
    // --- Values (SHARE_URL and the addresses are settings the scene gives) ---
    static constexpr int SHARE_COINS = 500;
    static constexpr int INVITE_COINS = 2000;
    std::string SHARE_URL;             // the game's store page
    std::string SHARE_PHOTO_URL;       // the link share's promotional picture
    std::string INVITE_APP_LINK_URL;   // the app invite's link
    std::string INVITE_PREVIEW_URL;    // the app invite's preview picture
    // Characters of a name shown in the header and the editor before it is cut.
    static constexpr size_t NAME_DISPLAY_CHARS = 12;

    // --- Scene references (absent ones are skipped) ---
    Image* uPic = nullptr;
    Label* playerName = nullptr;
    Label* playerCoins = nullptr;
    InputField* playerNameInput = nullptr;
    // The editor's avatar buttons in index order; each shows its picture in
    // the image under its first child's first child.
    std::vector<GameObject*> avatars;
    GameObject* selectedAvatar = nullptr;
    Color avatarSelectedColor{250, 196, 40, 255};
    Color avatarUnSelectedColor{255, 255, 255, 255};
    GameObject* loginPanel = nullptr;
    GameObject* menuPanel = nullptr;
    GameObject* helpmenuPanel = nullptr;
    GameObject* profilePanel = nullptr;
    GameObject* editProfilePanel = nullptr;
    GameObject* rewardCotainer = nullptr;
    GameObject* leaderBoardPanel = nullptr;
    GameObject* loader = nullptr;
    GameObject* settingsPanel = nullptr;
    GameObject* bannerPanel = nullptr;
    std::string defaultAvatar = "avatar/0";  // button 0's picture without a social one
    Image* facebookButton = nullptr;
    std::string logInSprite = "button";  // the two looks; the caption tells them apart too
    std::string logOutSprite = "button";
    Label* facebookButtonText = nullptr;  // the button's caption, when it has one
    Animator* anim = nullptr;
    Label* logTextView = nullptr;  // the on-screen developer log, when the scene has one

    // --- State ---
    int selectedAvatarIndex = 0;  // -1: the social network's picture

    void awake() override;
    void start() override;
    void onDestroy() override;

    // --- Button handlers ---
    void Login();
    void PlayAsGuest();
    void showEditProfilePanel();
    void closeEditProfilePanel();
    void savePlayerName();
    void OnAvatarClicked(GameObject* avatarButton);
    void FacebookButtonClick() override;

    // --- Called by the profile read-back ---
    void loadProfilePhoto() override;
    void showHomeScreen() override;
    void getUserFacebookData() override;

    // --- Invites, shares and request links (facebook_requests.cpp) ---
    void Challenge() override;
    void ShareFacebook() override;
    void Invite();
    void checkRequestIDPresent();
    // The private-match request of the match scene: no answer handling, pays nothing.
    static void sendPrivateMatchRequest(Context& context, const std::string& roomName);

    // The name as the header shows it.
    static std::string displayName(const std::string& name);

  private:
    social::SocialNetwork* network() const;
    bool loggedIn() const;
    void initialisationStep();
    void loadProfileName();
    void showGameModePanel();
    void setPicture();
    void showProfilePhoto(const std::string& sprite);
    void setFacebookButtonLook();
    void showName(const std::string& name);
    void tint(GameObject* avatarButton, Color color);
    Image* avatarImage(GameObject* avatarButton) const;
    void showBanner(bool shown);
    void appendLog(const std::string& line);
    MenuManager* menu() const;
    // Answers of the network hold a weak handle: one that arrives after this
    // controller is gone is dropped.
    template <class F>
    auto guarded(F f) {
        return [weak = std::weak_ptr<FacebookLogin*>(self_), f = std::move(f)](const auto&... args) {
            if (auto alive = weak.lock()) f(**alive, args...);
        };
    }
    std::shared_ptr<FacebookLogin*> self_;
    bool initialiseAtStart_ = false;
};

}  // namespace tablaro
