#pragma once
// One running client: its objects and scenes, its clock and timers, input,
// camera, device, log, random generator, preference store, sound output and
// the services it talks to. Several contexts can live in one process; the
// one whose frame runs is the current context, which is what every static
// getInstance() reads.
#include <any>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/engine/camera.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/physics2d.h"
#include "platform/engine/random.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/scheduler.h"
#include "platform/prefs/prefs.h"

namespace tablaro {

struct ContextOptions {
    std::string name = "client";
    uint64_t seed = 1;
    std::unique_ptr<Prefs> prefs;          // default: in memory
    std::unique_ptr<AudioOutput> audio;    // default: recording
    std::unique_ptr<Device> device;        // default: headless
    // The device's local calendar time; default: the system clock.
    std::function<std::tm()> localTime;
};

class Context {
public:
    explicit Context(ContextOptions options = {});
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context();

    // The context whose code runs now. Aborts when none is current: code that
    // needs a context outside of one is a programming error.
    static Context& current();
    static Context* currentOrNull();

    const std::string& name() const { return name_; }

    // --- Objects ---
    GameObject& createObject(const std::string& name, GameObject* parent = nullptr);
    // A deep copy of an object with its copyable components and children.
    GameObject& instantiate(const GameObject& original, GameObject* parent = nullptr);
    // Destroys the object and its descendants: they leave the hierarchy at
    // once, their behaviours get onDestroy and lose their timers; memory is
    // freed at the end of the next frame, so references taken before stay
    // valid until then (an object may destroy itself in awake).
    void destroy(GameObject& object);
    void dontDestroyOnLoad(GameObject& object);
    bool isKeptAcrossLoads(const GameObject& object) const;
    // The first active object of that name (roots first, then depth), or nothing.
    GameObject* find(const std::string& name) const;
    GameObject* findIncludingInactive(const std::string& name) const;
    GameObject* findWithTag(const std::string& tag) const;
    std::vector<GameObject*> findAllWithTag(const std::string& tag) const;
    std::vector<GameObject*> roots() const;
    // Every live object in creation order.
    std::vector<GameObject*> objects() const;
    template <class T>
    T* findComponent() const {
        for (auto* o : objects())
            if (auto* t = o->getComponent<T>()) return t;
        return nullptr;
    }

    // --- Singletons (one instance of a controller type per context) ---
    // (Looked up in many frames of every client: by a slot number per type, not by
    // comparing type names.)
    template <class T>
    T* instance() const {
        const size_t slot = typeSlot<T>();
        return slot < instances_.size() ? static_cast<T*>(instances_[slot]) : nullptr;
    }
    template <class T>
    void setInstance(T* object) {
        const size_t slot = typeSlot<T>();
        if (slot >= instances_.size()) instances_.resize(slot + 1, nullptr);
        instances_[slot] = object;
    }

    // --- Services (room client, score client, social, ads, share, ...) ---
    template <class T>
    T* service() const {
        const size_t slot = typeSlot<T>();
        return slot < serviceSlots_.size() ? static_cast<T*>(serviceSlots_[slot]) : nullptr;
    }
    template <class T>
    void setService(std::shared_ptr<T> service) {
        const size_t slot = typeSlot<T>();
        if (slot >= serviceSlots_.size()) serviceSlots_.resize(slot + 1, nullptr);
        serviceSlots_[slot] = service.get();
        services_[std::type_index(typeid(T))] = std::move(service);
    }

    // --- Time ---
    // Runs one frame of deltaTime seconds: frame pollers, input, start and
    // update of behaviours (creation order), due timers, background steps,
    // a pending scene load, and the freeing of destroyed objects.
    void tick(float deltaTime);
    double time() const { return time_; }
    float deltaTime() const { return deltaTime_; }
    unsigned long long frameCount() const { return frames_; }
    std::tm localTime() const { return localTime_(); }
    void setLocalTime(std::function<std::tm()> fn) { localTime_ = std::move(fn); }
    // A function run at the start of every frame (network clients deliver
    // their notifications here). Answers an id for removal.
    // With quietUntil, the poller tells until what virtual time its calls
    // would do nothing (see quietUntil() below); without it, never.
    int addFramePoller(std::function<void()> poll, std::function<double()> quietUntil = {});
    void removeFramePoller(int id);

    // --- Frames in which nothing is due ---
    // The virtual time before which a frame would change nothing: the due
    // time of the next timer, or of a poller's next work; minus infinity when
    // the next frame has work (input, a behaviour that needs frames, a step,
    // a scene load, a behaviour still to start, a poller with work or no say).
    double quietUntil() const;
    // Moves the clock over one frame without running it: only valid for a
    // frame that ends before quietUntil().
    void skipFrame(float deltaTime);

    // --- Subsystems ---
    SceneManager& scenes() { return scenes_; }
    Scheduler& scheduler() { return scheduler_; }
    Input& input() { return input_; }
    Camera& camera() { return camera_; }
    const Camera& camera() const { return camera_; }
    const Physics2D& physics() const { return physics_; }
    Device& device() { return *device_; }
    Log& log() { return log_; }
    Random& random() { return random_; }
    Prefs& prefs() { return *prefs_; }
    AudioOutput& audio() { return *audio_; }

    // Used by the scene manager: destroys everything not kept across loads.
    void destroySceneObjects();

private:
    friend class GameObject;
    friend class Behaviour;
    void registerComponent(Component& component);
    void destroyNow(GameObject& object);
    void freeDestroyed();

    std::string name_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Behaviour*> behaviours_;
    // A number for each type asked for, the same in every context of the process.
    static size_t nextTypeSlot();
    template <class T>
    static size_t typeSlot() {
        static const size_t slot = nextTypeSlot();
        return slot;
    }
    std::vector<void*> instances_;  // by type slot
    std::map<std::type_index, std::any> services_;  // owns them (destroyed in this order)
    std::vector<void*> serviceSlots_;               // the same services by type slot
    struct Poller {
        int id;
        std::function<void()> poll;
        std::function<double()> quietUntil;
    };
    std::vector<Poller> pollers_;
    int nextPoller_ = 1;
    unsigned long long nextSerial_ = 1;
    size_t destroyedSinceFree_ = 0;  // objects destroyed since the last freeing
    double time_ = 0;
    float deltaTime_ = 0;
    unsigned long long frames_ = 0;
    bool inFrame_ = false;
    std::function<std::tm()> localTime_;
    SceneManager scenes_;
    Scheduler scheduler_;
    Input input_;
    Camera camera_;
    Physics2D physics_;
    Log log_;
    Random random_;
    std::unique_ptr<Prefs> prefs_;
    std::unique_ptr<AudioOutput> audio_;
    std::unique_ptr<Device> device_;
};

// Makes a context current for the scope's lifetime.
class ContextScope {
public:
    explicit ContextScope(Context& context);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    Context* previous_;
};

}  // namespace tablaro
