#pragma once
// The social objects of the menu scene: the first-run login panel, the
// profile header (picture, name, coins, the editor's button), the profile
// editor with its avatars drawn by the program, the busy indicator, the
// banner's place, the share manager, and the FacebookLogin that drives them.
// The menu's own panels that the login shows and hides are handed in.
#include <string>

namespace tablaro {

class Context;
class FacebookLogin;
class GameObject;
class Image;
class Label;
class Animator;

namespace loginscene {
inline constexpr const char* CONTROLLER = "FacebookLogin";
inline constexpr const char* LOGIN_PANEL = "LoginPanel";
inline constexpr const char* LOGIN_BUTTON = "LoginButton";
inline constexpr const char* GUEST_BUTTON = "GuestButton";
inline constexpr const char* PROFILE_PANEL = "ProfilePanel";
inline constexpr const char* PROFILE_PICTURE = "ProfilePicture";
inline constexpr const char* PROFILE_NAME = "ProfileName";
inline constexpr const char* PROFILE_COINS = "ProfileCoins";
inline constexpr const char* EDIT_PROFILE_BUTTON = "EditProfileButton";  // the header's picture opens the editor too
inline constexpr const char* EDIT_PROFILE_PANEL = "EditProfilePanel";
inline constexpr const char* NAME_FIELD = "NameField";
inline constexpr const char* SAVE_BUTTON = "SaveProfileButton";
inline constexpr const char* CLOSE_EDIT_BUTTON = "CloseEditProfileButton";
inline constexpr const char* AVATAR_BUTTON = "AvatarButton";  // followed by the index
inline constexpr const char* LOADER = "LoginLoader";
inline constexpr const char* BANNER_PANEL = "BannerPanel";
inline constexpr const char* SHARE_MANAGER = "ShareManager";
inline constexpr const char* CAPTION = "Caption";
inline constexpr int AVATAR_COUNT = 8;
inline constexpr const char* LOGIN_TEXT = "Log in with Facebook";
inline constexpr const char* GUEST_TEXT = "Play as guest";
}  // namespace loginscene

// The menu's objects the login shows and hides; absent ones are skipped.
struct MenuSceneRefs {
    GameObject* menuPanel = nullptr;
    GameObject* helpmenuPanel = nullptr;
    GameObject* rewardCotainer = nullptr;
    GameObject* leaderBoardPanel = nullptr;
    GameObject* settingsPanel = nullptr;
    Image* facebookButton = nullptr;
    Label* facebookButtonText = nullptr;
    Animator* anim = nullptr;
    // The menu's header with the player's picture, name and coins; without
    // one the login builds its own at headerY (its centre, world units).
    GameObject* profilePanel = nullptr;
    Image* uPic = nullptr;
    Label* playerName = nullptr;
    Label* playerCoins = nullptr;
    float headerY = 4.35f;
};

// Builds the objects into the context and answers the controller.
FacebookLogin& buildSocialPanels(Context& context, const MenuSceneRefs& menu);

}  // namespace tablaro
