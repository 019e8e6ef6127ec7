/*
 * Puts shared text on the clipboard through a function given at construction and reports the
 * outcome in a small notice kept across scene loads. The constructor builds the notice once,
 * hidden; each share rewrites its label and shows it, and the notice follows the camera until its
 * timer hides it.
 */
#include "platform/share/clipboard_share.h"

#include "platform/engine/components.h"
#include "platform/engine/context.h"

namespace tablaro {

namespace {

constexpr const char* TIMER_NOTICE = "HideCopiedNotice";

// Keeps the notice above the bottom of the screen and hides it in time.
class CopiedNotice : public Behaviour {
  public:
    void show() {
        gameObject().setActive(true);
        place();
        // A second share while the notice is up starts the 1.6 seconds afresh; the earlier timer
        // would otherwise hide it too soon.
        cancelInvoke(TIMER_NOTICE);
        invoke(TIMER_NOTICE, ClipboardShare::NOTICE_SECONDS, [this] { gameObject().setActive(false); });
    }
    void update(float) override { place(); }

  private:
    void place() {
        const Camera& cam = context().camera();
        const Vec3 eye = cam.eye();
        // With an orthographicSize of 5 the notice sits 2.75 below the eye.
        gameObject().setPosition({eye.x, eye.y - cam.orthographicSize * 0.55f, 0});
    }
};

}  // namespace

ClipboardShare::ClipboardShare(Context& context, Copy copy) : context_(context), copy_(std::move(copy)) {
    GameObject& notice = context.createObject("CopiedNotice");
    context.dontDestroyOnLoad(notice);
    notice.setRectSize({2.4f, 0.7f});
    auto& image = notice.addComponent<Image>();
    image.sprite = "panel";
    image.color = {20, 20, 24, 225};
    image.sortingOrder = 960;
    GameObject& text = context.createObject("Text", &notice);
    text.setRectSize({2.4f, 0.7f});
    auto& label = text.addComponent<Label>();
    label.richText = false;
    label.fontSize = 0.32f;
    label.color = {255, 255, 255, 255};
    label.sortingOrder = 961;
    notice.addComponent<CopiedNotice>();
    notice.setActive(false);
    notice_ = &notice;
}

void ClipboardShare::share(const std::string& subject, const std::string& text) {
    last_ = text;
    // An empty copy function counts as a refusal, so the failure text is shown.
    const bool copied = copy_ && copy_(text);
    context_.log().info(copied ? "share: \"" + subject + "\" copied to the clipboard" : "share: the clipboard refused the text");
    notice_->find("Text")->getComponent<Label>()->text = copied ? COPIED : NOT_COPIED;
    notice_->getComponent<CopiedNotice>()->show();
}

}  // namespace tablaro
