#include "menu/menu_scene.h"

#include "game/persistent_controllers.h"
#include "platform/engine/components.h"
#include "platform/engine/context.h"
#include "profile/level_manager.h"
#include "sound/audio_manager.h"

namespace tablaro {

namespace {

GameObject& makeButton(Context& ctx, const char* name, const char* text, float y, const std::string& scene,
                       GameMode mode) {
    GameObject& button = ctx.createObject(name);
    button.setLocalPosition({0, y, 0});
    button.setRectSize({3.6f, 0.9f});
    auto& image = button.addComponent<Image>();
    image.sprite = "button";
    image.sortingOrder = 1;
    GameObject& caption = ctx.createObject(menuscene::CAPTION, &button);
    caption.setRectSize({3.6f, 0.9f});
    auto& label = caption.addComponent<Label>();
    label.fontSize = 0.38f;
    label.sortingOrder = 2;
    label.richText = false;
    auto& b = button.addComponent<Button>();
    const bool available = ctx.scenes().hasScene(scene);
    if (available) {
        image.color = {250, 196, 40, 255};
        label.color = {30, 30, 34, 255};
        label.text = text;
    } else {
        // Greyed out: nothing to load yet.
        image.color = {120, 120, 126, 255};
        label.color = {220, 220, 220, 255};
        label.text = text;
        b.interactable = false;
    }
    Context* context = &ctx;
    b.addListener([context, scene, mode] {
        if (auto* audio = AudioManager::getInstance()) audio->PlaySound(AudioManager::PLAY_CLICK);
        if (auto* level = LevelManager::getInstance()) level->gameMode = mode;
        context->log().info("menu: loading " + scene);
        context->scenes().loadScene(scene);
    });
    return button;
}

}  // namespace

void buildMenuScene(Context& ctx) {
    addPersistentControllers(ctx);
    ctx.camera().object = nullptr;
    ctx.camera().position = {0, 0, -10};

    GameObject& bg = ctx.createObject(menuscene::BACKGROUND);
    bg.setRectSize({12, 12});
    auto& bgImage = bg.addComponent<Image>();
    bgImage.color = {16, 70, 52, 255};
    bgImage.sortingOrder = -10;

    GameObject& title = ctx.createObject(menuscene::TITLE);
    title.setLocalPosition({0, 2.4f, 0});
    title.setRectSize({5, 1.2f});
    auto& t = title.addComponent<Label>();
    t.text = "<color=#F2C014FF>TABLA</color><color=#E03030FF>RO</color>";
    t.fontSize = 0.95f;

    GameObject& subtitle = ctx.createObject(menuscene::SUBTITLE);
    subtitle.setLocalPosition({0, 1.5f, 0});
    subtitle.setRectSize({5, 0.5f});
    auto& s = subtitle.addComponent<Label>();
    s.text = "a card game for two to four";
    s.color = {230, 230, 230, 255};
    s.fontSize = 0.3f;

    makeButton(ctx, menuscene::QUICK_MATCH_BUTTON, menuscene::QUICK_MATCH_TEXT, 0.0f, menuscene::MULTIPLAYER_SCENE,
               GameMode::MULTIPLAYER);
    makeButton(ctx, menuscene::OFFLINE_BUTTON, menuscene::OFFLINE_TEXT, -1.3f, menuscene::OFFLINE_SCENE,
               GameMode::OFFLINE_MODE);
}

void registerMenuScene(Context& context) { context.scenes().registerScene(menuscene::SCENE, buildMenuScene); }

}  // namespace tablaro
