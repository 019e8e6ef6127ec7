/*
 * Builds a panel once as a small tree of objects and reuses it for every message. create() makes
 * the dimmed backdrop, the panel, its labels and a fixed set of buttons, and leaves the root
 * inactive. show() fills in texts, lays everything out and stores the actions; hide() deactivates
 * the root and drops them. The button listeners are installed only once and look up their action
 * by index at click time, so changing the buttons means changing actions_.
 */
#include "platform/engine/overlay.h"

#include <algorithm>

#include "platform/engine/components.h"
#include "platform/engine/context.h"

namespace tablaro {

namespace {

constexpr int MAX_BUTTONS = 3;
constexpr float BUTTON_HEIGHT = 0.7f;

Label& addLabel(GameObject& object, float fontSize, int sorting, Color color) {
    auto& label = object.addComponent<Label>();
    label.fontSize = fontSize;
    label.sortingOrder = sorting;
    label.richText = false;
    label.color = color;
    return label;
}

}  // namespace

OverlayPanel& OverlayPanel::create(Context& context, const std::string& name, int sortingOrder) {
    GameObject& root = context.createObject(name);
    context.dontDestroyOnLoad(root);
    auto& self = root.addComponent<OverlayPanel>();
    self.sorting_ = sortingOrder;

    GameObject& dim = context.createObject("Dim", &root);
    dim.setRectSize({40, 40});
    auto& dimImage = dim.addComponent<Image>();
    dimImage.color = {0, 0, 0, 150};
    // Layers count up from the base: with 900 the dim is 900, the panel 901, the texts and button
    // images 902 and the captions 903.
    dimImage.sortingOrder = sortingOrder;
    // A button that does nothing: taps on the dimmed screen reach no scene button.
    dim.addComponent<Button>();
    self.dim_ = &dim;

    GameObject& panel = context.createObject("Panel", &root);
    auto& panelImage = panel.addComponent<Image>();
    panelImage.sprite = "panel";
    // panelColor and textColor are applied here, while building; show() does not apply them again.
    panelImage.color = self.panelColor;
    panelImage.sortingOrder = sortingOrder + 1;
    self.panel_ = &panel;

    GameObject& title = context.createObject("Title", &panel);
    self.titleLabel_ = &addLabel(title, 0.36f, sortingOrder + 2, self.textColor);
    GameObject& body = context.createObject("Body", &panel);
    self.bodyLabel_ = &addLabel(body, 0.27f, sortingOrder + 2, self.textColor);

    for (int i = 0; i < MAX_BUTTONS; ++i) {
        GameObject& button = context.createObject("Button" + std::to_string(i), &panel);
        auto& image = button.addComponent<Image>();
        image.sprite = "button";
        image.color = {250, 196, 40, 255};
        image.sortingOrder = sortingOrder + 2;
        GameObject& caption = context.createObject("Caption", &button);
        caption.setRectSize({1.8f, BUTTON_HEIGHT});
        addLabel(caption, 0.28f, sortingOrder + 3, {30, 30, 34, 255});
        OverlayPanel* owner = &self;
        // The index is checked on each click, because actions_ is empty after hide() and may hold
        // fewer entries than there are buttons. An empty function is skipped.
        button.addComponent<Button>().addListener([owner, i] {
            if (i < static_cast<int>(owner->actions_.size()) && owner->actions_[i]) {
                auto action = owner->actions_[i];  // the action may replace the buttons
                action();
            }
        });
        self.buttons_.push_back(&button);
    }
    root.setActive(false);
    return self;
}

void OverlayPanel::show(const std::string& title, const std::string& body, std::vector<OverlayButton> buttons,
                        Vec2 size, float offsetY, bool dim) {
    title_ = title;
    body_ = body;
    offsetY_ = offsetY;
    titleLabel_->text = title;
    bodyLabel_->text = body;
    panel_->setRectSize(size);
    // The offset sits on the panel, not on the root, whose position follow() overwrites.
    panel_->setLocalPosition({0, offsetY, 0});
    const bool hasButtons = !buttons.empty();
    const float titleY = size.y / 2 - 0.45f;
    titleLabel_->gameObject().setLocalPosition({0, titleY, 0});
    titleLabel_->gameObject().setRectSize({size.x - 0.3f, 0.6f});
    // At the default height of 3.2 the title is at 1.15 and the body starts at 0.8. It ends at
    // -0.55 above a button row, or at -1.4 without one.
    const float bodyTop = titleY - 0.35f, bodyBottom = -size.y / 2 + (hasButtons ? BUTTON_HEIGHT + 0.35f : 0.2f);
    bodyLabel_->gameObject().setLocalPosition({0, (bodyTop + bodyBottom) / 2, 0});
    bodyLabel_->gameObject().setRectSize({size.x - 0.4f, std::max(0.4f, bodyTop - bodyBottom)});
    dim_->setActive(dim);
    actions_.clear();
    const int n = std::min(static_cast<int>(buttons.size()), MAX_BUTTONS);
    // Buttons share the width left after gaps of 0.3. In a panel 4.6 wide, three get about 1.13
    // each, while two would get 1.85 and are capped at 1.8. The max() avoids dividing by zero when
    // there are none.
    const float width = std::min(1.8f, (size.x - 0.3f * (n + 1)) / std::max(n, 1));
    for (int i = 0; i < MAX_BUTTONS; ++i) {
        GameObject* b = buttons_[i];
        b->setActive(i < n);
        if (i >= n) continue;
        // Centres the row on x = 0: two buttons 1.8 wide land at -1.05 and 1.05.
        const float x = (i - (n - 1) / 2.0f) * (width + 0.3f);
        b->setLocalPosition({x, -size.y / 2 + BUTTON_HEIGHT / 2 + 0.25f, 0});
        b->setRectSize({width, BUTTON_HEIGHT});
        GameObject* caption = b->find("Caption");
        // The caption has a rectangle of its own, so it is resized along with the button.
        caption->setRectSize({width, BUTTON_HEIGHT});
        caption->getComponent<Label>()->text = buttons[i].caption;
        actions_.push_back(std::move(buttons[i].onClick));
    }
    gameObject().setActive(true);
    // Centres the panel at once instead of waiting for the next update().
    follow();
}

void OverlayPanel::hide() {
    gameObject().setActive(false);
    actions_.clear();
}

bool OverlayPanel::shown() const { return gameObject().activeSelf(); }

void OverlayPanel::setBody(const std::string& body) {
    body_ = body;
    bodyLabel_->text = body;
}

bool OverlayPanel::press(const std::string& caption) {
    if (!shown()) return false;
    for (GameObject* b : buttons_) {
        // Unused buttons keep the caption of an earlier show(), so inactive ones must not be
        // matched. With duplicate captions the first button is the one clicked.
        if (!b->activeSelf()) continue;
        if (b->find("Caption")->getComponent<Label>()->text == caption) return b->getComponent<Button>()->click();
    }
    return false;
}

void OverlayPanel::update(float) { follow(); }

void OverlayPanel::follow() {
    const Vec3 eye = context().camera().eye();
    gameObject().setPosition({eye.x, eye.y, 0});
}

}  // namespace tablaro
