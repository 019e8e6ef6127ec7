/*
 * Runs scene loads by name, at once or queued in pending_ until runPendingLoad(), and destroys the
 * old scene's objects before the new builder runs.
 */
#include "platform/engine/scene_manager.h"

#include "platform/engine/context.h"

namespace tablaro {

bool SceneManager::loadScene(const std::string& name) {
    if (!hasScene(name)) {
        context_.log().error("scene \"" + name + "\" is not registered");
        return false;
    }
    pending_ = name;
    // Outside a frame (start-up, tests) the load happens at once.
    if (Context::currentOrNull() != &context_ || context_.frameCount() == 0) runPendingLoad();
    return true;
}

void SceneManager::runPendingLoad() {
    if (pending_.empty()) return;
    const std::string name = pending_;
    // Cleared before loading, so a request the builder makes during this load is not wiped
    // afterwards.
    pending_.clear();
    load(name);
}

void SceneManager::load(const std::string& name) {
    ContextScope scope(context_);
    context_.destroySceneObjects();
    active_ = name;
    ++loads_;
    context_.log().info("scene \"" + name + "\" loaded");
    builders_[name](context_);
}

}  // namespace tablaro
