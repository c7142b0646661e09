#pragma once
// The World owns every scene object and runs the frame loop. One frame, in order:
//   1 read input  2 run callbacks posted from other threads  3 route pointer events to the UI
//   4 Start of newly enabled components  5 Update  6 resume routines and delayed calls
//   7 advance animators, clips and particles  8 render  9 end-of-frame routines  10 destroy
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Preferences.h"
#include "engine/core/Random.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"

namespace hf {

// A world-wide service driven by the frame loop (UI routing, animation, audio, rendering).
// Created on first request and destroyed with the World.
class System {
public:
    virtual ~System() = default;
    virtual void RoutePointer(World&) {}  // step 3
    virtual void Advance(World&) {}       // step 7
    virtual void Render(World&) {}        // step 8
};

class World {
public:
    explicit World(uint64_t seed = 1);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- objects ----
    GameObject& CreateObject(std::string name, Transform* parent = nullptr);
    // A template (prefab): outside the scene, never active; only copied by Instantiate.
    GameObject& CreateTemplate(std::string name, Transform* parent = nullptr);
    // Deep copy of a template or a live object with its children and components; references that
    // point inside the copied tree are remapped to the copies. The copy is named like the original.
    GameObject& Instantiate(const GameObject& original, Transform* parent = nullptr, bool worldPositionStays = false);
    // Removed at the end of the frame (step 10), with its children.
    void Destroy(GameObject* go);
    // Removed at once, with its children (a failed content load takes back what it made).
    void DestroyImmediate(GameObject* go) {
        if (go) DestroyNow(go);
    }
    void Destroy(Component* c);
    void DontDestroyOnLoad(GameObject* go);
    // True while the World is being destroyed: components are disabled on their way out, and must
    // not build anything new then.
    bool tearingDown() const { return tearingDown_; }
    // Destroys every object that is not kept across scene changes, at once.
    void UnloadScene();

    // While a batch is open, created objects get no lifecycle calls; closing it calls Awake and
    // OnEnable object by object in creation order (so a whole scene exists before any Awake).
    void BeginBatch();
    void EndBatch();

    // An active object by name, or by path ("IngameWin/IngameUI"); null if none.
    GameObject* Find(std::string_view nameOrPath) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (const TypedComponent& tc : ComponentsOfType<T>())
            if (includeInactive || (tc.component->owner_->activeInHierarchy_ && tc.component->enabled_))
                return static_cast<T*>(tc.typed);
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (const TypedComponent& tc : ComponentsOfType<T>())
            if (includeInactive || (tc.component->owner_->activeInHierarchy_ && tc.component->enabled_))
                out.push_back(static_cast<T*>(tc.typed));
        return out;
    }
    // Every live scene object in creation order (not templates).
    const std::vector<std::unique_ptr<GameObject>>& Objects() const { return objects_; }
    size_t ObjectCount() const { return objects_.size(); }

    // ---- class-wide accessors (the cache lives here, so a fresh World starts clean) ----
    // The cached live instance, else the first live one in the world, else what `create` makes.
    template <class T>
    T* Singleton(const std::function<T*(World&)>& create = nullptr) {
        Ref<Component>& slot = singletons_[typeid(T)];
        if (Component* c = slot.Get()) return static_cast<T*>(c);
        if (T* found = FindObjectOfType<T>()) {
            slot.Reset(found);
            return found;
        }
        if (create) {
            T* made = create(*this);
            slot.Reset(made);
            return made;
        }
        return nullptr;
    }
    // The raw slot, for accessors with rules of their own (first registered wins, ...).
    Ref<Component>& SingletonSlot(std::type_index type) { return singletons_[type]; }

    // ---- messages and delayed calls by name ----
    // Calls the operation on every component of the named active object; false if there is none.
    bool SendMessage(std::string_view objectName, std::string_view method, const Value& arg = {});
    void Invoke(Component* owner, std::string_view method, float delay, Value arg = {});
    void CancelInvoke(Component* owner);

    // ---- routines ----
    RoutineId StartRoutine(Component* owner, Routine routine);
    void StopRoutine(RoutineId id);
    void StopRoutines(Component* owner);
    size_t RoutineCount() const;

    // ---- threads ----
    // Thread-safe: `fn` runs on the frame thread at step 2 of the next frame.
    void Post(std::function<void()> fn);

