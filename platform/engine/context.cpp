/*
 * Runs one client: it owns the scene objects, advances the clock and drives each frame through
 * tick. Objects live in objects_ in creation order, and behaviours_ holds plain pointers to their
 * behaviours for the start and update passes. Destruction has two stages: destroyNow marks objects
 * and nulls the pointers to their behaviours, and freeDestroyed releases the memory at the end of
 * a frame, so loops in progress keep valid pointers. Code that calls into behaviours first makes
 * this context current with a ContextScope. Between frames, quietUntil tells whether the next ones
 * may be replaced by skipFrame.
 */
#include "platform/engine/context.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/audio/recording_audio.h"
#include "platform/prefs/memory_prefs.h"

namespace tablaro {

namespace {
// One per thread, so contexts ticking on different threads do not disturb each other.
thread_local Context* g_current = nullptr;

std::tm systemLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm out{};
    localtime_r(&now, &out);
    return out;
}
}  // namespace

// Remembers the context it replaces, so scopes can nest and must end in reverse order.
ContextScope::ContextScope(Context& context) : previous_(g_current) { g_current = &context; }
ContextScope::~ContextScope() { g_current = previous_; }

Context& Context::current() {
    if (!g_current) {
        std::fprintf(stderr, "fatal: no current context\n");
        std::abort();
    }
    return *g_current;
}

Context* Context::currentOrNull() { return g_current; }

Context::Context(ContextOptions options)
    : name_(options.name),
      localTime_(options.localTime ? std::move(options.localTime) : systemLocalTime),
      scenes_(*this),
      physics_(*this),
      log_(options.name),
      random_(options.seed),
      prefs_(options.prefs ? std::move(options.prefs) : std::make_unique<MemoryPrefs>()),
      audio_(options.audio ? std::move(options.audio) : nullptr),
      device_(options.device ? std::move(options.device) : std::make_unique<Device>()) {
    // The recorder reads this context's clock through the captured pointer, which stays valid
    // because a context can be neither copied nor moved.
    if (!audio_) audio_ = std::make_unique<RecordingAudioOutput>([this] { return time_; });
    camera_.setScreenSize(device_->screenWidth(), device_->screenHeight());
}

size_t Context::nextTypeSlot() {
    // Atomic because contexts on several threads may ask for their first slot of different types
    // at the same time.
    static std::atomic<size_t> next{0};
    return next.fetch_add(1);
}

// Objects are torn down here, while the other members still exist, so an onDestroy can still use
// the scheduler, services or audio. Starting at the roots reaches the children through destroyNow.
Context::~Context() {
    ContextScope scope(*this);
    for (auto& o : objects_)
        if (o && !o->destroyed_ && !o->parent_) destroyNow(*o);
    objects_.clear();
}

GameObject& Context::createObject(const std::string& name, GameObject* parent) {
    auto object = std::make_unique<GameObject>(*this, name);
    GameObject& ref = *object;
    ref.serial_ = nextSerial_++;
    objects_.push_back(std::move(object));
    if (parent) ref.setParent(parent, false);
    return ref;
}

GameObject& Context::instantiate(const GameObject& original, GameObject* parent) {
    // Without a parent given, the copy becomes a sibling of the original.
    GameObject& copy = createObject(original.name(), parent ? parent : original.parent());
    copy.tag_ = original.tag_;
    copy.active_ = original.active_;
    copy.localPosition_ = original.localPosition_;
    copy.localRotation_ = original.localRotation_;
    copy.localScale_ = original.localScale_;
    copy.rectSize_ = original.rectSize_;
    for (const auto& c : original.components_)
        if (auto cloned = c->clone()) copy.attach(std::move(cloned));
    for (GameObject* child : original.children_) instantiate(*child, &copy);
    return copy;
}

void Context::registerComponent(Component& component) {
    if (auto* b = dynamic_cast<Behaviour*>(&component)) {
        // Listed before awake runs, so that a behaviour destroying its own object in awake has its
        // entry nulled by destroyNow.
        behaviours_.push_back(b);
        if (!b->awoken_) {
            b->awoken_ = true;
            ContextScope scope(*this);
            b->awake();
        }
    }
}

