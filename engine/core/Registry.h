#pragma once
// The registry: each component type (and each designer record type) describes, once, its designer
// fields and the operations that may be called by name:
//
//   static void Describe(Fields<InGameManager>& f) {
//       f.Field("t_Cam", &InGameManager::t_Cam).Method("b_onUI", &InGameManager::b_onUI);
//   }
//
// That description serves scene loading, button bindings, messages and delayed calls by name,
// the remapping of references when a tree is copied, and a debug dump.
//
// Only the JSON type's declaration is needed here: the codecs read and write through out-of-line
// helpers, so a component's source does not compile the JSON library. Code that reads or builds
// JSON itself includes engine/core/Json.h.
#include <functional>
#include <glm/fwd.hpp>
#include <limits>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/core/Value.h"

namespace hf {

using Json = nlohmann::json;

class GameObject;
class Component;
class Transform;

// A content file that the game cannot use: names the file, the JSON path inside it and the reason.
class ContentError : public std::runtime_error {
public:
    ContentError(std::string file, std::string path, std::string reason);
    std::string file, path, reason;
};

// What a field needs while it is read from content: object references resolve once every object of
// the file exists; templates and assets are found by name.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    // Resolve `objectPath` later; `assign` returns an error text, or empty when it took the object.
    virtual void DeferObject(const std::string& objectPath,
                             std::function<std::string(GameObject*)> assign) = 0;
    // A template (prefab) by name; never null (fails instead).
    virtual GameObject* Prefab(const std::string& name) = 0;
    // A shared asset (an audio clip, ...) by type and name; never null (fails instead).
    virtual std::shared_ptr<const void> Asset(std::type_index type, const std::string& name) = 0;
    [[noreturn]] void Fail(const std::string& reason) const { throw ContentError(file, jsonPath, reason); }

    std::string file;
    std::string jsonPath;  // e.g. "/objects/2/components/0/fields/t_Cam"
};

// Keeps ctx.jsonPath pointing at the value being read.
class JsonPathScope {
public:
    JsonPathScope(LoadContext& ctx, std::string_view key) : ctx_(ctx), saved_(ctx.jsonPath.size()) {
        ctx.jsonPath += '/';
        ctx.jsonPath += key;
    }
    JsonPathScope(LoadContext& ctx, size_t index) : JsonPathScope(ctx, std::to_string(index)) {}
    ~JsonPathScope() { ctx_.jsonPath.resize(saved_); }

private:
    LoadContext& ctx_;
    size_t saved_;
};

// Old object -> its copy, used when a tree is copied so references inside it follow the copy.
struct RemapTable {
    std::unordered_map<const Object*, Object*> map;
    template <class T>
    T* Find(T* p) const {
        auto it = map.find(static_cast<const Object*>(p));
        return it == map.end() ? p : dynamic_cast<T*>(it->second);
    }
};

// Defined with GameObject (a component of type T on go, or null).
template <class T>
T* ResolveComponent(GameObject* go);
Component* FindComponentByTypeName(GameObject* go, std::string_view typeName);
void StartRoutineOn(Component* owner, Routine&& routine);

struct FieldInfo {
    std::string name;
    std::function<void(void* self, const Json& value, LoadContext& ctx)> load;
    std::function<void(const void* self, Json& out)> save;
    std::function<void(void* self, const RemapTable& table)> remap;
};

struct MethodInfo {
    std::string name;
    int arity = 0;
    std::function<bool(void* self, const Value& arg)> call;  // false when the argument does not fit
    // Whether `call` can take the argument, asked without calling (content checks bindings with it);
    // empty when any argument will do.
    std::function<bool(const Value& arg)> accepts;
};

struct TypeInfo {
    std::string name;
    std::vector<std::string> baseNames;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    std::function<std::unique_ptr<Component>()> create;                  // components only
    std::function<std::unique_ptr<Component>(const Component&)> clone;  // components only
    std::function<void*(Component*)> self;                               // components only
    // Checks what was read as a whole (set when T has `static void Validate(const T&, LoadContext&)`);
    // LoadFields calls it after the last field and it fails through ctx.Fail.
    std::function<void(const void* self, LoadContext& ctx)> validate;

    const FieldInfo* FindField(std::string_view n) const;
    const MethodInfo* FindMethod(std::string_view n) const;
    bool IsA(std::string_view typeName) const;
    // Reads a JSON object of field values; an unknown field is an error.
    void LoadFields(void* self, const Json& obj, LoadContext& ctx) const;
    void SaveFields(const void* self, Json& out) const;
    Json SaveFields(const void* self) const;
    void Remap(void* self, const RemapTable& table) const;
};