    // ---- the frame ----
    void QueueInput(const InputEvent& e);
    // Runs one frame of `dt` unscaled seconds.
    void Step(float dt);
    // Tells every component that the app went to the background (true) or came back (false).
    void SetApplicationPaused(bool paused);
    // The player asked to leave the game: the backend ends the run after this frame, as closing
    // the window does (the page leaves as the back button would).
    void RequestQuit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }

    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Input& input() { return input_; }
    const Input& input() const { return input_; }
    Random& random() { return random_; }
    // The seed the World was made with (stand-ins that draw numbers of their own seed from it).
    uint64_t seed() const { return seed_; }
    // A new seed, before anything drew from the random source (before the scene loads): a session for
    // the score server learns its seed only once the player's key has been read.
    void Reseed(uint64_t seed) {
        seed_ = seed;
        random_.Seed(seed);
    }
    // The preference store; an in-memory one until a real one is set.
    Preferences& prefs();
    void SetPreferences(std::unique_ptr<Preferences> p) { prefs_ = std::move(p); }
    // Settings of the deployment (content/settings.json and the command line), as text by key.
    // Each key is declared once with its kind and default (engine/core/Settings.h).
    const std::map<std::string, std::string>& settings() const { return settings_; }
    // The value, else the declared default ("" for a key no one declared).
    std::string Setting(const std::string& key) const;
    std::string Setting(const std::string& key, const std::string& def) const;
    void SetSetting(const std::string& key, std::string value) { settings_[key] = std::move(value); }
    // Called for every input event as it is applied, with the frame number (for recording).
    void SetInputObserver(std::function<void(int64_t frame, const InputEvent&)> fn) { inputObserver_ = std::move(fn); }

    template <class S>
    S& GetSystem() {
        auto it = systemIndex_.find(typeid(S));
        if (it != systemIndex_.end()) return static_cast<S&>(*systems_[it->second]);
        // A system that needs its World (to post, to read the frame clock) takes it when made.
        if constexpr (std::is_constructible_v<S, World&>) systems_.push_back(std::make_unique<S>(*this));
        else systems_.push_back(std::make_unique<S>());
        systemIndex_[typeid(S)] = systems_.size() - 1;
        return static_cast<S&>(*systems_.back());
    }
    template <class S>
    S* FindSystem() const {
        auto it = systemIndex_.find(typeid(S));
        return it == systemIndex_.end() ? nullptr : static_cast<S*>(systems_[it->second].get());
    }

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;

    // Components of one type (and its subtypes) in scene order, found once per change of the scene's
    // structure: the renderer, the UI and game code ask for the same types every frame.
    struct TypedComponent {
        Component* component;
        void* typed;  // the same object as a T*
    };
    struct TypeCache {
        uint64_t version = ~uint64_t{0};
        std::vector<TypedComponent> items;
    };
    template <class T>
    const std::vector<TypedComponent>& ComponentsOfType() const {
        TypeCache& cache = typeCache_[typeid(T)];
        if (cache.version != structureVersion_) {
            cache.items.clear();
            for (auto& go : objects_)
                for (auto& c : go->components_)
                    if (T* p = dynamic_cast<T*>(c.get())) cache.items.push_back({c.get(), static_cast<void*>(p)});
            cache.version = structureVersion_;
        }
        return cache.items;
    }
    // Objects or components were added or removed.
    void StructureChanged() { ++structureVersion_; }
    struct RoutineRecord;
    struct DelayedCall;

    GameObject& NewObject(std::string name, Transform* parent, bool isTemplate);
    void RefreshActive(GameObject& go);
    void RefreshActiveFromParent(GameObject& go) { RefreshActive(go); }
    void ActivateComponent(Component& c);
    void DeactivateComponent(Component& c);
    void SetComponentEnabled(Component& c, bool on);
    void ResumeRoutines(WaitKind kind);
    void RunDelayedCalls();
    void ProcessDestroys();
    void DestroyNow(GameObject* go);
    void DestroyComponentNow(Component* c);
    GameObject* CloneTree(const GameObject& src, Transform* parent, RemapTable& table,
                          std::vector<GameObject*>& made);

    Time time_;
    Input input_;
    Random random_;
    uint64_t seed_ = 1;
    std::unique_ptr<Preferences> prefs_;
    std::map<std::string, std::string> settings_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<std::unique_ptr<GameObject>> templates_;
    std::vector<Ref<GameObject>> pendingDestroy_;
    std::vector<Ref<Component>> pendingComponentDestroy_;
    std::vector<Ref<Component>> pendingStart_;
    std::vector<GameObject*> batch_;
    int batchDepth_ = 0;
    std::vector<std::unique_ptr<RoutineRecord>> routines_;
    uint64_t nextRoutineId_ = 1;
    std::vector<DelayedCall> delayed_;
    std::unordered_map<std::type_index, Ref<Component>> singletons_;
    std::vector<std::unique_ptr<System>> systems_;
    std::unordered_map<std::type_index, size_t> systemIndex_;
    std::mutex postMutex_;
    std::vector<std::function<void()>> posted_;
    std::vector<InputEvent> inputQueue_;
    std::function<void(int64_t, const InputEvent&)> inputObserver_;
    uint64_t structureVersion_ = 0;
    mutable std::unordered_map<std::type_index, TypeCache> typeCache_;
    bool tearingDown_ = false;
    bool quitRequested_ = false;
};

}  // namespace hf
