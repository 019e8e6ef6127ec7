// Every caption of the menu fits where it is drawn, measured with the
// game's own font at the drawn size, and no two buttons of one screen or
// panel overlap.
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "frontend/draw_list.h"
#include "frontend/fonts.h"
#include "menu/menu_manager.h"
#include "menu/menu_names.h"
#include "menu/menu_scene.h"
#include "platform/engine/context.h"
#include "platform/engine/rich_text.h"
#include "profile/leaderboard_names.h"

namespace tablaro {
namespace {

namespace n = menunames;

// Loads the real menu scene for each test and checks it by its world rectangles, without drawing a
// frame. One test writes long texts into the labels, measures them with the font and compares them
// with their boxes; the other groups the buttons by panel and compares them pair by pair. Both
// leave out the leaderboard panel, and both end with a minimum count, so a scene that yields
// nothing to check cannot pass.
constexpr float PIXELS_PER_UNIT = 96;  // 960 pixels for the 10 units of the screen

// The search starts at the parent, so an object is not under itself; a caller that wants this
// compares the name as well.
bool under(const GameObject& o, const char* ancestorName) {
    for (const GameObject* p = o.parent(); p; p = p->parent())
        if (p->name() == ancestorName) return true;
    return false;
}

// Sizes are in pixels, and width is that of the widest line. Without a font all three stay 0 and
// would fit any box, which is why the fixture insists on a font first.
struct Text {
    int width = 0, lines = 0, lineHeight = 0;
};

// The drawn size of a label's text: wrapped at spaces inside its box when the
// box is wider than one unit, as the renderer does.
Text measure(Fonts& fonts, const Label& label, float boxWidthPx) {
    Text out;
    TTF_Font* font = fonts.get(static_cast<int>(std::lround(label.fontSize * PIXELS_PER_UNIT)), true);
    if (!font) return out;
    out.lineHeight = TTF_FontLineSkip(font);
    // Markup takes no room on the screen, so rich text is measured without its tags.
    const std::string text = label.richText ? richtext::plain(label.text) : label.text;
    size_t from = 0;
    // The comparison includes the end of the text, so an empty text counts as one line and "a\n"
    // as two.
    while (from <= text.size()) {
        const size_t nl = text.find('\n', from);
        const std::string line = text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
        // Greedy wrap by words, as the renderer does.
        int lineWidth = 0;
        ++out.lines;
        size_t at = 0;
        while (at < line.size()) {
            size_t end = line.find(' ', at);
            // A word keeps the space that follows it, so spaces count towards the line's width.
            end = end == std::string::npos ? line.size() : end + 1;
            int w = 0, h = 0;
            TTF_SizeUTF8(font, line.substr(at, end - at).c_str(), &w, &h);
            // A line breaks only before a word that is not its first, so a single word wider than
            // the box shows up as excess width. In a box of 200 pixels, words of 120 and 100 give
            // two lines and a width of 120.
            if (boxWidthPx > PIXELS_PER_UNIT && lineWidth > 0 && lineWidth + w > boxWidthPx) {
                ++out.lines;
                lineWidth = 0;
            }
            lineWidth += w;
            out.width = std::max(out.width, lineWidth);
            at = end;
        }
        if (nl == std::string::npos) break;
        from = nl + 1;
    }
    return out;
}

class MenuLayout : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TTF_WasInit() || TTF_Init() == 0, true);
        ContextScope scope(ctx);
        ctx.camera().setScreenSize(540, 960);
        registerMenuScene(ctx);
        ctx.scenes().loadScene(n::SCENE);
        // No further tick follows, so the texts a test writes stay as they are while they are
        // measured.
        ctx.tick(1.0f / 60);
        menu = ctx.findComponent<MenuManager>();
        ASSERT_TRUE(fonts.available()) << fonts.lastError();
    }
    Context ctx;
    Fonts fonts;
    MenuManager* menu = nullptr;
};

TEST_F(MenuLayout, everyCaptionFitsItsButtonOrBox) {
    // Texts the controller writes later, at their longest.
    menu->watchAdCoin->text = "Watch a video to get 500 coins";
    menu->watchAddMessage->text = "Watch a video to get 500 coins.";
    menu->roomCodeMessage->text = MenuManager::ROOM_CODE_REFUSED;
    menu->coinsText->text = "1000.00K";
    menu->screenTitle->text = MenuManager::PRIVATE_MATCH_TITLE;
    menu->adRewardedPanel->find(n::REWARD_MESSAGE)->getComponent<Label>()->text = "You have received 4000 coins.";
    int checked = 0;
    for (GameObject* o : ctx.objects()) {
        const Label* label = o->getComponent<Label>();
        if (!label || label->text.empty()) continue;
        // The board's own rows are laid out in its own units (profile/).
        if (under(*o, leaderboardnames::PANEL)) continue;
        const WorldRect box = worldRectOf(*o);
        const float boxW = box.size.x * PIXELS_PER_UNIT, boxH = box.size.y * PIXELS_PER_UNIT;
        const Text t = measure(fonts, *label, boxW);
        // This catches unwrapped captions and single long words; a text that wraps into too many
        // lines is caught by the height check below.
        EXPECT_LE(t.width, boxW + 1) << o->name() << " \"" << label->text << "\" under "
                                     << (o->parent() ? o->parent()->name() : "");
        // The lines may pass the box by a quarter of its height and two pixels: a box 48 pixels
        // high takes up to 62.
        EXPECT_LE(t.lines * t.lineHeight, boxH * 1.25f + 2) << o->name() << " \"" << label->text << "\": " << t.lines
                                                            << " lines";
        ++checked;
    }
    EXPECT_GT(checked, 60);
}