void Context::destroy(GameObject& object) {
    if (object.destroyed_) return;
    ContextScope scope(*this);
    // Only the top object is detached; its descendants keep their parent links, and the whole
    // subtree leaves together.
    object.detachFromParent();
    destroyNow(object);
}

void Context::destroyNow(GameObject& object) {
    if (object.destroyed_) return;
    // Marked before any onDestroy runs, so a destroy of the same object from inside one returns at
    // once.
    object.destroyed_ = true;
    ++destroyedSinceFree_;
    object.active_ = false;
    // Children first keeps a parent's references valid in their onDestroy.
    auto children = object.children_;
    for (GameObject* c : children) destroyNow(*c);
    for (auto& c : object.components_) {
        auto* b = dynamic_cast<Behaviour*>(c.get());
        if (!b) continue;
        // Runs before the cancelling below, so timers and steps that onDestroy itself starts are
        // removed too.
        b->onDestroy();
        scheduler_.cancelAll(b);
        scheduler_.stopAllSteps(b);
        // instances_ holds untyped pointers, so the comparison uses the address of the complete
        // object, which dynamic_cast to void* gives.
        for (void*& instance : instances_)
            if (instance == dynamic_cast<void*>(b)) instance = nullptr;
        // Nulled instead of erased: tick walks this list by index, and erasing would shift later
        // behaviours into places already passed.
        std::replace(behaviours_.begin(), behaviours_.end(), b, static_cast<Behaviour*>(nullptr));
    }
}

void Context::freeDestroyed() {
    // The counter spares frames without a destruction both scans.
    if (destroyedSinceFree_ == 0) return;
    destroyedSinceFree_ = 0;
    behaviours_.erase(std::remove(behaviours_.begin(), behaviours_.end(), nullptr), behaviours_.end());
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [](const std::unique_ptr<GameObject>& o) { return o->destroyed_; }),
                   objects_.end());
}

void Context::dontDestroyOnLoad(GameObject& object) {
    // The mark goes on the root, where isKeptAcrossLoads looks for it, so keeping a child keeps
    // its whole tree.
    GameObject* root = object.root();
    root->keptAcrossLoads_ = true;
}

bool Context::isKeptAcrossLoads(const GameObject& object) const {
    const GameObject* o = &object;
    while (o->parent_) o = o->parent_;
    return o->keptAcrossLoads_;
}

void Context::destroySceneObjects() {
    ContextScope scope(*this);
    // roots() answers a separate list, so objects created by an onDestroy do not disturb the loop,
    // and destroyed ones stay in memory until freeDestroyed.
    for (GameObject* r : roots())
        if (!r->keptAcrossLoads_) destroyNow(*r);
}

std::vector<GameObject*> Context::objects() const {
    std::vector<GameObject*> out;
    out.reserve(objects_.size());
    for (const auto& o : objects_)
        if (!o->destroyed_) out.push_back(o.get());
    return out;
}

std::vector<GameObject*> Context::roots() const {
    std::vector<GameObject*> out;
    for (const auto& o : objects_)
        if (!o->destroyed_ && !o->parent_) out.push_back(o.get());
    return out;
}

namespace {
// Searches depth first, testing an object before its children. Unless inactive ones are included,
// an inactive object hides its whole subtree.
GameObject* findIn(GameObject* o, const std::string& name, bool includeInactive) {
    if (!includeInactive && !o->activeSelf()) return nullptr;
    if (o->name() == name) return o;
    for (GameObject* c : o->children())
        if (auto* f = findIn(c, name, includeInactive)) return f;
    return nullptr;
}
}  // namespace

GameObject* Context::find(const std::string& name) const {
    for (GameObject* r : roots())
        if (auto* f = findIn(r, name, false)) return f;
    return nullptr;
}

