/*
 * Owns the scene objects and templates and takes their components through creation, activation,
 * updates and removal, one Step per frame. Creating or switching on an object ends in
 * ActivateComponent, which queues the component for Start; Step empties that queue, updates,
 * resumes waiting routines, makes due calls and lets the systems draw. Destroy only queues a
 * request that ProcessDestroys carries out at the end of Step, while UnloadScene and the
 * destructor remove at once through DestroyNow. Callbacks may change the lists being walked, so
 * loops go by index or hold Ref handles.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <unordered_set>

#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "engine/core/Transform.h"

namespace hf {

// One started coroutine and the wait it is suspended on. The record owns the coroutine frame and
// sits behind a unique_ptr, so a pointer to it survives routines_ growing while the coroutine
// runs.
struct World::RoutineRecord {
    uint64_t id = 0;
    Component* owner = nullptr;
    // Tested before owner is dereferenced, since the raw pointer cannot tell whether the component
    // still exists.
    std::weak_ptr<char> ownerAlive;
    Routine::Handle handle;
    WaitKind kind = WaitKind::None;
    // Game time at which a Seconds wait ends. It follows scaled time, so a time scale of 0 holds
    // the wait.
    double until = 0;
    // Frame of the last suspension; NextFrame and Seconds waits need a later one.
    int64_t frame = 0;
    // Ended, though the record may stay listed until ResumeRoutines sweeps it out.
    bool dead = false;
    // Set while the coroutine is inside resume(). Its frame must not be destroyed then, because
    // only a suspended coroutine may be destroyed.
    bool running = false;
};

struct World::DelayedCall {
    Component* owner = nullptr;
    std::weak_ptr<char> ownerAlive;
    std::string method;
    Value arg;
    double due = 0;
    // Frame of the request. Even a call with no delay waits for a later frame.
    int64_t frame = 0;
};

namespace {
// Waits end when game time reaches them; the margin absorbs the rounding of summed frame times.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

World::World(uint64_t seed) : random_(seed), seed_(seed) {}

World::~World() {
    // Set before anything is taken down, so OnDisable and OnDestroy can already see it.
    tearingDown_ = true;
    for (auto& r : routines_)
        if (r->handle) r->handle.destroy();
    routines_.clear();
    delayed_.clear();
    // Roots are gathered first because DestroyNow erases from objects_, which would break a loop
    // over it.
    std::vector<GameObject*> roots;
    for (auto& go : objects_)
        if (!go->transform().Parent()) roots.push_back(go.get());
    for (GameObject* r : roots) DestroyNow(r);
    objects_.clear();
    // Templates are never awoken, so they are freed without lifecycle calls.
    templates_.clear();
    StructureChanged();
    // Systems go last, so the components' final callbacks can still reach them.
    systems_.clear();
}

Preferences& World::prefs() {
    if (!prefs_) prefs_ = std::make_unique<MemoryPreferences>();
    // The reference holds until SetPreferences replaces the store.
    return *prefs_;
}

std::string World::Setting(const std::string& key) const {
    auto it = settings_.find(key);
    // A value that was set wins even when it is empty.
    if (it != settings_.end()) return it->second;
    const SettingDecl* decl = FindSetting(key);
    return decl ? decl->def : std::string();
}

// The caller's default takes the place of the declared one, which is not looked up here.
std::string World::Setting(const std::string& key, const std::string& def) const {
    auto it = settings_.find(key);
    return it == settings_.end() ? def : it->second;
}

// ---------------------------------------------------------------- objects

GameObject& World::NewObject(std::string name, Transform* parent, bool isTemplate) {
    auto owned = std::make_unique<GameObject>(*this, std::move(name), isTemplate);
    // The reference stays good after the move below, since only the owning pointer moves, not the
    // object.
    GameObject& go = *owned;
    (isTemplate ? templates_ : objects_).push_back(std::move(owned));
    StructureChanged();
    // Attached before activation, so RefreshActive takes the parent's state into account.
    if (parent) go.transform().SetParent(parent, false);
    if (isTemplate) return go;
    if (batchDepth_ > 0) {
        // live_ stays false until EndBatch, and RefreshActive ignores the object for as long.
        batch_.push_back(&go);
    } else {
        go.live_ = true;
        RefreshActive(go);
    }
    return go;
}

GameObject& World::CreateObject(std::string name, Transform* parent) { return NewObject(std::move(name), parent, false); }

GameObject& World::CreateTemplate(std::string name, Transform* parent) {
    return NewObject(std::move(name), parent, true);
}

// Batches nest and only the outermost EndBatch activates. An Instantiate inside an open scene
// batch takes the depth from 1 to 2 and back to 1, so its copies wait for the scene.
void World::BeginBatch() { ++batchDepth_; }

void World::EndBatch() {
    if (batchDepth_ == 0 || --batchDepth_ > 0) return;
    // Taken out first, so a batch opened by one of the callbacks below fills a fresh list.
    std::vector<GameObject*> made = std::move(batch_);
    batch_.clear();
    // Awake or OnEnable may destroy other objects of the batch; the handles let the last loop skip
    // those.
    std::vector<Ref<GameObject>> refs(made.begin(), made.end());
    // Every object of the batch counts as active before the first Awake, so Awake can find any of them.
    std::unordered_set<const GameObject*> inBatch(made.begin(), made.end());
    for (GameObject* go : made) go->live_ = true;
    for (GameObject* go : made) {
        // Activity is worked out by walking up, since a parent in the batch may not have its flag
        // yet. With A over B over C, all in the batch and B switched off, C's walk stops at B and
        // C is inactive.
        bool active = true;
        for (const Transform* t = go->transform_; t; t = t->parent_) {
            const GameObject& g = t->gameObject();
            if (g.isTemplate_ || !g.activeSelf_) {
                active = false;
                break;
            }
            if (t != go->transform_ && !inBatch.count(&g)) {
                active = g.activeInHierarchy_;  // a parent outside the batch already knows
                break;
            }
        }
        go->activeInHierarchy_ = active;
    }
    for (auto& r : refs) {
        GameObject* go = r.Get();
        if (!go || !go->activeInHierarchy_) continue;
        // The size is read again each round because a callback may add components.
        for (size_t i = 0; i < go->components_.size(); ++i) {
            ActivateComponent(*go->components_[i]);
            if (!r || !go->activeInHierarchy_) break;  // a callback deactivated or removed it
        }
    }
}

GameObject* World::CloneTree(const GameObject& src, Transform* parent, RemapTable& table,
                             std::vector<GameObject*>& made) {
    // Expects an open batch; otherwise the copy would be activated before its components exist.
    GameObject& dst = NewObject(src.name_, parent, false);
    dst.layer_ = src.layer_;
    dst.activeSelf_ = src.activeSelf_;
    dst.transform_->localPosition_ = src.transform_->localPosition_;
    dst.transform_->localRotation_ = src.transform_->localRotation_;
    dst.transform_->localScale_ = src.transform_->localScale_;
    table.map[&src] = &dst;
    table.map[src.transform_] = dst.transform_;
    for (auto& c : src.components_) {
        // The new object already has its own Transform, whose values and mapping were set above.
        if (c.get() == src.transform_) continue;
        std::unique_ptr<Component> copy = c->type_ && c->type_->clone ? c->type_->clone(*c) : nullptr;
        if (!copy) {
            log::Write("Instantiate: a component of " + src.Path() + " cannot be copied");
            continue;
        }
        Component* raw = copy.get();
        dst.Attach(std::move(copy), c->type_);
        table.map[c.get()] = raw;
    }
    // Parents enter the list before their children.
    made.push_back(&dst);
    for (Transform* ch : src.transform_->children_) CloneTree(ch->gameObject(), dst.transform_, table, made);
    return &dst;
}

// Works in a fixed order: copy the whole tree, remap references, place the root, then activate.
// Awake therefore finds the copy complete and in position, unless an outer batch delays it
// further.
GameObject& World::Instantiate(const GameObject& original, Transform* parent, bool worldPositionStays) {
    BeginBatch();
    RemapTable table;
    std::vector<GameObject*> made;
    GameObject* root = CloneTree(original, nullptr, table, made);
    // Remapping waits for the full table, because a component may refer to an object that is
    // copied after it.
    for (GameObject* go : made)
        for (auto& c : go->components_)
            if (c->type_ && c->type_->self) c->type_->Remap(c->type_->self(c.get()), table);
    // Example: with a parent at (10,0,0), unrotated and unscaled, and the original at local
    // (1,0,0), the parentless copy would stand at (1,0,0); this moves it to (11,0,0).
    if (!original.isTemplate_ && original.transform_->parent_) {
        // A copy of a live child starts where the original stands in the world.
        root->transform_->SetPosition(original.transform_->Position());
        root->transform_->SetRotation(original.transform_->Rotation());
    }
    if (parent) root->transform_->SetParent(parent, worldPositionStays);
    EndBatch();
    return *root;
}

void World::Destroy(GameObject* go) {
    if (!go || go->destroyRequested_) return;
    // Repeated requests queue the object only once.
    go->destroyRequested_ = true;
    pendingDestroy_.emplace_back(go);
}

void World::Destroy(Component* c) {
    if (!c || c->destroyRequested_) return;
    if (c == c->owner_->transform_) {
        log::Write("Destroy: a Transform cannot be destroyed on its own (" + c->owner_->Path() + ")");
        return;
    }
    c->destroyRequested_ = true;
    pendingComponentDestroy_.emplace_back(c);
}

void World::DontDestroyOnLoad(GameObject* go) {
    if (!go) return;
    Transform* t = &go->transform();
    while (t->Parent()) t = t->Parent();
    // The mark goes on the root because UnloadScene looks only at roots, so the whole tree is
    // kept.
    t->gameObject().keepOnSceneChange_ = true;
}

void World::UnloadScene() {
    std::vector<GameObject*> roots;
    for (auto& go : objects_)
        if (!go->transform().Parent() && !go->keepOnSceneChange_) roots.push_back(go.get());
    for (GameObject* r : roots) DestroyNow(r);
}

namespace {
// Lists a parent before its children; DestroyNow makes its callbacks in that order.
void CollectTree(GameObject* go, std::vector<GameObject*>& out) {
    out.push_back(go);
    for (Transform* ch : go->transform().Children()) CollectTree(&ch->gameObject(), out);
}
}  // namespace

// Runs in passes over the whole tree: disable everything, call OnDestroy, unlink, then free. An
// OnDestroy can thus still reach the other objects of the tree.
void World::DestroyNow(GameObject* go) {
    std::vector<GameObject*> tree;
    CollectTree(go, tree);
    for (GameObject* g : tree) {
        // Makes a later Destroy on this object from a callback do nothing.
        g->destroyRequested_ = true;
        if (g->activeInHierarchy_) {
            g->activeInHierarchy_ = false;
            for (size_t i = 0; i < g->components_.size(); ++i) DeactivateComponent(*g->components_[i]);
        }
    }
    for (GameObject* g : tree)
        for (size_t i = 0; i < g->components_.size(); ++i) {
            Component& c = *g->components_[i];
            StopRoutines(&c);
            CancelInvoke(&c);
            // A component that never had Awake gets no OnDestroy either.
            if (c.awoken_) c.OnDestroy();
        }
    // The surviving parent must not keep a pointer to the freed transform.
    if (Transform* p = go->transform_->parent_) {
        auto& sib = p->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), go->transform_), sib.end());
        go->transform_->parent_ = nullptr;
    }
    std::unordered_set<GameObject*> doomed(tree.begin(), tree.end());
    auto& list = go->isTemplate_ ? templates_ : objects_;
    // Detach the owned pointers first: a destructor must not see a half-erased list.
    std::vector<std::unique_ptr<GameObject>> dying;
    for (auto& p : list)
        if (doomed.count(p.get())) dying.push_back(std::move(p));
    // Moving the pointers out left nulls behind, which are removed here.
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    StructureChanged();
    // batch_ holds raw pointers, so an object that dies while a batch is open must leave it before
    // EndBatch reads them.
    batch_.erase(std::remove_if(batch_.begin(), batch_.end(), [&](GameObject* g) { return doomed.count(g) > 0; }),
                 batch_.end());
    dying.clear();
}

void World::DestroyComponentNow(Component* c) {
    GameObject* go = c->owner_;
    DeactivateComponent(*c);
    StopRoutines(c);
    CancelInvoke(c);
    if (c->awoken_) c->OnDestroy();
    auto& list = go->components_;
    // Looked up only after the callbacks, which may have changed the list.
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; });
    if (it != list.end()) {
        std::unique_ptr<Component> dying = std::move(*it);
        list.erase(it);
        StructureChanged();
    }
}

void World::ProcessDestroys() {
    // Repeats until both queues are empty, since an OnDestroy may ask for more removals.
    // Components come after objects, so the handle of one that went with its object is already
    // empty.
    while (!pendingDestroy_.empty() || !pendingComponentDestroy_.empty()) {
        auto objects = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        for (auto& r : objects)
            if (GameObject* go = r.Get()) DestroyNow(go);
        auto comps = std::move(pendingComponentDestroy_);
        pendingComponentDestroy_.clear();
        for (auto& r : comps)
            if (Component* c = r.Get()) DestroyComponentNow(c);
    }
}

GameObject* World::Find(std::string_view nameOrPath) const {
    // "/Win/Ui/Button" loses its first slash and splits into "Win" and "Ui/Button". The first part
    // may match an object at any depth, not just a root; if the rest is not found below it, the
    // search goes on with the next object of that name.
    if (!nameOrPath.empty() && nameOrPath.front() == '/') nameOrPath.remove_prefix(1);
    size_t slash = nameOrPath.find('/');
    std::string_view first = nameOrPath.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view() : nameOrPath.substr(slash + 1);
    for (auto& go : objects_) {
        if (!go->activeInHierarchy_ || go->name_ != first) continue;
        if (rest.empty()) return go.get();
        if (Transform* t = go->transform_->Find(rest); t && t->gameObject().activeInHierarchy_) return &t->gameObject();
    }
    return nullptr;
}

// ---------------------------------------------------------------- lifecycle

void World::RefreshActive(GameObject& go) {
    if (!go.live_ || go.isTemplate_) return;
    Transform* parent = go.transform_->parent_;
    bool now = go.activeSelf_ && (!parent || parent->gameObject().activeInHierarchy_);
    // With no change here nothing below can change either, so the descent stops.
    if (now == go.activeInHierarchy_) return;
    // Set before the callbacks, because ActivateComponent tests it.
    go.activeInHierarchy_ = now;
    Ref<GameObject> self(&go);
    for (size_t i = 0; i < go.components_.size(); ++i) {
        if (now) ActivateComponent(*go.components_[i]);
        else DeactivateComponent(*go.components_[i]);
        // The handle is tested first, since go may no longer exist.
        if (!self || go.activeInHierarchy_ != now) return;  // a callback changed it again
    }
    // Copied as handles because the callbacks may move or destroy children.
    std::vector<Ref<GameObject>> children;
    for (Transform* ch : go.transform_->children_) children.emplace_back(&ch->gameObject());
    for (auto& ch : children)
        if (GameObject* c = ch.Get()) RefreshActive(*c);
}

void World::ActivateComponent(Component& c) {
    GameObject& go = *c.owner_;
    Ref<Component> self(&c);
    if (!c.awoken_) {
        // Set before the call, so an activation from within Awake cannot run it twice. A disabled
        // component gets Awake too, but no OnEnable.
        c.awoken_ = true;
        c.Awake();
        if (!self) return;
    }
    // Read after Awake, which may have disabled the component, deactivated its object or already
    // led to OnEnable.
    if (c.enabled_ && !c.enabledInHierarchy_ && go.activeInHierarchy_) {
        c.enabledInHierarchy_ = true;
        c.OnEnable();
        // Switching off and on before Start can queue a component twice; Step skips it once
        // started_ is set.
        if (self && !c.started_) pendingStart_.push_back(self);
    }
}

void World::DeactivateComponent(Component& c) {
    if (c.enabledInHierarchy_) {
        c.enabledInHierarchy_ = false;
        c.OnDisable();
    }
    // Routines end with the activity of the object, even for a component that was already
    // disabled.
    StopRoutines(&c);
}

void World::SetComponentEnabled(Component& c, bool on) {
    if (c.enabled_ == on) return;
    c.enabled_ = on;
    // On an inactive object only the flag changes; ActivateComponent reads it later.
    if (!c.owner_->live_ || !c.owner_->activeInHierarchy_) return;
    if (on) {
        ActivateComponent(c);
    } else if (c.enabledInHierarchy_) {
        // Unlike DeactivateComponent, this leaves the component's routines running.
        c.enabledInHierarchy_ = false;
        c.OnDisable();
    }
}

void World::SetApplicationPaused(bool paused) {
    // Gathered first, since a callback may create or destroy objects.
    std::vector<Ref<Component>> targets;
    for (auto& go : objects_)
        if (go->activeInHierarchy_)
            for (auto& c : go->components_)
                if (c->enabled_) targets.emplace_back(c.get());
    for (auto& r : targets)
        if (Component* c = r.Get()) c->OnApplicationPause(paused);
}

// ---------------------------------------------------------------- messages, delayed calls

bool World::SendMessage(std::string_view objectName, std::string_view method, const Value& arg) {
    GameObject* go = Find(objectName);
    if (!go) {
        log::Write("SendMessage: no active object named " + std::string(objectName));
        return false;
    }
    go->SendMessage(method, arg);
    return true;
}

void World::Invoke(Component* owner, std::string_view method, float delay, Value arg) {
    if (!owner) return;
    // The due time is in game time: a delay of 0.5 asked for at 2.0 falls due at 2.5.
    delayed_.push_back({owner, owner->AliveToken(), std::string(method), std::move(arg), time_.time + delay,
                        time_.frameCount});
}

// Drops the owner's calls whatever their method.
void World::CancelInvoke(Component* owner) {
    delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(), [&](auto& d) { return d.owner == owner; }),
                   delayed_.end());
}

void World::RunDelayedCalls() {
    std::vector<DelayedCall> due;
    auto isDue = [&](const DelayedCall& d) {
        // With a call due at 1.0 and summed time at 0.9999995, the margin gives 1.0000005 and the
        // call runs now instead of a frame late.
        return d.frame < time_.frameCount && time_.time + kTimeEpsilon >= d.due;
    };
    for (auto& d : delayed_)
        if (isDue(d)) due.push_back(d);
    // Removed before any is run, because a called method may itself use Invoke or CancelInvoke and
    // change the list.
    delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(), isDue), delayed_.end());
    for (auto& d : due)
        if (!d.ownerAlive.expired()) d.owner->CallMethod(d.method, d.arg);
}

// ---------------------------------------------------------------- routines

RoutineId World::StartRoutine(Component* owner, Routine routine) {
    // The handle is ours from here on, so each way out must destroy it or store it in a record.
    Routine::Handle h = routine.Release();
    if (!h) return {};
    if (!owner || !owner->owner_->activeInHierarchy_) {
        log::Write("StartRoutine: " + (owner ? owner->owner_->Path() : std::string("?")) +
                   " is inactive; the routine does not run");
        h.destroy();
        return {};
    }
    auto rec = std::make_unique<RoutineRecord>();
    rec->id = nextRoutineId_++;
    rec->owner = owner;
    rec->ownerAlive = owner->AliveToken();
    rec->handle = h;
    RoutineRecord* r = rec.get();
    routines_.push_back(std::move(rec));
    RoutineId id{r->id};
    // Runs at once up to its first wait, like any call.
    r->running = true;
    h.resume();
    // If the routine stopped itself meanwhile, EndRoutine only marked it dead; ResumeRoutines
    // frees the frame later.
    r->running = false;
    auto& p = h.promise();
    if (p.error) {
        try {
            std::rethrow_exception(p.error);
        } catch (const std::exception& e) {
            log::Write(std::string("routine failed: ") + e.what());
        } catch (...) {
            log::Write("routine failed");
        }
        r->dead = true;
    }
    if (h.done()) r->dead = true;
    r->kind = p.waitKind;
    r->frame = time_.frameCount;
    // A wait of 2 seconds begun at game time 3 ends at 5.
    r->until = time_.time + p.waitSeconds;
    return id;
}

namespace {
// An ended routine's frame (and its locals) goes at once, unless it is the one running now.
template <class R>
void EndRoutine(R& r) {
    r.dead = true;
    if (!r.running && r.handle) {
        auto h = r.handle;
        // Cleared before destroy(), so destructors of the routine's locals that stop routines find
        // nothing left to destroy.
        r.handle = {};
        h.destroy();
    }
}
}  // namespace

void World::StopRoutine(RoutineId id) {
    // Ids count up from 1; that of a routine already swept out matches nothing.
    for (size_t i = 0; i < routines_.size(); ++i)
        if (routines_[i]->id == id.value) EndRoutine(*routines_[i]);
}

void World::StopRoutines(Component* owner) {
    for (size_t i = 0; i < routines_.size(); ++i)
        if (routines_[i]->owner == owner && !routines_[i]->dead) EndRoutine(*routines_[i]);
}

size_t World::RoutineCount() const {
    // Ended records may still be listed, so the list's size would count too many.
    return static_cast<size_t>(std::count_if(routines_.begin(), routines_.end(), [](auto& r) { return !r->dead; }));
}

void World::ResumeRoutines(WaitKind phase) {
    // Fixed up front: routines started during this pass have already run to their first wait and
    // are left for a later one.
    size_t n = routines_.size();
    for (size_t i = 0; i < n && i < routines_.size(); ++i) {
        RoutineRecord* r = routines_[i].get();
        if (r->dead) continue;
        if (r->ownerAlive.expired() || !r->owner->owner_->activeInHierarchy_) {
            r->dead = true;
            continue;
        }
        bool ready = false;
        // The end-of-frame pass resumes only EndOfFrame waits; the other pass serves both
        // NextFrame and Seconds.
        if (phase == WaitKind::EndOfFrame) {
            ready = r->kind == WaitKind::EndOfFrame;
        } else if (r->kind == WaitKind::NextFrame) {
            // A routine that begins this wait during Update of frame 7 is passed over in step 6 of
            // that frame and resumes in frame 8.
            ready = r->frame < time_.frameCount;
        } else if (r->kind == WaitKind::Seconds) {
            ready = r->frame < time_.frameCount && time_.time + kTimeEpsilon >= r->until;
        }
        if (!ready) continue;
        auto& p = r->handle.promise();
        // Cleared so that the values read after resume() come from the new wait, not the one just
        // ended.
        p.waitKind = WaitKind::None;
        p.waitSeconds = 0;
        r->running = true;
        r->handle.resume();
        r->running = false;
        if (p.error) {
            log::Write("routine failed");
            r->dead = true;
        }
        if (r->handle.done()) r->dead = true;
        r->kind = p.waitKind;
        r->frame = time_.frameCount;
        r->until = time_.time + p.waitSeconds;
    }
    // Frames of ended routines are freed here, never while one of them is running.
    for (auto& r : routines_)
        if (r->dead && !r->running && r->handle) {
            r->handle.destroy();
            r->handle = {};
        }
    // Also drops records whose frame EndRoutine has already destroyed.
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](auto& r) { return !r->handle; }),
                    routines_.end());
}

// ---------------------------------------------------------------- the frame

void World::Post(std::function<void()> fn) {
    std::lock_guard lock(postMutex_);
    posted_.push_back(std::move(fn));
}

// Takes no lock, unlike Post, so it belongs on the frame thread.
void World::QueueInput(const InputEvent& e) { inputQueue_.push_back(e); }

void World::Step(float dt) {
    time_.unscaledDeltaTime = dt;
    // With dt 0.02 and a scale of 0.5, game time gains 0.01 and unscaled time 0.02. At scale 0
    // Seconds waits and delayed calls stand still, while NextFrame waits go on because frameCount
    // still rises.
    time_.deltaTime = dt * time_.timeScale;
    time_.time += time_.deltaTime;
    time_.unscaledTime += dt;
    time_.frameCount++;

    // 1 input
    std::vector<InputEvent> events = std::move(inputQueue_);
    inputQueue_.clear();
    if (inputObserver_)
        for (auto& e : events) inputObserver_(time_.frameCount, e);
    input_.BeginFrame(events);
    for (const InputEvent& e : input_.FrameEvents())
        if (e.type == InputEvent::Type::AppPause) SetApplicationPaused(e.paused);

    // 2 callbacks from other threads
    std::vector<std::function<void()>> posted;
    {
        // Held only for the swap, so a callback can call Post without deadlock; what it posts runs
        // next frame.
        std::lock_guard lock(postMutex_);
        posted.swap(posted_);
    }
    for (auto& fn : posted) fn();

    // 3 pointer events to the UI
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->RoutePointer(*this);

    // 4 Start
    for (size_t i = 0; i < pendingStart_.size(); ++i) {
        // The loop reads the size each round, so components enabled by a Start get their own Start
        // in this frame.
        Component* c = pendingStart_[i].Get();
        // One that is inactive now drops out of the queue, and ActivateComponent queues it again
        // when it is next enabled.
        if (!c || c->started_ || !c->isActiveAndEnabled()) continue;
        c->started_ = true;
        c->Start();
    }
    pendingStart_.clear();

    // 5 Update
    size_t count = objects_.size();
    // The count is taken beforehand, so objects created during Update are not visited this frame.
    for (size_t i = 0; i < count && i < objects_.size(); ++i) {
        GameObject* go = objects_[i].get();
        if (!go->activeInHierarchy_) continue;
        for (size_t k = 0; k < go->components_.size(); ++k) {
            Component* c = go->components_[k].get();
            // started_ keeps Update from running before Start.
            if (c->enabled_ && c->started_ && c->enabledInHierarchy_) c->Update();
            if (!go->activeInHierarchy_) break;
        }
    }

    // 6 routines and delayed calls
    ResumeRoutines(WaitKind::NextFrame);
    // Comes after the routines, so a delayed call sees what they did this frame.
    RunDelayedCalls();

    // 7 animators, clips, particles;  8 render
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->Advance(*this);
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->Render(*this);

    // 9 end of frame
    ResumeRoutines(WaitKind::EndOfFrame);

    // 10 destroy
    ProcessDestroys();
}

}  // namespace hf