template <class T>
class Fields;

template <class T>
concept Described = requires(Fields<T>& f) { T::Describe(f); };

template <class T>
TypeInfo& TypeOf();

// Component types by the name content uses.
class Registry {
public:
    static Registry& Get();
    template <class T>
    void Register(std::string name) {
        TypeInfo& info = TypeOf<T>();
        info.name = name;
        byName_[std::move(name)] = &info;
    }
    const TypeInfo* Find(std::string_view name) const;
    std::vector<std::string> Names() const;

private:
    std::unordered_map<std::string, TypeInfo*> byName_;
};

// ---- Field codecs: how one field type is read from JSON, written back and remapped. ----
// Load(T&, const Json&, LoadContext&) fails through ctx; Save(const T&, Json& out) replaces out.

template <class T, class Enable = void>
struct FieldCodec;

namespace detail {
[[noreturn]] void TypeMismatch(LoadContext& ctx, const char* expected, const Json& got);
float ReadFloat(const Json& j, LoadContext& ctx);
Color ReadColor(const Json& j, LoadContext& ctx);
// Exactly n numbers ([x, y], [x, y, z] or [x, y, z, w]).
void ReadFloats(const Json& j, LoadContext& ctx, float* out, int n);
// A whole number within [lo, hi], read wide and then checked, so 300 never lands in an 8-bit field as 44.
long long ReadSigned(const Json& j, LoadContext& ctx, long long lo, long long hi);
unsigned long long ReadUnsigned(const Json& j, LoadContext& ctx, unsigned long long hi);
// A name, or false for null; anything else is a mismatch that names `expected`.
bool ReadName(const Json& j, LoadContext& ctx, const char* expected, std::string& out);
void ExpectObject(const Json& j, LoadContext& ctx);
// The length of an array (fails otherwise) and its elements.
size_t ReadArraySize(const Json& j, LoadContext& ctx);
const Json& Element(const Json& array, size_t i);

void PutNull(Json& out);
void PutBool(Json& out, bool v);
void PutInt(Json& out, long long v);
void PutUnsigned(Json& out, unsigned long long v);
void PutNumber(Json& out, double v);
void PutText(Json& out, const std::string& v);
void PutFloats(Json& out, const float* v, int n);
void PutEmptyArray(Json& out);
// Appends a null element to the array `out` and returns it, to be written by a codec.
Json& Append(Json& out);

template <int N>
glm::vec<N, float> ReadVec(const Json& j, LoadContext& ctx) {
    float f[N];
    ReadFloats(j, ctx, f, N);
    glm::vec<N, float> v;
    for (int i = 0; i < N; ++i) v[i] = f[i];
    return v;
}
}  // namespace detail