TEST_F(MenuLayout, buttonsOfOneScreenOrPanelNeitherOverlapNorLeaveIt) {
    struct Rect {
        float left, right, bottom, top;
    };
    auto rectOf = [](const GameObject& o) {
        const WorldRect r = worldRectOf(o);
        return Rect{r.center.x - r.size.x / 2, r.center.x + r.size.x / 2, r.center.y - r.size.y / 2,
                    r.center.y + r.size.y / 2};
    };
    // The panel (a root with a box) each button belongs to; the rest make up the screen.
    std::map<const GameObject*, std::vector<const GameObject*>> byPanel;
    for (GameObject* o : ctx.objects()) {
        if (!o->getComponent<Button>() || !o->getComponent<Image>()) continue;
        if (under(*o, leaderboardnames::PANEL)) continue;
        const GameObject* root = o;
        while (root->parent()) root = root->parent();
        // The level-up panel is known by its own name, so it counts as a panel even without a box
        // child.
        const bool panel = root->find(n::BOX) || root->name() == n::LEVEL_UP_PANEL;
        byPanel[panel ? root : nullptr].push_back(o);
    }
    // Parts of the screen that never show together.
    auto part = [](const GameObject& o) -> std::string {
        // The part is the button itself or one of its ancestors. The first matching name wins, so
        // the order counts where one part lies within another.
        for (const char* name : {n::JOIN_PANEL, n::PLAY_BUTTON, n::MENU_PANEL, n::MENU_PANEL_HELP,
                                 n::REWARD_CONTAINER, n::BET_PANEL})
            if (o.name() == name || under(o, name)) return name;
        return "";
    };
    auto exclusive = [&](const GameObject& a, const GameObject& b) {
        const std::string pa = part(a), pb = part(b);
        // Buttons of one part are taken to show together, and those outside the named parts to
        // show with all of them, so these pairs are compared.
        if (pa.empty() || pb.empty() || pa == pb) return false;
        const bool aStakes = pa == n::JOIN_PANEL || pa == n::PLAY_BUTTON || pa == n::BET_PANEL;
        const bool bStakes = pb == n::JOIN_PANEL || pb == n::PLAY_BUTTON || pb == n::BET_PANEL;
        // Among the stake parts only the join panel and the play button exclude each other; the
        // bet panel can stand with either, so its buttons are compared with both.
        if (aStakes && bStakes) return (pa == n::JOIN_PANEL) != (pb == n::JOIN_PANEL) && pa != n::BET_PANEL &&
                                       pb != n::BET_PANEL;
        // A stake part never meets a menu part. Of the remaining three, the menu panel excludes
        // the other two, while the help panel and the reward container are compared with each
        // other.
        return aStakes != bStakes || (pa == n::MENU_PANEL) != (pb == n::MENU_PANEL);
    };
    // The screen is centred on the origin and 540 / 96 = 5.625 units wide.
    const Rect screen{-5.625f / 2, 5.625f / 2, -5.0f, 5.0f};
    int pairs = 0;
    for (const auto& [panel, buttons] : byPanel) {
        // The box child is the border the buttons must keep to; the root's own rectangle serves
        // only where there is no box.
        const GameObject* boxObject = panel && panel->find(n::BOX) ? panel->find(n::BOX) : panel;
        const Rect box = boxObject ? rectOf(*boxObject) : screen;
        const std::string where = panel ? panel->name() : "the screen";
        for (size_t i = 0; i < buttons.size(); ++i) {
            const Rect a = rectOf(*buttons[i]);
            EXPECT_TRUE(a.left >= box.left && a.right <= box.right && a.bottom >= box.bottom && a.top <= box.top)
                << buttons[i]->name() << " leaves " << where;
            for (size_t j = i + 1; j < buttons.size(); ++j) {
                if (exclusive(*buttons[i], *buttons[j])) continue;
                const Rect b = rectOf(*buttons[j]);
                // The comparisons are strict, so buttons that merely touch do not overlap: one may
                // end at x = 1 where the next begins.
                const bool overlap = a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
                EXPECT_FALSE(overlap) << buttons[i]->name() << " and " << buttons[j]->name() << " in " << where;
                ++pairs;
            }
        }
    }
    EXPECT_GT(pairs, 50);
}

}  // namespace
}  // namespace tablaro
