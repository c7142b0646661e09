/*
 * Ties a component to the world its owner lives in: switching, routines and delayed calls are
 * handed to that World, with the component passed along as their owner. Named operations are
 * resolved here instead, through the component's type description.
 */
#include "engine/core/Component.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace hf {

World& Component::world() const { return owner_->world(); }

void Component::SetEnabled(bool on) {
    // With an owner the World makes the change; without one there is no world to tell, so only the
    // flag is stored.
    if (owner_) owner_->world().SetComponentEnabled(*this, on);
    else enabled_ = on;
}

bool Component::isActiveAndEnabled() const { return enabled_ && owner_ && owner_->activeInHierarchy(); }

RoutineId Component::StartRoutine(Routine routine) { return world().StartRoutine(this, std::move(routine)); }
void Component::StopRoutine(RoutineId id) { world().StopRoutine(id); }

void Component::Invoke(std::string_view method, float delay, Value arg) {
    world().Invoke(this, method, delay, std::move(arg));
}
void Component::CancelInvoke() { world().CancelInvoke(this); }

bool Component::CallMethod(std::string_view method, const Value& arg) {
    // A component without a type description is treated as having no operations.
    const MethodInfo* m = type_ ? type_->FindMethod(method) : nullptr;
    if (!m) {
        log::Write("no operation " + std::string(method) + " on " + (type_ ? type_->name : std::string("component")) +
                   " of " + owner_->Path());
        return false;
    }
    if (!m->call(type_->self(this), arg)) {
        log::Write("operation " + std::string(method) + " of " + type_->name + " cannot take " + ValueToString(arg));
        return false;
    }
    return true;
}

void StartRoutineOn(Component* owner, Routine&& routine) { owner->StartRoutine(std::move(routine)); }

}  // namespace hf
