#pragma once
// Scenes by name. A builder creates a scene's objects and controllers in code,
// as a scene file would. Loading a scene destroys every object that is not
// kept across loads, then runs the builder. A load asked for during a frame
// happens at the end of that frame.
#include <functional>
#include <map>
#include <string>

namespace tablaro {

class Context;

class SceneManager {
public:
    using Builder = std::function<void(Context&)>;
    explicit SceneManager(Context& context) : context_(context) {}
    void registerScene(const std::string& name, Builder builder) { builders_[name] = std::move(builder); }
    bool hasScene(const std::string& name) const { return builders_.count(name) > 0; }
    // Answers false (and logs) for an unknown name; nothing changes then.
    bool loadScene(const std::string& name);
    const std::string& activeScene() const { return active_; }
    int loadCount() const { return loads_; }
    // Runs a load that was asked for during the frame.
    void runPendingLoad();
    bool hasPendingLoad() const { return !pending_.empty(); }

private:
    void load(const std::string& name);
    Context& context_;
    std::map<std::string, Builder> builders_;
    std::string active_;
    std::string pending_;
    int loads_ = 0;
};

}  // namespace tablaro
