#pragma once
// The engine: owns every object, steps every component once a frame and loads scenes.
//
// The loops (window, headless, a replay) run the frame in fixed steps of kFixedStep = 1/60 s of game
// time (fixed_step.hpp): the window runs as many whole steps as real time calls for, a bounded number
// per display frame, and draws the latest state; headless --dt is rounded to whole steps. The time
// scale scales each step's game time. Engine::step itself takes any frame time (unit tests use it).
//
// Order of one frame (Engine::step):
//   1. input snapshot      - everything in this frame sees the same pointer and touches
//                            (Input applies the queued raw events), then the UI event system delivers
//                            presses, clicks and drags, then colliders picked by the pointer get theirs,
//                            so behaviour in step 4 already sees what the pointer did this frame
//   2. main-thread queue   - cloud answers and sign-in completions handed over by worker threads,
//                            before behaviour runs, so a component sees an answer in the frame after it came
//   3. start steps         - components created before this point that have not started yet
//   4. per-frame steps     - update() of every active, enabled component, in creation order
//   5. scheduled calls     - invoke()d operations that are due by the scaled clock
//   6. routines            - coroutine waits that are over resume
//   7. motion              - navigation agents move by the scaled frame time (navigation.hpp), then
//                            animators advance and call their animation events in the order their
//                            moments were passed (animation.hpp): after behaviour has set destinations
//                            and parameters this frame, so both act on them at once, and before the
//                            late steps, so followers (bars, cameras) see where units ended up;
//                            particle systems last, so a flash an event started moves this frame
//   8. late steps          - lateUpdate(), after every update so followers see final positions
//   9. scene loads advance - scenes are built or torn down between frames, never mid-pass
//   then memory of objects destroyed during the frame is reclaimed.
// Every pass walks a snapshot: a component added during a pass first steps in the next frame, and a
// component destroyed during a pass is skipped from then on.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/scene.hpp"

namespace engine {

// Game clock. Scaled values follow timeScale; unscaled ones follow the real frame time.
struct Time {
    static inline float deltaTime = 0;           // seconds, this frame, scaled
    static inline float unscaledDeltaTime = 0;   // seconds, this frame
    static inline double time = 0;               // seconds of scaled time since the engine started
    static inline double unscaledTime = 0;       // seconds since the engine started
    static inline float timeScale = 1;           // global time scale [Limits: >= 0]
    static inline std::uint64_t frameCount = 0;  // frames stepped
};

// Work handed to the main thread from other threads; run in step 2 of the next frame, in posting order.
class MainThreadQueue {
public:
    void post(std::function<void()> fn);  // any thread
    std::size_t drain();                  // main thread; runs what was posted before the call
private:
    std::mutex mutex_;
    std::vector<std::function<void()>> items_;
};

class Engine {
public:
    Engine();   // becomes the current engine; only one exists at a time
    ~Engine();  // destroys every object
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    static Engine& current();
    static bool exists();

    void step(float unscaledDt);  // runs one frame; dt in real seconds (the loops: kFixedStep), scaled by
                                  // Time::timeScale

    SceneManager& scenes() { return scenes_; }
    MainThreadQueue& mainThread() { return queue_; }
    void addInputStep(std::function<void()> fn) { inputSteps_.push_back(std::move(fn)); }  // step 1
    void addQueueStep(std::function<void()> fn) { queueSteps_.push_back(std::move(fn)); }  // step 2

    // App notices, delivered at once to the components of shown objects.
    void pause(bool paused);
    void focus(bool focused);
    void quit();

    // Objects. New objects go to the scene being built, else to the active scene.
    GameObject& createObject(std::string name, GameObject* parent = nullptr);
    void destroy(GameObject* object, float delay = 0);  // delay in scaled seconds; 0 = at once
    void destroy(Component* component, float delay = 0);
    void keepOnLoad(GameObject& root);  // survives scenes being replaced

    // Lookups over shown objects of all loaded scenes, in creation order.
    GameObject* findWithTag(std::string_view tag) const;
    std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
    GameObject* find(std::string_view name) const;  // first shown object with that name
    template <class T>
    T* findObjectOfType() const {
        for (auto& o : objects_)
            if (o && !o->destroyed() && o->activeInHierarchy())
                if (auto* t = o->getComponent<T>()) return t;
        return nullptr;
    }
    std::size_t objectCount() const { return objectSlots().live(); }

    // A build makes many objects at once (a scene or a template copy): awake() of their components
    // runs when the outermost build ends, so every field the builder sets is in place by then.
    class Build {
    public:
        explicit Build(Scene* into = nullptr);
        ~Build();
        Build(const Build&) = delete;
        Build& operator=(const Build&) = delete;

    private:
        Scene* previous_;
    };

private:
    friend class Component;
    friend class GameObject;
    friend class SceneManager;

    void registerComponent(Component& c);
    void wake(Component& c);  // awake + onEnable, once
    void destroyNow(GameObject& object);
    void destroyNow(Component& component);
    void notifyActiveChanged(GameObject& object);  // sends onEnable/onDisable below object
    void sendEnableState(Component& c);
    void runScheduled();
    void runRoutines();
    void runDelayedDestroys();
    void reclaim();
    Scene* targetScene();

    struct Scheduled {
        Handle<Component> owner;
        std::string name;
        std::function<void()> fn;
        double due;    // Time::time at which it runs
        float repeat;  // seconds; 0 = once
        bool cancelled = false;
    };
    struct RoutineSlot {
        Handle<Component> owner;
        Routine routine;
    };
    struct DelayedDestroy {
        Handle<GameObject> object;
        Handle<Component> component;
        double due;
    };

    SceneManager scenes_;
    MainThreadQueue queue_;
    std::vector<std::function<void()>> inputSteps_, queueSteps_;
    std::vector<std::unique_ptr<GameObject>> objects_;  // creation order; null once reclaimed
    std::vector<Component*> stepList_;                  // creation order; null once destroyed
    std::vector<Component*> pendingStart_;
    std::vector<Component*> pendingWake_;  // created inside a build
    std::vector<std::unique_ptr<Scheduled>> scheduled_;
    std::vector<std::unique_ptr<RoutineSlot>> routines_;
    std::vector<DelayedDestroy> delayedDestroys_;
    std::vector<std::unique_ptr<Component>> deadComponents_;  // destroyed this frame, freed at its end
    Scene* building_ = nullptr;
    int buildDepth_ = 0;
    bool reclaimObjects_ = false;
};

// Shortcuts on the current engine.
inline GameObject& createObject(std::string name, GameObject* parent = nullptr) {
    return Engine::current().createObject(std::move(name), parent);
}
inline void destroy(GameObject* object, float delay = 0) {
    Engine::current().destroy(object, delay);
}
inline void destroy(Component* component, float delay = 0) {
    Engine::current().destroy(component, delay);
}
inline GameObject* findWithTag(std::string_view tag) {
    return Engine::current().findWithTag(tag);
}
inline std::vector<GameObject*> findAllWithTag(std::string_view tag) {
    return Engine::current().findAllWithTag(tag);
}
inline SceneManager& scenes() {
    return Engine::current().scenes();
}

}  // namespace engine
