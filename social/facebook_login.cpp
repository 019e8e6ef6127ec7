// FacebookLogin: the login or guest choice, the read-back outcomes, the
// player's name and picture, the profile editor and the settings button.
#include "social/facebook_login.h"

#include <algorithm>

#include "ads/ad_manager.h"
#include "menu/menu_manager.h"
#include "platform/engine/context.h"
#include "platform/engine/display_text.h"
#include "platform/scores/score_client.h"
#include "platform/social/social_network.h"
#include "profile/leader_board_manager.h"
#include "profile/pref_keys.h"
#include "profile/profile_pictures.h"
#include "social/social_services.h"
#include "sound/audio_manager.h"

namespace tablaro {

namespace {

constexpr const char* FADE = "fade";
// The Graph API returns just the fields listed here, and loadProfileName reads the same key,
// "first_name", from the answer, so the two must change together.
constexpr const char* FIRST_NAME_PATH = "me?fields=first_name";
// With redirect=false the Graph API answers with JSON that holds the picture's address instead of
// redirecting to the image itself. loadProfilePhoto depends on that, because it reads data.url and
// downloads the picture in a second step.
constexpr const char* PHOTO_PATH = "me/picture?type=square&width=100&height=100&redirect=false";

void playSound(const char* name) {
    if (AudioManager* audio = AudioManager::getInstance()) audio->PlaySound(name);
}

// Accepting null lets callers switch panels without checking which ones the scene supplied.
void show(GameObject* object, bool shown) {
    if (object) object->setActive(shown);
}

}  // namespace

std::string FacebookLogin::displayName(const std::string& name) { return cutForDisplay(name, NAME_DISPLAY_CHARS); }

social::SocialNetwork* FacebookLogin::network() const { return context().service<social::SocialNetwork>(); }

bool FacebookLogin::loggedIn() const {
    const social::SocialNetwork* n = network();
    return n && n->isLoggedIn();
}

MenuManager* FacebookLogin::menu() const { return context().findComponent<MenuManager>(); }

// Sets up the handle and services that later calls rely on, then either starts the network's
// initialisation or leaves its follow-up to start(). The controller registers itself as
// SocialActions with a deleter that does nothing, because the context must not free a component it
// does not own.
void FacebookLogin::awake() {
    // Must be set before the first guarded() call: each callback copies a weak pointer from self_,
    // and one made from an empty self_ would drop its answer.
    self_ = std::make_shared<FacebookLogin*>(this);
    // The menu reaches the controller as its SocialActions, unless the context
    // already carries another (a test's stand-in).
    if (!context().service<SocialActions>())
        context().setService<SocialActions>(
            std::shared_ptr<SocialActions>(static_cast<SocialActions*>(this), [](SocialActions*) {}));
    // The link settings are optional; without them the four addresses keep the values they already
    // hold.
    if (const auto* links = context().service<SocialLinkSettings>()) {
        SHARE_URL = links->shareUrl;
        SHARE_PHOTO_URL = links->sharePhotoUrl;
        INVITE_APP_LINK_URL = links->inviteAppLinkUrl;
        INVITE_PREVIEW_URL = links->invitePreviewUrl;
    }
    social::SocialNetwork* n = network();
    if (!n) {
        // With no network loggedIn() is false, so the button gets its log-in look.
        context().log().info("no social network: guest play only");
        setFacebookButtonLook();
        return;
    }
    // Already initialised: the step runs as the controller starts, once the
    // scene has handed it its objects.
    if (n->isInitialized())
        initialiseAtStart_ = true;
    else
        n->init(guarded([](FacebookLogin& self) { self.initialisationStep(); }));
}

void FacebookLogin::onDestroy() {
    // Releasing the sole lasting owner makes every weak handle taken by guarded() expire, so
    // answers still on their way no longer reach this object.
    self_.reset();
    // Withdraws the registration just when it points to this controller, so another SocialActions
    // in the context stays in place.
    if (context().service<SocialActions>() == static_cast<SocialActions*>(this))
        context().setService<SocialActions>(nullptr);
}

void FacebookLogin::initialisationStep() {
    context().log().info("social network initialised");
    // A session that is already open when the network is ready refreshes name, photo and request
    // link without a new Login().
    if (loggedIn()) {
        loadProfileName();
        loadProfilePhoto();
        checkRequestIDPresent();
    }
    setFacebookButtonLook();
}

// Picks the first screen from the stored name: a non-empty one means a returning player and opens
// the menu, an empty or absent one opens the login choice.
void FacebookLogin::start() {
    if (initialiseAtStart_) {
        initialiseAtStart_ = false;
        initialisationStep();
    }
    Prefs& prefs = context().prefs();
    const std::string name = prefs.getString(prefkeys::NAME, "");
    selectedAvatarIndex = prefs.getInt(prefkeys::AVATAR, prefkeys::AVATAR_DEFAULT);
    // Index -1 stands for the network's picture. setPicture() would turn it into button 0, so the
    // header is left for showProfilePhoto() to fill once the download arrives.
    if (selectedAvatarIndex >= 0) setPicture();
    if (!name.empty()) {
        show(bannerPanel, true);
        show(loginPanel, false);
        showGameModePanel();
        show(profilePanel, true);
        show(rewardCotainer, true);
        showName(name);
    } else {
        show(bannerPanel, false);
        show(loginPanel, true);
        showBanner(false);
    }
}

// Switches the advertisement itself. bannerPanel is a separate scene object that callers show or
// hide on their own.
void FacebookLogin::showBanner(bool shown) {
    if (AdManager* ads = AdManager::getInstance()) {
        if (shown)
            ads->showAd();
        else
            ads->hideAd();
    }
}

void FacebookLogin::showGameModePanel() {
    // Exactly one of the two panels is switched on here, and the other is not switched off. A
    // stored value of 1 selects the help variant.
    const bool help = context().prefs().getInt(prefkeys::SHOW_HELP, prefkeys::SHOW_HELP_DEFAULT) == 1;
    show(help ? helpmenuPanel : menuPanel, true);
    showBanner(true);
}

void FacebookLogin::showName(const std::string& name) {
    if (playerName) playerName->text = displayName(name);
    // The entry holds the whole name: the player edits what is stored.
    if (playerNameInput) playerNameInput->text = name;
}

// Walks button, first child, first child's first child, and answers null as soon as one level is
// missing, so callers have to test the result before using its sprite.
Image* FacebookLogin::avatarImage(GameObject* avatarButton) const {
    if (!avatarButton) return nullptr;
    GameObject* first = avatarButton->child(0);
    GameObject* inner = first ? first->child(0) : nullptr;
    return inner ? inner->getComponent<Image>() : nullptr;
}

// Colours the Image on the button itself, not the nested picture that avatarImage() finds, so
// highlighting a choice leaves the avatar's own colours alone.
void FacebookLogin::tint(GameObject* avatarButton, Color color) {
    if (!avatarButton) return;
    if (Image* image = avatarButton->getComponent<Image>()) image->color = color;
}

// Makes the button for selectedAvatarIndex the highlighted one and copies its picture to the
// header. Index -1 maps to button 0, which carries the network's photo once showProfilePhoto() has
// put it there.
void FacebookLogin::setPicture() {
    const int index = selectedAvatarIndex < 0 ? 0 : selectedAvatarIndex;
    if (index >= static_cast<int>(avatars.size())) {
        context().log().warn(cat("stored avatar ", index, " is not a built-in avatar: the first one is shown"));
        if (avatars.empty()) return;
    }
    GameObject* button = avatars[std::min<size_t>(static_cast<size_t>(index), avatars.size() - 1)];
    // The old highlight is removed before selectedAvatar is overwritten; afterwards nothing would
    // point to that button and two would look chosen.
    if (selectedAvatar && selectedAvatar != button) tint(selectedAvatar, avatarUnSelectedColor);
    selectedAvatar = button;
    tint(button, avatarSelectedColor);
    if (uPic)
        if (Image* picture = avatarImage(button)) uPic->sprite = picture->sprite;
}

void FacebookLogin::setFacebookButtonLook() {
    // The look is read from the network on each call rather than remembered, so this has to be
    // called again after every login or logout.
    const bool in = loggedIn();
    if (facebookButton) facebookButton->sprite = in ? logOutSprite : logInSprite;
    if (facebookButtonText) facebookButtonText->text = in ? "FACEBOOK LOG OUT" : "FACEBOOK LOG IN";
}

void FacebookLogin::appendLog(const std::string& line) {
    context().log().info(line);
    if (logTextView) logTextView->text += line + "\n";
}

// ------------------------------------------------------------ guest and login

void FacebookLogin::PlayAsGuest() {
    playSound(AudioManager::PLAY_CLICK);
    if (anim) anim->setTrigger(FADE);
    Prefs& prefs = context().prefs();
    // A name such as "Guest4821" has nine characters, which fits the twelve that the header shows
    // before cutting.
    const std::string name = "Guest" + std::to_string(context().random().range(1000, 10000));
    prefs.setString(prefkeys::NAME, name);
    // Storing 0 rather than -1 marks a built-in picture, so a stored guest profile does not wait
    // for a photo from the network.
    prefs.setInt(prefkeys::AVATAR, 0);
    selectedAvatarIndex = 0;
    showName(name);
    if (!avatars.empty()) {
        if (selectedAvatar && selectedAvatar != avatars[0]) tint(selectedAvatar, avatarUnSelectedColor);
        selectedAvatar = avatars[0];
        tint(avatars[0], avatarSelectedColor);
        if (uPic)
            if (Image* picture = avatarImage(avatars[0])) uPic->sprite = picture->sprite;
    }
    show(loginPanel, false);
    showGameModePanel();
    show(profilePanel, true);
    show(rewardCotainer, true);
    show(bannerPanel, true);
    context().log().info("playing as guest");
}

void FacebookLogin::Login() {
    show(leaderBoardPanel, false);
    playSound(AudioManager::PLAY_CLICK);
    social::SocialNetwork* n = network();
    if (!n) {
        context().log().info("login: no social network");
        show(loader, false);
        show(loginPanel, true);
        return;
    }
    // The login asks for no extra permissions. Its outcome arrives in the callback, which gets the
    // controller as self and is skipped if the controller has been destroyed meanwhile.
    n->logInWithReadPermissions({}, guarded([](FacebookLogin& self, const social::SocialResult& result) {
        Context& ctx = self.context();
        if (!result.ok()) {
            // A cancelled login and a failed one end alike, back at the login panel with the
            // stored name and avatar untouched; the log line is the difference.
            ctx.log().info(result.cancelled ? "login cancelled" : "login failed: " + result.error);
            show(self.loader, false);
            show(self.loginPanel, true);
            return;
        }
        Prefs& prefs = ctx.prefs();
        // The name has to be blanked because loadProfileName() returns early when one is stored:
        // with "Guest4821" still there, the network's first name would not be requested.
        prefs.setString(prefkeys::NAME, "");
        // With -1 stored, showProfilePhoto() puts the downloaded photo in the header; any other
        // value would keep the header's picture.
        prefs.setInt(prefkeys::AVATAR, -1);
        self.selectedAvatarIndex = -1;
        ctx.log().info("logged in to the social network");
        // The read-back needs the score service; without one the profile stays
        // on this device and the name and picture come from the network.
        LeaderBoardManager* board = LeaderBoardManager::getInstance();
        if (board && ctx.service<ScoreClient>()) {
            board->ResetLoaderFlag();
            show(self.loader, true);
            board->GetUserScore();
        } else {
            show(self.loginPanel, false);
            self.loadProfileName();
            self.loadProfilePhoto();
        }
        // Runs straight after the requests above are started and does not wait for their answers.
        self.checkRequestIDPresent();
        self.setFacebookButtonLook();
    }));
}

// Called by the profile read-back; it takes the same steps as Login() does when there is no score
// service.
void FacebookLogin::getUserFacebookData() {
    show(loginPanel, false);
    loadProfileName();
    loadProfilePhoto();
}

void FacebookLogin::loadProfileName() {
    show(bannerPanel, true);
    // A stored name wins over the network's, so a name the player typed in the editor survives the
    // next start with an open session.
    if (!context().prefs().getString(prefkeys::NAME, "").empty()) return;
    social::SocialNetwork* n = network();
    if (!n) return;
    n->api(FIRST_NAME_PATH, social::HttpMethod::GET,
           guarded([](FacebookLogin& self, const social::SocialResult& result) {
               Context& ctx = self.context();
               if (!result.ok()) {
                   ctx.log().info("first name not loaded: " + (result.cancelled ? std::string("cancelled") : result.error));
                   return;
               }
               const std::string firstName = result.text("first_name");
               if (firstName.empty()) {
                   // An answer without a usable name keeps the profile as it is.
                   ctx.log().warn("first name answer without \"first_name\": ignored");
                   return;
               }
               // Stored before showHomeScreen() runs, because that method takes the name from the
               // preferences and not from an argument.
               ctx.prefs().setString(prefkeys::NAME, firstName);
               if (LeaderBoardManager* board = LeaderBoardManager::getInstance())
                   board->UpdatePlayerDetail(firstName, ctx.prefs().getInt(prefkeys::AVATAR, -1));
               self.showHomeScreen();
           }));
}

// Works in two asynchronous steps, first the picture's address and then its bytes. Each failure is
// logged and leaves the current picture as it is.
void FacebookLogin::loadProfilePhoto() {
    social::SocialNetwork* n = network();
    if (!n) return;
    n->api(PHOTO_PATH, social::HttpMethod::GET, guarded([](FacebookLogin& self, const social::SocialResult& result) {
        Context& ctx = self.context();
        if (!result.ok()) {
            ctx.log().info("profile photo not loaded: " + (result.cancelled ? std::string("cancelled") : result.error));
            return;
        }
        std::string url;
        // The expected shape is {"data": {"url": "..."}}. Each key and type is tested before it is
        // read, and a mismatch leaves url empty for the address check below to judge.
        const auto& d = result.resultDictionary;
        if (d.contains("data") && d["data"].is_object() && d["data"].contains("url") && d["data"]["url"].is_string())
            url = d["data"]["url"].get<std::string>();
        if (!isPictureAddress(url)) {
            ctx.log().info("profile photo answer without a usable address: ignored");
            return;
        }
        PictureDownloader* downloader = ctx.service<PictureDownloader>();
        if (!downloader) {
            ctx.log().info("no picture downloads here: the profile photo is not shown");
            return;
        }
        // The download outlives this callback, so it takes a weak handle of its own: the
        // controller may be destroyed between the address and the picture.
        downloader->download(url, MAX_PICTURE_BYTES,
                             self.guarded([](FacebookLogin& me, const std::optional<DownloadedPicture>& picture) {
                                 if (!picture) {
                                     me.context().log().info("profile photo download failed or was no picture");
                                     return;
                                 }
                                 me.showProfilePhoto(picture->sprite);
                             }));
    }));
}

void FacebookLogin::showProfilePhoto(const std::string& sprite) {
    // Read when the picture arrives, not when it was requested, so an avatar saved during the
    // download is respected. With 2 stored, the header keeps picture 2, button 2 is highlighted
    // and button 0 still receives the photo for a later choice.
    const int stored = context().prefs().getInt(prefkeys::AVATAR, -1);
    if (stored == -1) {
        if (uPic) uPic->sprite = sprite;
        if (!avatars.empty()) {
            if (selectedAvatar && selectedAvatar != avatars[0]) tint(selectedAvatar, avatarUnSelectedColor);
            selectedAvatar = avatars[0];
            tint(avatars[0], avatarSelectedColor);
        }
    } else if (stored >= 0 && stored < static_cast<int>(avatars.size())) {
        tint(selectedAvatar, avatarUnSelectedColor);
        selectedAvatar = avatars[static_cast<size_t>(stored)];
        tint(selectedAvatar, avatarSelectedColor);
    }
    if (!avatars.empty())
        if (Image* picture = avatarImage(avatars[0])) picture->sprite = sprite;
    context().log().info("profile photo shown");
}

void FacebookLogin::showHomeScreen() {
    Context& ctx = context();
    Prefs& prefs = ctx.prefs();
    show(loginPanel, false);
    std::string name = prefs.getString(prefkeys::NAME, "");
    // Tests for the key, not for an empty text: the blank name that Login() stores counts as
    // present and gets no guest name here.
    if (!prefs.hasKey(prefkeys::NAME)) name = "Guest" + std::to_string(ctx.random().range(1000, 10000));
    showName(name);
    if (playerCoins)
        playerCoins->text =
            MenuManager::getRepresentationcoins(prefs.getInt(prefkeys::COINS, prefkeys::COINS_DEFAULT));
    // With -1 the header's picture is left alone, since the photo comes through its own download
    // and may arrive before or after this call.
    const int avatar = prefs.getInt(prefkeys::AVATAR, -1);
    if (avatar != -1) {
        selectedAvatarIndex = avatar;
        setPicture();
    }
    show(settingsPanel, false);
    showGameModePanel();
    show(profilePanel, true);
    show(rewardCotainer, true);
    show(loader, false);
    show(bannerPanel, true);
}

// ------------------------------------------------------------ profile editor

void FacebookLogin::showEditProfilePanel() {
    showBanner(false);
    playSound(AudioManager::PLAY_CLICK);
    show(editProfilePanel, true);
}

void FacebookLogin::closeEditProfilePanel() {
    showBanner(true);
    playSound(AudioManager::PLAY_CLICK);
    show(editProfilePanel, false);
}

// Changes the highlight and the pending index, but writes no preference; savePlayerName() stores
// the choice together with the name.
void FacebookLogin::OnAvatarClicked(GameObject* avatarButton) {
    playSound(AudioManager::PLAY_CLICK);
    tint(selectedAvatar, avatarUnSelectedColor);
    tint(avatarButton, avatarSelectedColor);
    selectedAvatar = avatarButton;
    const auto it = std::find(avatars.begin(), avatars.end(), avatarButton);
    // The button's position in avatars is its stored number, so reordering that list would change
    // what saved profiles show. A button outside the list counts as 0.
    selectedAvatarIndex = it == avatars.end() ? 0 : static_cast<int>(it - avatars.begin());
    // While logged in, button 0 stands for the network's photo. Clicking the first button
    // therefore gives -1 for a logged-in player and 0 for a guest, and the third button gives 2
    // for both.
    if (selectedAvatarIndex == 0 && loggedIn()) selectedAvatarIndex = -1;
}

void FacebookLogin::savePlayerName() {
    playSound(AudioManager::PLAY_CLICK);
    const std::string name = playerNameInput ? playerNameInput->text : std::string();
    // An empty name stores nothing, and the editor stays open with the avatar choice still
    // unsaved.
    if (name.empty()) return;
    Prefs& prefs = context().prefs();
    prefs.setString(prefkeys::NAME, name);
    showName(name);
    show(editProfilePanel, false);
    showBanner(true);  // the editor is closed, so the banner it hid comes back
    prefs.setInt(prefkeys::AVATAR, selectedAvatarIndex);
    setPicture();
    // The social picture stays on button 0 while it is the chosen one.
    if (LeaderBoardManager* board = LeaderBoardManager::getInstance()) board->UpdatePlayerDetail(name, selectedAvatarIndex);
}

void FacebookLogin::FacebookButtonClick() {
    social::SocialNetwork* n = network();
    // Clicks are ignored until the network is ready, because neither login nor logout is attempted
    // before initialisation.
    if (!n || !n->isInitialized()) return;
    if (!n->isLoggedIn()) {
        Login();
        return;
    }
    // Logging out comes before setFacebookButtonLook() below, which asks the network for its state
    // to choose the caption.
    n->logOut();
    Prefs& prefs = context().prefs();
    const std::string name = "Guest" + std::to_string(context().random().range(1000, 10000));
    // The account's name and picture choice are replaced by a fresh guest profile, while the other
    // preferences are not written here.
    prefs.setString(prefkeys::NAME, name);
    prefs.setInt(prefkeys::AVATAR, 0);
    showName(name);
    selectedAvatarIndex = 0;
    // Button 0 held the social picture; it gets its built-in one back and is
    // the chosen one again (the other buttons keep their own pictures).
    if (!avatars.empty()) {
        if (selectedAvatar && selectedAvatar != avatars[0]) tint(selectedAvatar, avatarUnSelectedColor);
        selectedAvatar = avatars[0];
        tint(avatars[0], avatarSelectedColor);
        if (Image* picture = avatarImage(avatars[0])) picture->sprite = defaultAvatar;
    }
    if (uPic) uPic->sprite = defaultAvatar;
    setFacebookButtonLook();
    playSound(AudioManager::PLAY_CLICK);
    context().log().info("logged out: coins, XP and level kept");
}

}  // namespace tablaro
