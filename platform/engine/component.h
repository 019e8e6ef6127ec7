#pragma once
// Components attach behaviour and looks to scene objects. Behaviours are the
// controllers: they receive awake/start/update and own timers by name.
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace tablaro {

class Context;
class GameObject;

class Component {
public:
    virtual ~Component() = default;
    GameObject& gameObject() const { return *owner_; }
    Context& context() const;
    // A copy of this component for a cloned object, or nothing for components
    // that are not copied (controllers).
    virtual std::unique_ptr<Component> clone() const { return nullptr; }

    bool enabled = true;

private:
    friend class GameObject;
    GameObject* owner_ = nullptr;
};

// Components that are plain data copy themselves when their object is cloned.
template <class Derived>
class CloneableComponent : public Component {
public:
    std::unique_ptr<Component> clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

using StepId = unsigned long long;

class Behaviour : public Component {
public:
    ~Behaviour() override;

    // Called once when the component is added, before anything else.
    virtual void awake() {}
    // Called once before the first update in which the object is active.
    virtual void start() {}
    // Called every frame while enabled and active in the hierarchy.
    virtual void update(float /*deltaTime*/) {}
    // The time on the context's clock before which update() would change
    // nothing; minus infinity while the next update() has work. A behaviour
    // whose update() does anything (motions, input, countdowns) answers it:
    // a frame may be left out only while no behaviour needs it.
    virtual double quietUntil() const { return std::numeric_limits<double>::infinity(); }
    // Called when the object is destroyed (scene unload or explicit destroy).
    virtual void onDestroy() {}

    // Delayed calls by name on the context's clock. Several calls of one name
    // may be pending; they run in order of due time, then of scheduling.
    void invoke(const std::string& name, float delaySeconds, std::function<void()> fn);
    void invokeRepeating(const std::string& name, float delaySeconds, float rateSeconds,
                         std::function<void()> fn);
    void cancelInvoke(const std::string& name);
    void cancelInvoke();
    bool isInvoking(const std::string& name) const;
    bool isInvoking() const;

    // Background step polled once per frame with the frame time until it
    // answers false or is stopped.
    StepId startStep(std::function<bool(float)> step);
    void stopStep(StepId id);

private:
    friend class Context;
    bool started_ = false;
    bool awoken_ = false;
};

}  // namespace tablaro
