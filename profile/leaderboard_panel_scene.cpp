/*
 * Builds the leaderboard's object tree in code and connects it to its manager. The helpers each
 * create an object with its components and hand back the one component the caller still has to
 * fill or listen to. The panel is switched off before it gets children, then receives tabs, the
 * player's header row, a login prompt, the list container, a row template and a loader. The
 * closing block stores the pieces that change later in board, while the caller gets only the root
 * and the three buttons. Tab presses go through the LeaderBoardManager instance, not through
 * board.
 */
#include "profile/leaderboard_panel_scene.h"

#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "profile/leader_board_manager.h"
#include "profile/leaderboard_names.h"

namespace tablaro {

namespace {

namespace names = leaderboardnames;

// The panel is laid out in panel units (a row is ROW_HEIGHT of them); this
// many world units make one, so a row is just under one world unit tall.
constexpr float PANEL_UNIT = 0.005f;
constexpr float PANEL_WIDTH = 1000.0f;  // panel units
constexpr Color SELECTED_TAB{255, 204, 0, 255};
constexpr Color OTHER_TAB{255, 255, 255, 255};

// Text is left unset: the returned reference lets the caller fill it, or leave it blank as the row
// template does.
Label& addLabel(Context& ctx, const char* name, GameObject* parent, Vec3 at, TextAnchor anchor,
                float size = 60) {
    GameObject& o = ctx.createObject(name, parent);
    o.setLocalPosition(at);
    auto& label = o.addComponent<Label>();
    label.alignment = anchor;
    label.fontSize = size;
    label.color = Color::white();
    return label;
}

// "Avatar" with a frame child whose child holds the picture, as the rows and
// the header have it.
Image& addAvatar(Context& ctx, GameObject* parent, Vec3 at) {
    GameObject& avatar = ctx.createObject(names::ROW_AVATAR, parent);
    avatar.setLocalPosition(at);
    GameObject& frame = ctx.createObject("Frame", &avatar);
    GameObject& picture = ctx.createObject("Picture", &frame);
    picture.setRectSize({150, 150});
    auto& image = picture.addComponent<Image>();
    // Gives the picture something to show until another sprite is assigned.
    image.sprite = names::FALLBACK_AVATAR_SPRITE;
    return image;
}

// The caption comes back through label because the return value is already taken by the Button.
// Tabs are 320 wide and the caller centres them at -340, 0 and 340, so they run from -500 to 500,
// the full PANEL_WIDTH, with gaps of 20.
Button& addTab(Context& ctx, GameObject* panel, const char* name, const char* caption, float x,
               Label*& label) {
    GameObject& tab = ctx.createObject(name, panel);
    tab.setLocalPosition({x, 750, 0});
    tab.setRectSize({320, 120});
    tab.addComponent<Image>().sprite = "button";
    tab.addComponent<BoxCollider2D>().size = {320, 120};
    label = &addLabel(ctx, "Caption", &tab, {0, 0, -0.01f}, TextAnchor::Center, 55);
    label->text = caption;
    label->color = OTHER_TAB;
    return tab.addComponent<Button>();
}

}  // namespace

LeaderboardPanel buildLeaderboardPanel(Context& ctx, GameObject* parent, LeaderBoardManager& board,
                                       std::vector<std::string> avatarSprites) {
    LeaderboardPanel out;
    GameObject& panel = ctx.createObject(names::PANEL, parent);
    // The 1000 by 1700 panel units become 5 by 8.5 units in the parent's space. The z scale stays
    // 1, so depth offsets such as -0.01 are not shrunk with the layout.
    panel.setLocalScale({PANEL_UNIT, PANEL_UNIT, 1});
    panel.setRectSize({PANEL_WIDTH, 1700});
    panel.addComponent<Image>().sprite = "panel";
    panel.setActive(false);
    out.root = &panel;

    Label* allTime = nullptr;
    Label* today = nullptr;
    Label* weekly = nullptr;
    out.allTime = &addTab(ctx, &panel, names::TAB_ALL_TIME, "ALL TIME", -340, allTime);
    out.today = &addTab(ctx, &panel, names::TAB_TODAY, "TODAY", 0, today);
    out.weekly = &addTab(ctx, &panel, names::TAB_LAST_7_DAYS, "LAST 7 DAYS", 340, weekly);
    // The tabs reach the instance: a later scene's copy is gone by the time they are pressed.
    out.allTime->addListener([] {
        // The listener captures nothing, so it holds no pointer to board; without an instance the
        // press does nothing.
        if (auto* b = LeaderBoardManager::getInstance()) b->GetAllTimeLeaderBoard();
    });
    out.today->addListener([] {
        if (auto* b = LeaderBoardManager::getInstance()) b->GetTodaysLeaderBoard();
    });
    out.weekly->addListener([] {
        if (auto* b = LeaderBoardManager::getInstance()) b->GetWeeklyLeaderBoard();
    });

    // The header row: the player's picture, name, rank and points.
    GameObject& header = ctx.createObject(names::PLAYER_ITEM, &panel);
    header.setLocalPosition({0, 580, -0.01f});
    header.setRectSize({PANEL_WIDTH, names::ROW_HEIGHT});
    // The header uses the same child names as the row template but another order: picture, name,
    // rank, points instead of rank, picture, name, points. Changing one layout does not move the
    // other.
    Image& headerPicture = addAvatar(ctx, &header, {-400, 0, 0});
    Label& headerName = addLabel(ctx, names::ROW_NAME, &header, {-300, 0, 0}, TextAnchor::Left);
    Label& headerRank = addLabel(ctx, names::ROW_RANK, &header, {200, 0, 0}, TextAnchor::Center);
    Label& headerPoints = addLabel(ctx, names::ROW_POINTS, &header, {420, 0, 0}, TextAnchor::Right);
    headerRank.text = names::NO_RANK;
    headerPoints.text = names::NO_RANK;

    GameObject& prompt = ctx.createObject(names::LOGIN_PROMPT, &panel);
    // Same position as the header row, so showing one calls for hiding the other; the header is
    // the one left active here.
    prompt.setLocalPosition({0, 580, -0.01f});
    addLabel(ctx, "Text", &prompt, {0, 0, 0}, TextAnchor::Center, 55).text =
        "Log in with Facebook to see your rank";
    prompt.setActive(false);

    GameObject& container = ctx.createObject(names::LIST_CONTAINER, &panel);
    container.setLocalPosition({0, 400, -0.01f});
    // The height starts at 0 because the list has no rows yet.
    container.setRectSize({PANEL_WIDTH, 0});

    // The row template stays outside the container, hidden: clearing the
    // list removes every child of the container.
    GameObject& row = ctx.createObject(names::ROW_TEMPLATE, &panel);
    row.setLocalPosition({0, -names::ROW_HEIGHT / 2, 0});
    row.setRectSize({PANEL_WIDTH, names::ROW_HEIGHT});
    addLabel(ctx, names::ROW_RANK, &row, {-440, 0, 0}, TextAnchor::Center);
    addAvatar(ctx, &row, {-300, 0, 0});
    addLabel(ctx, names::ROW_NAME, &row, {-200, 0, 0}, TextAnchor::Left);
    addLabel(ctx, names::ROW_POINTS, &row, {440, 0, 0}, TextAnchor::Right);
    row.setActive(false);

    GameObject& loader = ctx.createObject(names::LOADER, &panel);
    loader.setLocalPosition({0, 0, -0.02f});
    loader.addComponent<Image>().sprite = "circle";
    loader.setActive(false);

    // Only an empty list is replaced, by "avatar/0" to "avatar/8"; a shorter list from the caller
    // is not padded to BUILT_IN_AVATARS.
    if (avatarSprites.empty())
        for (int i = 0; i < BUILT_IN_AVATARS; ++i)
            avatarSprites.push_back("avatar/" + std::to_string(i));
    board.avatars = std::move(avatarSprites);
    board.listItem = &row;
    board.parentContainer = &container;
    // The titles follow the tabs from left to right, and the states hold the selected colour
    // first. All captions were created in OTHER_TAB, which agrees with selectedText being null.
    board.titles = {allTime, today, weekly};
    board.states = {SELECTED_TAB, OTHER_TAB};
    board.selectedText = nullptr;
    board.loader = &loader;
    board.playerName = &headerName;
    board.playerRank = &headerRank;
    board.playerPoint = &headerPoints;
    board.playerImage = &headerPicture;
    board.fb = &prompt;
    board.playerItem = &header;
    board.dataLoaded = false;
    return out;
}

}  // namespace tablaro
