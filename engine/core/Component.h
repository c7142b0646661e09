#pragma once
// A component: the unit of behaviour attached to a scene object. Lifecycle, in the order the World
// calls it: Awake (once, when its object is first active), OnEnable, Start (once, before the first
// Update), Update (every frame while enabled and active), OnDisable, OnDestroy; and
// OnApplicationPause when the app goes to the background and back.
#include <string>
#include <string_view>

#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/core/Value.h"

namespace hf {

class GameObject;
class Transform;
class World;
struct TypeInfo;

class Component : public Object {
public:
    Component() = default;
    Component(const Component& o) : Object(o), enabled_(o.enabled_) {}
    Component& operator=(const Component&) = delete;
    ~Component() override = default;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    World& world() const;

    // The component's own switch; Update runs only while it is on and the object is active.
    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const;

    template <class T>
    T* GetComponent() const;

    // Routines belong to this component (see Routine.h).
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);

    // Calls the named operation of this component after `delay` seconds of game time.
    void Invoke(std::string_view method, float delay, Value arg = {});
    void CancelInvoke();
    // Calls a named operation now; false when the type has no such operation or the argument does not fit.
    bool CallMethod(std::string_view method, const Value& arg = {});

    const TypeInfo* Type() const { return type_; }

private:
    friend class GameObject;
    friend class World;
    GameObject* owner_ = nullptr;
    const TypeInfo* type_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledInHierarchy_ = false;  // OnEnable has been called without a matching OnDisable
    bool destroyRequested_ = false;
};

}  // namespace hf
