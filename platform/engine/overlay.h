#pragma once
// A panel drawn over whatever scene is loaded, for the stand-ins of outside
// services that would bring their own screens (a share sheet, a social
// dialog, an ad): a dimmed screen, a panel with a title, a text and up to
// three buttons, kept across scene loads and following the camera. Texts are
// shown literally (no markup). Build one per purpose; show and hide it at will.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace tablaro {

class Label;

struct OverlayButton {
    std::string caption;
    std::function<void()> onClick;
};

class OverlayPanel : public Behaviour {
  public:
    // A hidden overlay on a new root object of that name, kept across loads.
    // sortingOrder places it above the scenes (they stay below 100).
    static OverlayPanel& create(Context& context, const std::string& name, int sortingOrder = 900);

    // Shows the panel with these texts and buttons (a click runs the button's
    // action; the panel stays until hidden). size: the panel in world units;
    // offsetY moves it from the screen's centre. dim: whether the screen
    // behind is darkened and its buttons blocked.
    void show(const std::string& title, const std::string& body, std::vector<OverlayButton> buttons,
              Vec2 size = {4.6f, 3.2f}, float offsetY = 0, bool dim = true);
    void hide();
    bool shown() const;
    // Replaces the body text of the panel now shown.
    void setBody(const std::string& body);
    const std::string& title() const { return title_; }
    const std::string& body() const { return body_; }
    // The button objects now shown, in order (tests press them).
    const std::vector<GameObject*>& buttons() const { return buttons_; }
    // Presses the button with that caption; answers whether one was found.
    bool press(const std::string& caption);

    Color panelColor{244, 244, 240, 255};
    Color textColor{30, 30, 34, 255};

    void update(float deltaTime) override;

  private:
    void follow();
    int sorting_ = 900;
    GameObject* dim_ = nullptr;
    GameObject* panel_ = nullptr;
    Label* titleLabel_ = nullptr;
    Label* bodyLabel_ = nullptr;
    std::vector<GameObject*> buttons_;
    std::vector<std::function<void()>> actions_;
    std::string title_, body_;
    float offsetY_ = 0;
};

}  // namespace tablaro