GameObject* Context::findIncludingInactive(const std::string& name) const {
    for (GameObject* r : roots())
        if (auto* f = findIn(r, name, true)) return f;
    return nullptr;
}

GameObject* Context::findWithTag(const std::string& tag) const {
    for (GameObject* o : objects())
        if (o->tag() == tag && o->activeInHierarchy()) return o;
    return nullptr;
}

std::vector<GameObject*> Context::findAllWithTag(const std::string& tag) const {
    std::vector<GameObject*> out;
    for (GameObject* o : objects())
        if (o->tag() == tag && o->activeInHierarchy()) out.push_back(o);
    return out;
}

int Context::addFramePoller(std::function<void()> poll, std::function<double()> quietUntil) {
    pollers_.push_back(Poller{nextPoller_, std::move(poll), std::move(quietUntil)});
    return nextPoller_++;
}

void Context::removeFramePoller(int id) {
    pollers_.erase(std::remove_if(pollers_.begin(), pollers_.end(),
                                  [id](const Poller& p) { return p.id == id; }),
                   pollers_.end());
}

// Answers the earliest moment at which anything has work. With the next timer due at 12.0, a
// behaviour quiet until 10.5 and a poller until 11.0, the answer is 10.5. Anything that needs the
// very next frame answers minus infinity straight away.
double Context::quietUntil() const {
    constexpr double busy = -std::numeric_limits<double>::infinity();
    if (input_.hasQueued() || input_.pointerDown() || input_.pointerUp() || input_.backPressed())
        return busy;
    if (scenes_.hasPendingLoad() || scheduler_.hasSteps()) return busy;
    double until = scheduler_.nextDue();
    for (const Behaviour* b : behaviours_) {
        if (!b) return busy;  // destroyed since the last frame: its frame frees it
        if (!b->enabled || !b->gameObject().activeInHierarchy()) continue;
        // Its start() is still to come, and only a real frame calls it.
        if (!b->started_) return busy;
        until = std::min(until, b->quietUntil());
    }
    for (const Poller& p : pollers_) {
        if (!p.quietUntil) return busy;
        until = std::min(until, p.quietUntil());
    }
    return until;
}

// Moves time, frame time and frame count just as tick does, so skipped and run frames add up to
// the same clock.
void Context::skipFrame(float deltaTime) {
    time_ += deltaTime;
    deltaTime_ = deltaTime;
    ++frames_;
}

void Context::tick(float deltaTime) {
    ContextScope scope(*this);
    inFrame_ = true;
    time_ += deltaTime;
    deltaTime_ = deltaTime;
    ++frames_;
    camera_.setScreenSize(device_->screenWidth(), device_->screenHeight());

    // Polls a copy, since a poller may add or remove pollers. One removed during this loop is
    // still called this frame, and one added waits for the next.
    auto pollers = pollers_;
    for (auto& p : pollers) p.poll();
    input_.beginFrame();

    // Behaviours added during this frame wait for the next one.
    const size_t count = behaviours_.size();
    // Goes by index because a start() may add behaviours and so reallocate the list; entries can
    // also turn null on the way.
    for (size_t i = 0; i < count; ++i) {
        Behaviour* b = behaviours_[i];
        if (!b || b->started_ || !b->enabled || !b->gameObject().activeInHierarchy()) continue;
        b->started_ = true;
        b->start();
    }
    // A second pass, so every start() of this frame comes before the first update(). One that was
    // enabled only after its turn above is not started yet and waits for the next frame.
    for (size_t i = 0; i < count; ++i) {
        Behaviour* b = behaviours_[i];
        if (!b || !b->started_ || !b->enabled || !b->gameObject().activeInHierarchy()) continue;
        b->update(deltaTime);
    }
    scheduler_.runDue(time_);
    scheduler_.pollSteps(deltaTime);
    // The load waits until the behaviour loops, timers and steps are done, so it does not replace
    // the scene under them.
    scenes_.runPendingLoad();
    inFrame_ = false;
    // Comes last, so references to objects destroyed during this frame hold until here.
    freeDestroyed();
}

}  // namespace tablaro
