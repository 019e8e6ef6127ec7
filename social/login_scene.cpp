/*
 * Builds the social objects in code and connects them to one FacebookLogin, which is returned to
 * the caller. Small helpers create the labels, panels and buttons; the builder places them, stores
 * pointers to them in the controller and routes taps to its methods. The controller is created
 * first, because the listeners refer to it. A header handed in by the menu is reused, otherwise
 * one is built here. The panels made here start hidden, and their layers decide which covers
 * which.
 */
#include "social/login_scene.h"

#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "platform/engine/display_text.h"
#include "social/facebook_login.h"
#include "social/share_manager.h"

namespace tablaro {

namespace {

namespace n = loginscene;

// The layers form bands: the login panel uses 60 to 63 (dim, box, contents, captions), the loader
// 70 and the editor 80 to 83. A new element should stay inside its panel's band, or it will be
// drawn over or under a neighbour.
constexpr int LAYER = 60;  // above the menu's own panels
constexpr Color DARK{30, 30, 34, 255};
constexpr Color PANEL{244, 244, 240, 255};
constexpr Color GOLD{250, 196, 40, 255};
constexpr Color SOCIAL_BLUE{59, 89, 152, 255};

// The text is not a parameter: callers set it through the returned reference, or keep the
// reference to fill in later.
Label& addLabel(Context& ctx, const char* name, GameObject* parent, Vec3 at, Vec2 size, float font, Color color,
                int layer, TextAnchor anchor = TextAnchor::Center) {
    GameObject& o = ctx.createObject(name, parent);
    o.setLocalPosition(at);
    o.setRectSize(size);
    auto& label = o.addComponent<Label>();
    label.fontSize = font;
    label.color = color;
    label.sortingOrder = layer;
    label.alignment = anchor;
    label.richText = false;  // names from outside are shown as text
    return label;
}

// The parent may be null, as for the loader, which belongs to no panel. The sprite falls back to
// "panel" when none is named.
GameObject& addPanel(Context& ctx, const char* name, GameObject* parent, Vec3 at, Vec2 size, Color color, int layer,
                     const char* sprite = "panel") {
    GameObject& o = ctx.createObject(name, parent);
    o.setLocalPosition(at);
    o.setRectSize(size);
    auto& image = o.addComponent<Image>();
    image.sprite = sprite;
    image.color = color;
    image.sortingOrder = layer;
    return o;
}

Button& addButton(Context& ctx, const char* name, GameObject* parent, const char* text, Vec3 at, Vec2 size,
                  Color color, Color textColor, int layer) {
    // The caption is a child of the same size, one layer higher, so that it is drawn over the
    // button's background. A button on layer 62 therefore also occupies 63.
    GameObject& b = addPanel(ctx, name, parent, at, size, color, layer, "button");
    addLabel(ctx, n::CAPTION, &b, {0, 0, 0}, size, 0.3f, textColor, layer + 1).text = text;
    return b.addComponent<Button>();
}

// A screen-filling dim that catches taps, so the menu below stays still.
void addDim(Context& ctx, GameObject* parent, int layer) {
    // The Button has no listener, so a tap that lands on it does nothing. The dim takes the lowest
    // layer of its panel, which leaves the panel's own buttons above it.
    GameObject& dim = addPanel(ctx, "Dim", parent, {0, 0, 0}, {12, 12}, {0, 0, 0, 160}, layer, "");
    dim.addComponent<Button>();
}

// Shows the name entry's text in its label while the editor is open.
class NameFieldView : public Behaviour {
  public:
    // Both pointers are set by the builder right after the component is added; until then update
    // does nothing.
    InputField* field = nullptr;
    Label* label = nullptr;
    void update(float) override {
        if (!field || !label) return;
        // The cut to 20 is for display only and the field keeps its full text. The cursor bar
        // belongs to the second choice alone, so an empty field shows the plain placeholder even
        // while focused.
        label->text = field->text.empty() ? field->placeholder : cutForDisplay(field->text, 20) + (field->focused ? "|" : "");
        label->color = field->text.empty() ? Color{120, 120, 126, 255} : DARK;
    }
};

}  // namespace

FacebookLogin& buildSocialPanels(Context& ctx, const MenuSceneRefs& menu) {
    GameObject& root = ctx.createObject(n::CONTROLLER);
    ctx.createObject(n::SHARE_MANAGER).addComponent<ShareManager>();
    // The references are set before the controller's start, as a scene file would.
    FacebookLogin& login = root.addComponent<FacebookLogin>();
    login.menuPanel = menu.menuPanel;
    login.helpmenuPanel = menu.helpmenuPanel;
    login.rewardCotainer = menu.rewardCotainer;
    login.leaderBoardPanel = menu.leaderBoardPanel;
    login.settingsPanel = menu.settingsPanel;
    login.facebookButton = menu.facebookButton;
    login.facebookButtonText = menu.facebookButtonText;
    login.anim = menu.anim;

    // --- The header: the menu's, or one of its own ---
    if (menu.profilePanel && menu.uPic) {
        // Both the panel and the picture are needed to reuse the menu's header. Its name and coins
        // labels are copied as they are and may be null, and its active state is left untouched.
        login.profilePanel = menu.profilePanel;
        login.uPic = menu.uPic;
        login.playerName = menu.playerName;
        login.playerCoins = menu.playerCoins;
        // The picture opens the editor, marked by a small caption under it.
        GameObject& picture = menu.uPic->gameObject();
        GameObject& edit = ctx.createObject(n::EDIT_PROFILE_BUTTON, &picture);
        const Vec2 size = picture.rectSize();
        // Placed in proportion to the picture so that it straddles the lower edge: for a height of
        // 1.0 the centre is at -0.42 and the height 0.3, so it reaches from -0.27 to -0.57 around
        // the edge at -0.5.
        edit.setLocalPosition({0, -size.y * 0.42f, 0});
        edit.setRectSize({size.x, size.y * 0.3f});
        auto& tag = edit.addComponent<Image>();
        tag.sprite = "button";
        tag.color = {20, 20, 24, 200};
        // The layers follow the picture's own, since the menu chooses where its header is drawn:
        // the tag goes one above the picture and its text two above.
        tag.sortingOrder = menu.uPic->sortingOrder + 1;
        addLabel(ctx, n::CAPTION, &edit, {0, 0, 0}, {size.x, size.y * 0.3f}, 0.16f, Color::white(),
                 menu.uPic->sortingOrder + 2)
            .text = "EDIT";
        // login is a reference to the component, so the lambda refers to the component itself and
        // not to a local variable. It stays usable after this function returns, for as long as the
        // component exists.
        edit.addComponent<Button>().addListener([&login] { login.showEditProfilePanel(); });
        picture.addComponent<Button>().addListener([&login] { login.showEditProfilePanel(); });
    } else {
        // This header sits on layers 5 and 6, far below 60, so the login panel and the editor
        // cover it.
        GameObject& header = ctx.createObject(n::PROFILE_PANEL);
        header.setLocalPosition({0, menu.headerY, 0});
        GameObject& picture = addPanel(ctx, n::PROFILE_PICTURE, &header, {-2.25f, 0, 0}, {0.9f, 0.9f},
                                       Color::white(), 5, "avatar/0");
        login.uPic = picture.getComponent<Image>();
        login.playerName = &addLabel(ctx, n::PROFILE_NAME, &header, {-0.6f, 0.2f, 0}, {2.3f, 0.45f}, 0.34f,
                                     Color::white(), 5, TextAnchor::Left);
        login.playerCoins = &addLabel(ctx, n::PROFILE_COINS, &header, {-0.6f, -0.22f, 0}, {2.3f, 0.4f}, 0.28f,
                                      GOLD, 5, TextAnchor::Left);
        Button& edit =
            addButton(ctx, n::EDIT_PROFILE_BUTTON, &header, "Edit", {2.2f, 0, 0}, {0.95f, 0.55f}, GOLD, DARK, 5);
        edit.addListener([&login] { login.showEditProfilePanel(); });
        header.setActive(false);
        login.profilePanel = &header;
    }

    // --- The banner's place (the ad network draws the banner itself) ---
    GameObject& banner = ctx.createObject(n::BANNER_PANEL);
    // An empty object that only marks a position, with no image of its own.
    banner.setLocalPosition({0, -4.6f, 0});
    banner.setActive(false);
    login.bannerPanel = &banner;

    // --- The first-run login panel ---
    GameObject& loginPanel = ctx.createObject(n::LOGIN_PANEL);
    addDim(ctx, &loginPanel, LAYER);
    // The contents are placed relative to this box, not to the screen: the login button at -0.45
    // inside a box at -0.4 ends up at -0.85. Moving the box moves everything in it.
    GameObject& box = addPanel(ctx, "Box", &loginPanel, {0, -0.4f, 0}, {4.8f, 4.4f}, PANEL, LAYER + 1);
    addLabel(ctx, "Title", &box, {0, 1.65f, 0}, {4.4f, 0.6f}, 0.36f, DARK, LAYER + 2).text = "Welcome to Tablaro";
    addLabel(ctx, "Text", &box, {0, 0.75f, 0}, {4.2f, 1.2f}, 0.26f, {70, 70, 76, 255}, LAYER + 2).text =
        "Log in to keep your coins, XP and level safe on the score service, or play as a guest on this device.";
    Button& loginButton = addButton(ctx, n::LOGIN_BUTTON, &box, n::LOGIN_TEXT, {0, -0.45f, 0}, {3.9f, 0.8f},
                                    SOCIAL_BLUE, Color::white(), LAYER + 2);
    loginButton.addListener([&login] { login.Login(); });
    Button& guest = addButton(ctx, n::GUEST_BUTTON, &box, n::GUEST_TEXT, {0, -1.45f, 0}, {3.9f, 0.8f}, GOLD, DARK,
                              LAYER + 2);
    guest.addListener([&login] { login.PlayAsGuest(); });
    loginPanel.setActive(false);
    login.loginPanel = &loginPanel;

    // --- The busy indicator while the profile is read back ---
    GameObject& loader = addPanel(ctx, n::LOADER, nullptr, {0, 0, 0}, {1.2f, 1.2f}, GOLD, LAYER + 10, "loader");
    loader.getComponent<Image>()->fillAmount = 0.75f;
    loader.setActive(false);
    login.loader = &loader;

    // --- The profile editor ---
    GameObject& editor = ctx.createObject(n::EDIT_PROFILE_PANEL);
    addDim(ctx, &editor, LAYER + 20);
    GameObject& sheet = addPanel(ctx, "Box", &editor, {0, 0, 0}, {5.0f, 6.4f}, PANEL, LAYER + 21);
    addLabel(ctx, "Title", &sheet, {0, 2.75f, 0}, {4.6f, 0.6f}, 0.42f, DARK, LAYER + 22).text = "Edit profile";
    addLabel(ctx, "NameCaption", &sheet, {0, 2.1f, 0}, {4.4f, 0.4f}, 0.26f, {70, 70, 76, 255}, LAYER + 22).text =
        "Your name";
    GameObject& field = addPanel(ctx, n::NAME_FIELD, &sheet, {0, 1.5f, 0}, {4.2f, 0.7f}, Color::white(), LAYER + 22);
    // Three components share the field object: the InputField holds the text, the NameFieldView
    // copies it to the label each update, and the Button gives it the focus. The controller is
    // handed the InputField, so it reads the uncut text.
    auto& input = field.addComponent<InputField>();
    input.placeholder = "Type your name";
    Label& fieldText = addLabel(ctx, "Text", &field, {0, 0, 0}, {4.0f, 0.7f}, 0.3f, DARK, LAYER + 23);
    auto& view = field.addComponent<NameFieldView>();
    view.field = &input;
    view.label = &fieldText;
    field.addComponent<Button>().addListener([&input] { input.focused = true; });
    login.playerNameInput = &input;
    addLabel(ctx, "AvatarCaption", &sheet, {0, 0.8f, 0}, {4.4f, 0.4f}, 0.26f, {70, 70, 76, 255}, LAYER + 22).text =
        "Your picture";
    for (int i = 0; i < n::AVATAR_COUNT; ++i) {
        // Four pictures to a row, 1.1 apart, starting at -1.65 so that the row is centred. Index 5
        // is column 1 of row 1: x = -1.65 + 1.1 = -0.55 and y = 0.1 - 1.15 = -1.05.
        const float x = -1.65f + (i % 4) * 1.1f, y = 0.1f - (i / 4) * 1.15f;
        const std::string name = n::AVATAR_BUTTON + std::to_string(i);
        GameObject& button = addPanel(ctx, name.c_str(), &sheet, {x, y, 0}, {1.0f, 1.0f}, Color::white(), LAYER + 22,
                                      "button");
        // The picture hangs under a frame object that has no image itself, so the path from the
        // button is "Frame", then "Picture".
        GameObject& frame = ctx.createObject("Frame", &button);
        GameObject& pic = addPanel(ctx, "Picture", &frame, {0, 0, 0}, {0.82f, 0.82f}, Color::white(), LAYER + 23,
                                   ("avatar/" + std::to_string(i)).c_str());
        (void)pic;
        GameObject* self = &button;
        button.addComponent<Button>().addListener([&login, self] { login.OnAvatarClicked(self); });
        // Buttons are added in index order, which keeps the order of this list in step with the
        // number in the button's name and in its "avatar/" sprite.
        login.avatars.push_back(&button);
    }
    Button& save = addButton(ctx, n::SAVE_BUTTON, &sheet, "Save", {1.15f, -2.6f, 0}, {2.0f, 0.75f}, GOLD, DARK,
                             LAYER + 22);
    save.addListener([&login] { login.savePlayerName(); });
    Button& close = addButton(ctx, n::CLOSE_EDIT_BUTTON, &sheet, "Close", {-1.15f, -2.6f, 0}, {2.0f, 0.75f},
                              {200, 200, 204, 255}, DARK, LAYER + 22);
    close.addListener([&login] { login.closeEditProfilePanel(); });
    // Hidden only after its contents have been built and connected.
    editor.setActive(false);
    login.editProfilePanel = &editor;
    return login;
}

}  // namespace tablaro