template <>
struct FieldCodec<bool> {
    static void Load(bool& out, const Json& j, LoadContext& ctx);
    static void Save(const bool& v, Json& out) { detail::PutBool(out, v); }
    static void Remap(bool&, const RemapTable&) {}
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void Load(T& out, const Json& j, LoadContext& ctx) {
        if constexpr (std::is_signed_v<T>)
            out = static_cast<T>(detail::ReadSigned(j, ctx, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
        else
            out = static_cast<T>(detail::ReadUnsigned(j, ctx, std::numeric_limits<T>::max()));
    }
    static void Save(const T& v, Json& out) {
        if constexpr (std::is_signed_v<T>) detail::PutInt(out, v);
        else detail::PutUnsigned(out, v);
    }
    static void Remap(T&, const RemapTable&) {}
};

// An enum field needs its names (HF_NAMED_ENUM_CODEC in engine/core/NamedEnum.h), so that content
// can only hold values the enum has.
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_enum_v<T>>> {
    static_assert(sizeof(T) == 0, "declare the enum's names with HF_NAMED_ENUM_CODEC");
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static void Load(T& out, const Json& j, LoadContext& ctx) { out = static_cast<T>(detail::ReadFloat(j, ctx)); }
    static void Save(const T& v, Json& out) { detail::PutNumber(out, static_cast<double>(v)); }
    static void Remap(T&, const RemapTable&) {}
};

template <>
struct FieldCodec<std::string> {
    static void Load(std::string& out, const Json& j, LoadContext& ctx);
    static void Save(const std::string& v, Json& out) { detail::PutText(out, v); }
    static void Remap(std::string&, const RemapTable&) {}
};

template <int N>
struct FieldCodec<glm::vec<N, float>> {
    static void Load(glm::vec<N, float>& out, const Json& j, LoadContext& ctx) { out = detail::ReadVec<N>(j, ctx); }
    static void Save(const glm::vec<N, float>& v, Json& out) {
        float f[N];
        for (int i = 0; i < N; ++i) f[i] = v[i];
        detail::PutFloats(out, f, N);
    }
    static void Remap(glm::vec<N, float>&, const RemapTable&) {}
};

template <>
struct FieldCodec<Color> {
    static void Load(Color& out, const Json& j, LoadContext& ctx) { out = detail::ReadColor(j, ctx); }
    static void Save(const Color& c, Json& out) {
        const float f[4] = {c.r, c.g, c.b, c.a};
        detail::PutFloats(out, f, 4);
    }
    static void Remap(Color&, const RemapTable&) {}
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static void Load(std::vector<T>& out, const Json& j, LoadContext& ctx) {
        const size_t n = detail::ReadArraySize(j, ctx);
        out.clear();
        out.resize(n);
        for (size_t i = 0; i < n; ++i) {
            JsonPathScope s(ctx, i);
            FieldCodec<T>::Load(out[i], detail::Element(j, i), ctx);
        }
    }
    static void Save(const std::vector<T>& v, Json& out) {
        detail::PutEmptyArray(out);
        for (const T& e : v) FieldCodec<T>::Save(e, detail::Append(out));
    }
    static void Remap(std::vector<T>& v, const RemapTable& t) {
        for (T& e : v) FieldCodec<T>::Remap(e, t);
    }
};

// A reference to a scene object, transform or component, written as the object's path in the file
// ("IngameWin/IngameUI/Gold"); null for none.
template <class T>
struct FieldCodec<Ref<T>> {
    static void Load(Ref<T>& out, const Json& j, LoadContext& ctx) {
        std::string path;
        if (!detail::ReadName(j, ctx, "an object path or null", path)) {
            out.Reset();
            return;
        }
        Ref<T>* target = &out;
        ctx.DeferObject(path, [target](GameObject* go) -> std::string {
            T* p = ResolveComponent<T>(go);
            if (!p) return "the object has no component of the referenced type";
            target->Reset(p);
            return {};
        });
    }
    static void Save(const Ref<T>& r, Json& out);  // defined with GameObject
    static void Remap(Ref<T>& r, const RemapTable& t) {
        // A reference to a destroyed object stays as it is (false): its target must not be touched.
        if (T* p = r.Get()) r.Reset(t.Find(p));
    }
};

// A template loaded by name from the prefab folder ("g_Main": "Gun1_Main").
class Prefab {
public:
    Prefab() = default;
    explicit Prefab(GameObject* templ);  // defined with GameObject
    GameObject* Get() const { return ref_.Get(); }
    GameObject* operator->() const { return ref_.Get(); }
    explicit operator bool() const { return static_cast<bool>(ref_); }
    friend bool operator==(const Prefab& a, const Prefab& b) { return a.Get() == b.Get(); }

private:
    Ref<GameObject> ref_;
};

template <>
struct FieldCodec<Prefab> {
    static void Load(Prefab& out, const Json& j, LoadContext& ctx);
    static void Save(const Prefab& p, Json& out);
    static void Remap(Prefab&, const RemapTable&) {}
};

// A shared, immutable asset by name (audio clips).
template <class T>
struct FieldCodec<std::shared_ptr<const T>> {
    static void Load(std::shared_ptr<const T>& out, const Json& j, LoadContext& ctx) {
        std::string name;
        if (!detail::ReadName(j, ctx, "an asset name or null", name)) {
            out.reset();
            return;
        }
        out = std::static_pointer_cast<const T>(ctx.Asset(typeid(T), name));
    }
    static void Save(const std::shared_ptr<const T>& p, Json& out) {
        if (p) detail::PutText(out, p->name);
        else detail::PutNull(out);
    }
    static void Remap(std::shared_ptr<const T>&, const RemapTable&) {}
};

// A designer record with its own description, written as a JSON object.
template <Described T>
    requires(!std::is_base_of_v<Component, T>)
struct FieldCodec<T> {
    static void Load(T& out, const Json& j, LoadContext& ctx) {
        detail::ExpectObject(j, ctx);
        TypeOf<T>().LoadFields(&out, j, ctx);
    }
    static void Save(const T& v, Json& out) { TypeOf<T>().SaveFields(&v, out); }
    static void Remap(T& v, const RemapTable& t) { TypeOf<T>().Remap(&v, t); }
};

// ---- Fields<T>: what Describe fills in. ----

template <class T>
class Fields {
public:
    explicit Fields(TypeInfo& info) : info_(info) {}

    template <class M>
    Fields& Field(const char* name, M T::*member) {
        FieldInfo fi;
        fi.name = name;
        fi.load = [member](void* self, const Json& j, LoadContext& ctx) {
            FieldCodec<M>::Load(static_cast<T*>(self)->*member, j, ctx);
        };
        fi.save = [member](const void* self, Json& out) {
            FieldCodec<M>::Save(static_cast<const T*>(self)->*member, out);
        };
        fi.remap = [member](void* self, const RemapTable& t) {
            FieldCodec<M>::Remap(static_cast<T*>(self)->*member, t);
        };
        info_.fields.push_back(std::move(fi));
        return *this;
    }

    // A field that T takes from a base (a value type the component is built on).
    template <class M, class B>
        requires(std::is_base_of_v<B, T> && !std::is_same_v<B, T>)
    Fields& Field(const char* name, M B::*member) {
        return Field(name, static_cast<M T::*>(member));
    }

    template <class R>
    Fields& Method(const char* name, R (T::*fn)()) {
        info_.methods.push_back({name, 0, [fn](void* self, const Value&) {
                                     Invoke0(static_cast<T*>(self), fn);
                                     return true;
                                 }});
        return *this;
    }

    template <class R, class A>
    Fields& Method(const char* name, R (T::*fn)(A)) {
        info_.methods.push_back({name, 1, [fn](void* self, const Value& arg) {
                                     std::decay_t<A> a{};
                                     if (!ValueAs(arg, a)) return false;
                                     Invoke1(static_cast<T*>(self), fn, a);
                                     return true;
                                 },
                                 [](const Value& arg) {
                                     std::decay_t<A> a{};
                                     return ValueAs(arg, a);
                                 }});
        return *this;
    }

    // Takes in the fields and operations of a base class.
    template <class B>
    Fields& Base() {
        static_assert(std::is_base_of_v<B, T>);
        TypeInfo baseInfo;
        Fields<B> bf(baseInfo);
        B::Describe(bf);
        const TypeInfo& named = TypeOf<B>();
        if (!named.name.empty()) info_.baseNames.push_back(named.name);
        info_.baseNames.insert(info_.baseNames.end(), named.baseNames.begin(), named.baseNames.end());
        for (FieldInfo& f : baseInfo.fields) {
            auto load = f.load;
            auto save = f.save;
            auto remap = f.remap;
            info_.fields.push_back({f.name,
                                    [load](void* s, const Json& j, LoadContext& c) { load(Up<B>(s), j, c); },
                                    [save](const void* s, Json& out) { save(UpConst<B>(s), out); },
                                    [remap](void* s, const RemapTable& t) { remap(Up<B>(s), t); }});
        }
        for (MethodInfo& m : baseInfo.methods) {
            auto call = m.call;
            info_.methods.push_back(
                {m.name, m.arity, [call](void* s, const Value& v) { return call(Up<B>(s), v); }, m.accepts});
        }
        return *this;
    }

private:
    template <class B>
    static void* Up(void* s) {
        return static_cast<B*>(static_cast<T*>(s));
    }
    template <class B>
    static const void* UpConst(const void* s) {
        return static_cast<const B*>(static_cast<const T*>(s));
    }
    template <class R>
    static void Invoke0(T* self, R (T::*fn)()) {
        if constexpr (std::is_same_v<R, Routine>) StartRoutineOn(self, (self->*fn)());
        else (self->*fn)();
    }
    template <class R, class A, class V>
    static void Invoke1(T* self, R (T::*fn)(A), V& a) {
        if constexpr (std::is_same_v<R, Routine>) StartRoutineOn(self, (self->*fn)(a));
        else (self->*fn)(a);
    }

    TypeInfo& info_;
};

template <class T>
TypeInfo& TypeOf() {
    static TypeInfo info = [] {
        TypeInfo i;
        if constexpr (Described<T>) {
            Fields<T> f(i);
            T::Describe(f);
        }
        if constexpr (requires(const T& v, LoadContext& c) { T::Validate(v, c); })
            i.validate = [](const void* self, LoadContext& c) { T::Validate(*static_cast<const T*>(self), c); };
        if constexpr (std::is_base_of_v<Component, T>) {
            if constexpr (std::is_default_constructible_v<T>) i.create = [] { return std::unique_ptr<Component>(new T()); };
            i.clone = [](const Component& c) -> std::unique_ptr<Component> {
                if constexpr (std::is_copy_constructible_v<T>) return std::unique_ptr<Component>(new T(static_cast<const T&>(c)));
                else return nullptr;
            };
            i.self = [](Component* c) -> void* { return static_cast<T*>(c); };
        }
        return i;
    }();
    return info;
}

}  // namespace hf
