#pragma once
// A scene object: name, active flag, layer, a Transform and components.
#include <memory>
#include <type_traits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Registry.h"

namespace hf {

class Transform;
class World;

// Layers with a meaning of their own.
namespace layers {
inline constexpr int kDefault = 0;
inline constexpr int kIgnoreRaycast = 2;
inline constexpr int kUI = 5;
}  // namespace layers

class GameObject : public Object {
public:
    GameObject(World& world, std::string name, bool isTemplate);
    ~GameObject() override;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    int layer() const { return layer_; }
    void SetLayer(int l) { layer_ = l; }
    // Templates (prefabs) live outside the scene: never active, never updated, only copied.
    bool IsTemplate() const { return isTemplate_; }
    bool destroyRequested() const { return destroyRequested_; }

    Transform& transform() const { return *transform_; }
    World& world() const { return *world_; }

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        Attach(std::move(c), &TypeOf<T>());
        return ref;
    }
    // Adds a component of a registered type (content loading); null if the type cannot be made.
    Component* AddComponent(const TypeInfo& type);

    template <class T>
    T* GetComponent() const {
        // A final class is found by its exact type, without the dynamic_cast's walk of the class tree
        // (the per-frame UI layout asks for the RectTransform and Canvas of every node). Every component
        // is attached with the description of its own type (Attach), so comparing those is an exact
        // test, and cheaper than comparing typeid, which compares type names when they differ.
        if constexpr (std::is_final_v<T>) {
            const TypeInfo* type = &TypeOf<T>();
            for (auto& c : components_)
                if (c->Type() == type) return static_cast<T*>(c.get());
        } else {
            for (auto& c : components_)
                if (auto p = dynamic_cast<T*>(c.get())) return p;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto p = dynamic_cast<T*>(c.get())) out.push_back(p);
        return out;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_ && !isTemplate_) return nullptr;
        if (T* p = GetComponent<T>()) return p;
        for (int i = 0, n = ChildCount(); i < n; ++i)
            if (T* p = Child(i).GetComponentInChildren<T>(includeInactive)) return p;
        return nullptr;
    }
    // This object and its descendants, depth first; inactive ones only when asked.
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const GameObject* g = this; g; g = g->ParentObject())
            if (T* p = g->GetComponent<T>()) return p;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
    // The object of this one's parent transform; null at the root.
    GameObject* ParentObject() const;

    // Calls the named operation on every component of this object that has it.
    void SendMessage(std::string_view method, const Value& arg = {});
    // "Root/Child/Grandchild".
    std::string Path() const;

private:
    friend class World;
    friend class Component;
    void Attach(std::unique_ptr<Component> c, const TypeInfo* type);
    // The hierarchy as the templates above walk it, kept out of line so this header needs no Transform.
    int ChildCount() const;
    GameObject& Child(int index) const;
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_ && !isTemplate_) return;
        for (auto& c : components_)
            if (auto p = dynamic_cast<T*>(c.get())) out.push_back(p);
        for (int i = 0, n = ChildCount(); i < n; ++i) Child(i).CollectInChildren<T>(out, includeInactive);
    }

    World* world_;
    std::string name_;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool isTemplate_ = false;
    bool live_ = false;  // lifecycle started (false while a batch is being built, and for templates)
    bool destroyRequested_ = false;
    bool keepOnSceneChange_ = false;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
};

inline Transform& Component::transform() const { return owner_->transform(); }

template <class T>
T* Component::GetComponent() const {
    return owner_->GetComponent<T>();
}

template <class T>
T* ResolveComponent(GameObject* go) {
    if constexpr (std::is_same_v<T, GameObject>) return go;
    else if constexpr (std::is_same_v<T, Transform>) return &go->transform();
    else return go->GetComponent<T>();
}

template <class T>
void FieldCodec<Ref<T>>::Save(const Ref<T>& r, Json& out) {
    T* p = r.Get();
    if (!p) detail::PutNull(out);
    else if constexpr (std::is_same_v<T, GameObject>) detail::PutText(out, p->Path());
    else detail::PutText(out, p->gameObject().Path());
}

inline Prefab::Prefab(GameObject* templ) : ref_(templ) {}

}  // namespace hf
