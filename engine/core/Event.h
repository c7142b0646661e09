#pragma once
// An event with listeners added by code at run time and bindings set by the designer in content:
//   "onClick": [{"target": "Panel", "component": "UIGamePanel", "method": "IngameOn", "arg": true}]
// Invoking calls the bindings first, then the listeners. A copied event keeps its bindings (remapped
// with the copied tree) but not the listeners, which belong to the code that added them.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"

namespace hf {

struct Binding {
    Ref<Component> target;
    std::string method;
    Value arg;

    void Call() const {
        if (Component* c = target.Get()) c->CallMethod(method, arg);
    }
};

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;

    Event() = default;
    Event(const Event& o) : bindings(o.bindings) {}
    Event& operator=(const Event& o) {
        bindings = o.bindings;
        return *this;
    }

    // Returns a handle for RemoveListener.
    int AddListener(Listener fn) {
        listeners_.push_back({++nextId_, std::move(fn)});
        return nextId_;
    }
    void RemoveListener(int handle) {
        std::erase_if(listeners_, [&](auto& l) { return l.first == handle; });
    }
    void RemoveAllListeners() { listeners_.clear(); }
    size_t ListenerCount() const { return listeners_.size(); }

    void Invoke(Args... args) {
        auto bound = bindings;  // a binding may change the event it came from
        for (const Binding& b : bound) b.Call();
        auto ls = listeners_;
        for (auto& [id, fn] : ls)
            if (fn) fn(args...);
    }

    std::vector<Binding> bindings;

private:
    std::vector<std::pair<int, Listener>> listeners_;
    int nextId_ = 0;
};

namespace detail {
Value JsonToValue(const Json& j, LoadContext& ctx);
Json ValueToJson(const Value& v);
void LoadBindings(std::vector<Binding>& out, const Json& j, LoadContext& ctx);
void SaveBindings(const std::vector<Binding>& bindings, Json& out);
}  // namespace detail

template <class... Args>
struct FieldCodec<Event<Args...>> {
    static void Load(Event<Args...>& out, const Json& j, LoadContext& ctx) { detail::LoadBindings(out.bindings, j, ctx); }
    static void Save(const Event<Args...>& e, Json& out) { detail::SaveBindings(e.bindings, out); }
    static void Remap(Event<Args...>& e, const RemapTable& t) {
        for (auto& b : e.bindings)
            if (Component* c = b.target.Get()) b.target.Reset(t.Find(c));
    }
};

}  // namespace hf
