/*
 * Keeps an object's components and finds its place in the tree through the Transform made in the
 * constructor. Changes to the components or the active flag are passed on to the World, which
 * carries out the activation.
 */
#include "engine/core/GameObject.h"

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace hf {

GameObject::GameObject(World& world, std::string name, bool isTemplate)
    : world_(&world), name_(std::move(name)), isTemplate_(isTemplate) {
    transform_ = &AddComponent<Transform>();
}

GameObject::~GameObject() = default;

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    world_->RefreshActive(*this);
}

Component* GameObject::AddComponent(const TypeInfo& type) {
    if (!type.create) return nullptr;
    std::unique_ptr<Component> c = type.create();
    Component* raw = c.get();
    Attach(std::move(c), &type);
    return raw;
}

// Owner and type are set before activation, so that code run by it can already use world() and
// CallMethod. The reference is taken before the move leaves c empty.
void GameObject::Attach(std::unique_ptr<Component> c, const TypeInfo* type) {
    c->owner_ = this;
    c->type_ = type;
    Component& ref = *c;
    components_.push_back(std::move(c));
    world_->StructureChanged();
    if (live_ && activeInHierarchy_) world_->ActivateComponent(ref);
}

void GameObject::SendMessage(std::string_view method, const Value& arg) {
    bool any = false;
    // By index, since a called operation may add components and reallocate the vector; ones
    // appended meanwhile are visited too.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->type_ && c->type_->FindMethod(method)) {
            any = true;
            c->CallMethod(method, arg);
        }
    }
    if (!any) log::Write("SendMessage " + std::string(method) + " has no receiver on " + Path());
}

int GameObject::ChildCount() const { return transform_->ChildCount(); }

GameObject& GameObject::Child(int index) const { return transform_->Children()[static_cast<size_t>(index)]->gameObject(); }

GameObject* GameObject::ParentObject() const {
    Transform* p = transform_->Parent();
    return p ? &p->gameObject() : nullptr;
}

std::string GameObject::Path() const {
    std::string p = name_;
    // Prepends each ancestor up to the root: Button under Panel under Canvas gives
    // Canvas/Panel/Button.
    for (Transform* t = transform_->Parent(); t; t = t->Parent()) p = t->gameObject().name() + "/" + p;
    return p;
}

Component* FindComponentByTypeName(GameObject* go, std::string_view typeName) {
    if (!go) return nullptr;
    if (typeName == "Transform") return &go->transform();
    // The first match in list order wins, and a base type's name also finds a derived component.
    for (auto& c : go->Components())
        if (c->Type() && c->Type()->IsA(typeName)) return c.get();
    return nullptr;
}

}  // namespace hf
