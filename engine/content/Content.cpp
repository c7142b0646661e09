/*
 * Turns the JSON of a content folder into objects, templates, assets and settings, and reports
 * errors by file and JSON path. A ContentLoader does one load: it walks the JSON, creates objects
 * as it goes, queues references by path and resolves them once the scope's objects exist.
 * ContentLibrary adds caches and the loading_ list, which nested loaders share to detect cycles.
 * Scenes are built between BeginBatch and EndBatch, and a failed load discards its objects before
 * the batch ends, so that none of them wakes. CheckContent runs the same code over a whole folder
 * in a world of its own.
 */
#include "engine/content/Content.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

#include "engine/anim/Types.h"
#include "engine/audio/Types.h"
#include "engine/core/FileRead.h"
#include "engine/core/Json.h"
#include "engine/core/Settings.h"
#include "engine/core/Transform.h"
#include "engine/platform/Paths.h"
#include "engine/physics/Types.h"
#include "engine/render/Types.h"
#include "engine/ui/Types.h"

namespace hf {

namespace fs = std::filesystem;

namespace {

// Deeper trees than this are taken for a mistake (and would only exhaust the stack).
constexpr int kMaxDepth = 64;
// Objects one load may create, prefab copies counted with all their children: the shipped Main
// scene makes about 800. Far more is a broken or hostile file, refused before it costs minutes and
// gigabytes.
constexpr size_t kMaxObjectsPerLoad = 10000;

// Counts the object itself and its descendants at any depth: a root with two children that have
// one child each gives 5.
size_t TreeSize(const Transform& t) {
    size_t n = 1;
    for (const Transform* c : t.Children()) n += TreeSize(*c);
    return n;
}

// The text of a content file; nothing when it is not there. What is there but cannot be content
// (a folder, a pipe, a device, a file over the cap) is an error naming `rel`.
std::optional<std::string> ReadTextFile(const fs::path& path, const std::string& rel) {
    std::string text;
    // A missing file is told apart from an unreadable one because callers differ: settings may be
    // absent, while a scene or a prefab may not.
    FileRead r = ReadWholeFile(path.string(), kContentFileCap, text);
    if (r.status == FileRead::Status::Missing) return std::nullopt;
    if (!r) throw ContentError(rel, "", r.reason);
    return text;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }


// A resource the game asks for by name and the component type its root must carry; an empty
// component asks for nothing.
struct Requirement {
    std::string resource, component;
};
// The list and its mutex are function statics, built at first use, so a RequireResource call made
// during another file's static initialisation finds them ready. Hold RequirementsMutex while
// touching the list.
std::vector<Requirement>& Requirements() {
    static std::vector<Requirement> all;
    return all;
}
std::mutex& RequirementsMutex() {
    static std::mutex m;
    return m;
}
// Returns a copy made under the lock. The result is empty both for a resource nobody declared and
// for one declared without a component, so callers treat the two alike.
std::string RequiredComponent(const std::string& resource) {
    std::lock_guard lock(RequirementsMutex());
    for (const Requirement& r : Requirements())
        if (r.resource == resource) return r.component;
    return {};
}

// Keys that an object description may carry, for the unknown-key check.
bool IsOneOf(const std::string& key, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (key == k) return true;
    return false;
}

}  // namespace

void RegisterEngineTypes() {
    // Repeated calls do nothing, and concurrent callers wait until the first has finished. Should
    // a registration throw, call_once leaves the flag unset and the next call runs the whole list
    // again.
    static std::once_flag once;
    std::call_once(once, [] {
        // Only for bindings: every object has its own transform, which content cannot add.
        Registry::Get().Register<Transform>("Transform");
        RegisterPhysicsTypes();
        RegisterRenderTypes();
        RegisterAnimTypes();
        RegisterUiTypes();
        RegisterAudioTypes();
        DeclareSetting(SettingDecl::Number("dpi", 1, 2000, "160", "dots per inch when the display does not report them"));
    });
}

// Declaring a resource again replaces its component instead of adding an entry, so the list holds
// one requirement per name and the last call wins.
void RequireResource(const std::string& name, const std::string& componentType) {
    std::lock_guard lock(RequirementsMutex());
    for (Requirement& r : Requirements())
        if (r.resource == name) {
            r.component = componentType;
            return;
        }
    Requirements().push_back({name, componentType});
}



Json ReadContentFile(const std::string& contentDir, const std::string& relPath) {
    std::optional<std::string> text = ReadTextFile(fs::path(contentDir) / relPath, relPath);
    // Unlike ReadTextFile, a missing file is an error here, for callers that cannot go on without
    // it.
    if (!text) throw ContentError(relPath, "", "no such file in " + contentDir);
    return ParseContentJson(*text, relPath);
}

// ---------------------------------------------------------------- one load

// Reads one content file (and the prefab files it expands) into objects. References by path are
// collected per scope and resolved when every object of the scope exists: the whole scene, or one
// template file whose paths are relative to its root.
class ContentLoader final : public LoadContext {
public:
    ContentLoader(World& world, ContentLibrary& lib, std::string fileName) : world_(world), lib_(lib) {
        // The file name is a member of the base class, so it is assigned in the body. Expand
        // changes it while it reads another file.
        file = std::move(fileName);
    }

    // A reference whose target may not exist yet. `assign` receives the object found and returns
    // an empty text, or the reason why it refuses it; `jsonPath` remembers where the reference
    // stood, for the error.
    struct Deferred {
        std::string path;
        std::function<std::string(GameObject*)> assign;
        std::string jsonPath;
    };
    // One set of names that paths are looked up in. Expand opens a scope of its own for each file
    // it reads, so a prefab's paths mean the same wherever it is placed.
    struct Scope {
        GameObject* root = nullptr;  // null: a scene, whose paths start at its top-level objects
        std::vector<Deferred> deferred;
    };

    void DeferObject(const std::string& objectPath, std::function<std::string(GameObject*)> assign) override {
        // The reference joins the innermost open scope. The current JSON path is copied now
        // because the walk will have moved on by the time the scope is resolved.
        scopes_.back().deferred.push_back({objectPath, std::move(assign), jsonPath});
    }

    GameObject* Prefab(const std::string& name) override {
        // Checked here before the library is asked, so that a cycle or an unknown name is reported
        // at the place that refers to the prefab, with the whole chain of names.
        CheckPrefabName(name);
        return &lib_.Prefab(world_, name);
    }

    std::shared_ptr<const void> Asset(std::type_index type, const std::string& name) override {
        if (name.empty()) Fail("an empty asset name (use null for none)");
        // The library's error names the asset. It is wrapped so that the message also says which
        // field of which content file asked for it.
        try {
            return lib_.Asset(type, name);
        } catch (const ContentError& e) {
            Fail("asset " + Quoted(name) + ": " + e.what());
        }
    }

    // Fails unless prefabs/<name>.json exists and is not already being read further up.
    void CheckPrefabName(const std::string& name) {
        if (name.empty()) Fail("an empty prefab name (use null for none)");
        if (!IsPlainContentName(name)) Fail(Quoted(name) + " is not a prefab name (" + kPlainNameRule + ")");
        std::string key = "prefabs/" + name;
        // loading_ holds the files being read, outermost first, and belongs to the library, so a
        // cycle is found even when it runs through several loaders. The folder is part of the key,
        // so a resource and a prefab of one name do not clash.
        auto it = std::find(lib_.loading_.begin(), lib_.loading_.end(), key);
        if (it != lib_.loading_.end()) {
            std::string chain;
            // The chain starts at the repeated name. With prefabs x, a and b being read and b
            // asking for a, the loop gives "a -> b -> " and the message ends in "a -> b -> a"; x
            // is left out.
            for (auto i = it; i != lib_.loading_.end(); ++i) chain += i->substr(i->find('/') + 1) + " -> ";
            Fail("prefab " + Quoted(name) + " includes itself (" + chain + name + ")");
        }
        // With the error code a file system failure gives false instead of an exception, and so is
        // reported as an unknown prefab.
        std::error_code ec;
        if (!fs::is_regular_file(fs::path(lib_.Directory()) / (key + ".json"), ec))
            Fail("unknown prefab " + Quoted(name) + " (no " + key + ".json)");
    }

    // ---- building ----

    // A scene entry, a template root or a child: a described object or a placed prefab.
    GameObject& BuildEntry(const Json& j, Transform* parent, bool isTemplate, const std::string* defaultName,
                           int depth) {
        // Roots have depth 0, so depth 64 is still accepted and 65 is refused. Expand passes its
        // depth on, so nesting adds up across the files read into one template.
        if (depth > kMaxDepth) Fail("objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
        if (!j.is_object()) detail::TypeMismatch(*this, "an object", j);
        // Inside a template the other prefab's file is read straight into the tree; in a scene a
        // copy of the cached template is made.
        if (j.contains("prefab")) return isTemplate ? Expand(j, parent, depth) : Place(j, parent, depth);
        return Describe(j, parent, isTemplate, defaultName, depth);
    }

    GameObject& Describe(const Json& j, Transform* parent, bool isTemplate, const std::string* defaultName,
                         int depth) {
        // Unknown keys are refused before anything is created, so a misspelt optional key is an
        // error and not a silent default.
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!IsOneOf(it.key(), {"name", "active", "layer", "transform", "components", "children"})) {
                JsonPathScope s(*this, it.key());
                Fail("unknown key " + Quoted(it.key()) + " of an object");
            }
        std::string name;
        if (j.contains("name")) {
            JsonPathScope s(*this, "name");
            // An explicit name wins over the default. Only file roots get a default, the name of
            // the file, so a described scene entry or child must have its own.
            FieldCodec<std::string>::Load(name, j["name"], *this);
        } else if (defaultName) {
            name = *defaultName;
        } else {
            Fail("an object needs a \"name\"");
        }
        // Counted before creation, so that the object over the limit is not made.
        CountObjects(1);
        GameObject& go = isTemplate ? world_.CreateTemplate(name, parent) : world_.CreateObject(name, parent);
        // Listed at once, before any step below can fail, because Discard works from this list.
        // The top-level names of a scene are looked up in it too.
        if (!parent) made_.emplace_back(&go);
        ApplyPlacement(go, j);
        if (j.contains("components")) {
            JsonPathScope s(*this, "components");
            const Json& comps = j["components"];
            if (!comps.is_array()) detail::TypeMismatch(*this, "an array of components", comps);
            for (size_t i = 0; i < comps.size(); ++i) {
                JsonPathScope e(*this, i);
                AddComponent(go, comps[i]);
            }
        }
        // Children come last, so a component field that names a child cannot find it yet; that is
        // why such references wait for ResolveScope.
        BuildChildren(go, j, isTemplate, depth);
        return go;
    }

    void AddComponent(GameObject& go, const Json& j) {
        if (!j.is_object()) detail::TypeMismatch(*this, "a component {type, enabled, fields}", j);
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!IsOneOf(it.key(), {"type", "enabled", "fields"})) {
                JsonPathScope s(*this, it.key());
                Fail("unknown key " + Quoted(it.key()) + " of a component");
            }
        if (!j.contains("type")) Fail("a component needs a \"type\"");
        std::string typeName;
        {
            JsonPathScope s(*this, "type");
            FieldCodec<std::string>::Load(typeName, j["type"], *this);
            // Transform is registered for bindings, so the lookup below would find it. Refusing it
            // first gives a message that says where the transform is set instead.
            if (typeName == "Transform") Fail("the transform is set by the object's \"transform\"");
        }
        const TypeInfo* type = Registry::Get().Find(typeName);
        if (!type) {
            JsonPathScope s(*this, "type");
            Fail("unknown component type " + Quoted(typeName));
        }
        // A registered type may lack the function that creates it or the one that gives the
        // pointer LoadFields works on; content needs both.
        if (!type->create || !type->self) {
            JsonPathScope s(*this, "type");
            Fail(typeName + " cannot be created from content");
        }
        bool enabled = true;
        if (j.contains("enabled")) {
            JsonPathScope s(*this, "enabled");
            FieldCodec<bool>::Load(enabled, j["enabled"], *this);
        }
        Component* c = go.AddComponent(*type);
        if (!c) Fail(typeName + " cannot be created from content");
        if (!enabled) c->SetEnabled(false);
        if (j.contains("fields")) {
            JsonPathScope s(*this, "fields");
            const Json& fields = j["fields"];
            if (!fields.is_object()) detail::TypeMismatch(*this, "an object of field values", fields);
            type->LoadFields(type->self(c), fields, *this);
        }
    }

    void BuildChildren(GameObject& go, const Json& j, bool isTemplate, int depth) {
        // Also used for the extra children of a placed prefab, which come on top of those the
        // prefab brings. A missing key means no children, and an empty array does the same.
        if (!j.contains("children")) return;
        JsonPathScope s(*this, "children");
        const Json& children = j["children"];
        if (!children.is_array()) detail::TypeMismatch(*this, "an array of objects", children);
        for (size_t i = 0; i < children.size(); ++i) {
            JsonPathScope e(*this, i);
            // There is no default name here, so a described child must carry "name", while one
            // that places a prefab may take the prefab's.
            BuildEntry(children[i], &go.transform(), isTemplate, nullptr, depth + 1);
        }
    }

    // active, layer and transform; keys that are absent leave the values as they are.
    void ApplyPlacement(GameObject& go, const Json& j) {
        // Shared by new objects and placed prefabs. Each value is set only when its key is there,
        // so a prefab that is moved keeps its own layer and active state.
        if (j.contains("active")) {
            JsonPathScope s(*this, "active");
            bool active = true;
            FieldCodec<bool>::Load(active, j["active"], *this);
            go.SetActive(active);
        }
        if (j.contains("layer")) {
            JsonPathScope s(*this, "layer");
            int layer = 0;
            FieldCodec<int>::Load(layer, j["layer"], *this);
            if (layer < 0 || layer > 31) Fail("a layer is 0..31, found " + std::to_string(layer));
            go.SetLayer(layer);
        }
        if (j.contains("transform")) {
            JsonPathScope s(*this, "transform");
            const Json& t = j["transform"];
            if (!t.is_object()) detail::TypeMismatch(*this, "{position, rotation, scale}", t);
            for (auto it = t.begin(); it != t.end(); ++it) {
                JsonPathScope k(*this, it.key());
                // A position, rotation or scale is given whole, with three numbers; there is no
                // way to override a single axis.
                Vec3 v = detail::ReadVec<3>(it.value(), *this);
                if (it.key() == "position") go.transform().SetLocalPosition(v);
                else if (it.key() == "rotation") go.transform().SetLocalEulerAngles(v);
                else if (it.key() == "scale") go.transform().SetLocalScale(v);
                else Fail("unknown key " + Quoted(it.key()) + " of a transform (position, rotation, scale)");
            }
        }
    }

    // Overrides of a placed prefab: name, active, layer, transform, fields of the root's components,
    // and extra children.
    void ApplyOverrides(GameObject& go, const Json& j, bool isTemplate, int depth) {
        // "components" is not among the keys: a placement can change fields of components the
        // prefab's root has, but cannot add components to it.
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!IsOneOf(it.key(), {"prefab", "name", "active", "layer", "transform", "fields", "children"})) {
                JsonPathScope s(*this, it.key());
                Fail("unknown key " + Quoted(it.key()) + " of a placed prefab");
            }
        if (j.contains("name")) {
            JsonPathScope s(*this, "name");
            std::string name;
            FieldCodec<std::string>::Load(name, j["name"], *this);
            go.SetName(std::move(name));
        }
        ApplyPlacement(go, j);
        if (j.contains("fields")) {
            JsonPathScope s(*this, "fields");
            const Json& byType = j["fields"];
            if (!byType.is_object()) detail::TypeMismatch(*this, "{\"ComponentType\": {field values}}", byType);
            for (auto it = byType.begin(); it != byType.end(); ++it) {
                JsonPathScope k(*this, it.key());
                // Tells a misspelt type name from a real type that the root happens not to carry,
                // which the next check reports.
                if (!Registry::Get().Find(it.key())) Fail("unknown component type " + Quoted(it.key()));
                // Only the root is searched. Components further down the prefab cannot be reached
                // from a placement.
                Component* c = FindComponentByTypeName(&go, it.key());
                if (!c || !c->Type() || !c->Type()->self)
                    Fail("the prefab's root " + Quoted(go.name()) + " has no " + it.key());
                if (!it.value().is_object()) detail::TypeMismatch(*this, "an object of field values", it.value());
                c->Type()->LoadFields(c->Type()->self(c), it.value(), *this);
            }
        }
        BuildChildren(go, j, isTemplate, depth);
    }

    std::string PrefabNameOf(const Json& j) {
        // Needs the "prefab" key to be present, which BuildEntry has checked. The scope makes a
        // bad name fail at that key.
        JsonPathScope s(*this, "prefab");
        std::string name;
        FieldCodec<std::string>::Load(name, j["prefab"], *this);
        CheckPrefabName(name);
        return name;
    }

    // A scene entry that places a copy of a prefab.
    GameObject& Place(const Json& j, Transform* parent, int depth) {
        GameObject* templ = nullptr;
        {
            // The block ends the "prefab" path scope before the overrides are read, whose errors
            // would otherwise be reported below that key.
            std::string name = PrefabNameOf(j);
            JsonPathScope s(*this, "prefab");
            templ = &lib_.Prefab(world_, name);
        }
        // The copy's full size is charged before it is made. With 9990 objects counted, a prefab
        // of 12 would bring 10002 and is refused without being instantiated.
        CountObjects(TreeSize(templ->transform()));
        GameObject& go = world_.Instantiate(*templ, parent, false);
        // The copy's root is recorded before the overrides, which can fail, so that Discard can
        // find it.
        if (!parent) made_.emplace_back(&go);
        ApplyOverrides(go, j, false, depth);
        return go;
    }

    // A prefab placed inside a template: the other file's objects are read into this template tree,
    // their paths relative to their own root and resolved before the overrides apply.
    GameObject& Expand(const Json& j, Transform* parent, int depth) {
        std::string name = PrefabNameOf(j);
        std::string key = "prefabs/" + name;
        // The file is read anew for each placement, past the prefab cache, because its objects
        // become part of this tree and are not copies of a template.
        Json other = ReadContentFile(lib_.Directory(), key + ".json");
        std::string savedFile = file, savedPath = jsonPath;
        // While the key is listed, CheckPrefabName refuses the same prefab further down, which
        // ends a recursion that would otherwise go on. Pop takes the key off on a throw too.
        lib_.loading_.push_back(key);
        struct Pop {
            std::vector<std::string>& v;
            ~Pop() { v.pop_back(); }
        } pop{lib_.loading_};
        // From here to the restore below, errors name the other file, with paths that start at its
        // own top.
        file = key + ".json";
        jsonPath.clear();
        scopes_.push_back({});
        GameObject& go = BuildEntry(other, parent, true, &name, depth);
        // The scope is fetched again with back() and not kept in a reference, since prefabs nested
        // in this one push onto scopes_ and may move its elements.
        scopes_.back().root = &go;
        ResolveScope(scopes_.back());
        scopes_.pop_back();
        file = savedFile;
        jsonPath = savedPath;
        // The overrides were written in the outer file. With the inner scope closed and the file
        // and path restored, their errors name that file and their references resolve from its
        // root.
        ApplyOverrides(go, j, true, depth);
        return go;
    }

    // ---- references ----

    GameObject* Resolve(const Scope& scope, const std::string& path, std::string& error) const {
        // Walks the path one name at a time, from the template's root or the scene's top level. In
        // a template "./Arm/Hand" loses its "./", then Arm is sought among the root's children and
        // Hand among Arm's. On failure it returns null and puts the reason in `error`.
        std::string_view p = path;
        if (p.empty()) {
            error = "an empty object path (use null for none)";
            return nullptr;
        }
        if (scope.root) {
            if (p == ".") return scope.root;
            if (p.starts_with("./")) p.remove_prefix(2);
        } else if (p.front() == '/') {
            // The leading slash is optional in a scene: "/Door/Knob" and "Door/Knob" name the same
            // object.
            p.remove_prefix(1);
        }
        GameObject* cur = scope.root;
        std::string walked = scope.root ? "." : "";
        while (true) {
            size_t slash = p.find('/');
            std::string_view part = p.substr(0, slash);
            // Catches a doubled slash and one at the end: after "Arm/" the rest is empty, so the
            // next turn fails here.
            if (part.empty()) {
                error = "malformed object path " + Quoted(path);
                return nullptr;
            }
            GameObject* found = nullptr;
            int count = 0;
            // Counting goes on after the first match, so that two siblings of one name are
            // reported as ambiguous instead of the earlier one being chosen by chance.
            auto consider = [&](GameObject* g) {
                if (g->name() == part) {
                    if (!found) found = g;
                    ++count;
                }
            };
            // `cur` is null only for the first name of a scene path; after that it is the object
            // found last.
            if (cur) {
                for (Transform* ch : cur->transform().Children()) consider(&ch->gameObject());
            } else {
                // Only objects of this load are candidates, so a path does not match something
                // that was already in the world. Those gone or given a parent since are passed
                // over.
                for (auto& r : made_)
                    if (GameObject* g = r.Get(); g && !g->transform().Parent()) consider(g);
            }
            std::string here = walked.empty() ? "the scene's top level" : Quoted(walked);
            if (count == 0) {
                error = "no object at " + Quoted(path) + ": " + here + " has no object named " + Quoted(std::string(part));
                return nullptr;
            }
            if (count > 1) {
                error = "ambiguous path " + Quoted(path) + ": " + here + " has " + std::to_string(count) +
                        " objects named " + Quoted(std::string(part));
                return nullptr;
            }
            cur = found;
            // Kept only for the messages: it goes from "." to "Arm" and then to "Arm/Hand", so an
            // error names the last object that was found.
            walked = walked.empty() || walked == "." ? std::string(part) : walked + "/" + std::string(part);
            if (slash == std::string_view::npos) return cur;
            p.remove_prefix(slash + 1);
        }
    }

    void ResolveScope(Scope& scope) {
        std::string saved = jsonPath;
        for (Deferred& d : scope.deferred) {
            // Fail reports the current JSON path, so it is set back to where this reference was
            // written.
            jsonPath = d.jsonPath;
            std::string error;
            GameObject* go = Resolve(scope, d.path, error);
            if (!go) Fail(error);
            // The object exists but the field may still refuse it; a text that is not empty is the
            // reason, and it fails the load.
            if (std::string why = d.assign(go); !why.empty()) Fail(Quoted(d.path) + ": " + why);
        }
        scope.deferred.clear();
        jsonPath = saved;
    }

    // ---- whole files ----

    GameObject& BuildTemplate(const Json& j, const std::string& name) {
        scopes_.push_back({});
        GameObject& root = BuildEntry(j, nullptr, true, &name, 0);
        // A file whose root places another prefab gets that prefab's name from Expand. If
        // prefabs/b.json is only {"prefab": "a"}, this names the root "b" again; an explicit
        // "name" is left alone.
        if (!j.contains("name")) root.SetName(name);
        scopes_.back().root = &root;
        ResolveScope(scopes_.back());
        scopes_.pop_back();
        return root;
    }

    std::vector<GameObject*> BuildScene(const Json& j) {
        if (!j.is_object()) detail::TypeMismatch(*this, "a scene {\"objects\": [...]}", j);
        for (auto it = j.begin(); it != j.end(); ++it)
            if (it.key() != "objects") {
                JsonPathScope s(*this, it.key());
                Fail("unknown key " + Quoted(it.key()) + " of a scene");
            }
        if (!j.contains("objects")) Fail("a scene needs \"objects\"");
        JsonPathScope s(*this, "objects");
        const Json& objects = j["objects"];
        if (!objects.is_array()) detail::TypeMismatch(*this, "an array of objects", objects);
        // The scope keeps a null root, which makes Resolve start at the scene's top level.
        scopes_.push_back({});
        std::vector<GameObject*> roots;
        for (size_t i = 0; i < objects.size(); ++i) {
            JsonPathScope e(*this, i);
            roots.push_back(&BuildEntry(objects[i], nullptr, false, nullptr, 0));
        }
        // Resolved after the last entry, so a reference may point to an object further down the
        // file.
        ResolveScope(scopes_.back());
        scopes_.pop_back();
        return roots;
    }

    // Takes back every object this load made.
    void Discard() {
        // Goes from the newest to the oldest and passes over references whose object is already
        // gone. The list is then cleared, so a second call does nothing.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            if (GameObject* go = it->Get()) world_.DestroyImmediate(go);
        made_.clear();
    }

    // Runs `build`; any failure is reported as a ContentError of this file after what was made is gone.
    template <class F>
    auto Guarded(F&& build) -> decltype(build()) {
        try {
            return build();
        } catch (const ContentError&) {
            // This error already carries its file and path, perhaps those of a nested prefab, so
            // it is passed on unchanged.
            Discard();
            throw;
        } catch (const std::exception& e) {
            std::string where = jsonPath;
            Discard();
            throw ContentError(file, where, e.what());
        }
    }

private:
    void CountObjects(size_t n) {
        // Exactly 10000 objects are accepted and one more fails. The count runs for the loader's
        // whole life.
        objects_ += n;
        if (objects_ > kMaxObjectsPerLoad)
            Fail("more than " + std::to_string(kMaxObjectsPerLoad) + " objects (the most one file may create)");
    }

    // The loader keeps references to the world and the library, so both must outlive it.
    World& world_;
    ContentLibrary& lib_;
    // The scopes being built, innermost last.
    std::vector<Scope> scopes_;
    std::vector<Ref<GameObject>> made_;  // objects made without a parent, in order
    // Counted per loader: a prefab read into the cache by its own loader does not count here, but
    // each copy placed does.
    size_t objects_ = 0;
};

// ---------------------------------------------------------------- the library

const std::string& ContentLibrary::Directory() {
    // Asked of the platform at first need and kept. CheckContent sets its own folder before
    // anything is loaded.
    if (dir_.empty()) dir_ = Platform(world_).Get<Paths>().ContentDirectory();
    return dir_;
}

std::vector<GameObject*> ContentLibrary::BuildScene(World& world, const std::string& text, const std::string& file,
                                                    bool wake) {
    // Parsed before the batch opens, so malformed text leaves no batch to close.
    Json j = ParseContentJson(text, file);
    ContentLoader loader(world, *this, file);
    std::vector<GameObject*> roots;
    // Objects must not wake before the whole scene stands and its references are set, so the batch
    // stays open until then.
    world.BeginBatch();
    try {
        roots = loader.Guarded([&] { return loader.BuildScene(j); });
    } catch (...) {
        world.EndBatch();  // nothing of the load is left to wake
        throw;
    }
    if (!wake) {
        // For a check the objects go while the batch is still open, so ending it wakes nothing.
        // The roots are cleared because they would point to destroyed objects.
        loader.Discard();
        roots.clear();
    }
    // Outside any guard: what a woken component throws reaches the caller as it is.
    world.EndBatch();
    return roots;
}

// What has to survive between calls of Next. The loader exists only from the build step on, and
// batchOpen is true only between a successful build and the wake step.
struct ContentLibrary::SceneSteps::Impl {
    World& world;
    std::string name, file;
    int step = 0;
    Json j;
    std::optional<ContentLoader> loader;
    bool batchOpen = false;
    Impl(World& w, std::string n) : world(w), name(std::move(n)) {}
};

// Only stores the name; a bad name or a missing file is reported by the first Next.
ContentLibrary::SceneSteps::SceneSteps(World& world, std::string name)
    : impl_(std::make_unique<Impl>(world, std::move(name))) {}

ContentLibrary::SceneSteps::~SceneSteps() {
    // Covers steps abandoned after the build and before the wake: the objects go first, then the
    // batch ends, so the dropped scene does not wake.
    if (!impl_->batchOpen) return;
    impl_->loader->Discard();
    impl_->world.EndBatch();
}

// Names the step that Next started last, also when it threw; before the first call the text is
// empty.
const char* ContentLibrary::SceneSteps::StepName() const {
    static const char* const names[] = {"", "read", "build", "wake"};
    return names[std::min(impl_->step, 3)];
}

// Reads, builds and wakes in three calls, so a caller can do other work in between. The first two
// return true, the third false, and calls after that do nothing and return false.
bool ContentLibrary::SceneSteps::Next() {
    Impl& m = *impl_;
    ContentLibrary& lib = Content(m.world);
    switch (m.step) {
        case 0: {
            // Moved on before the work, so StepName is right while the step runs.
            m.step = 1;
            if (!IsPlainContentName(m.name))
                throw ContentError("scenes/", "", Quoted(m.name) + " is not a scene name (" + kPlainNameRule + ")");
            m.file = "scenes/" + m.name + ".json";
            std::optional<std::string> text = ReadTextFile(fs::path(lib.Directory()) / m.file, m.file);
            if (!text) throw ContentError(m.file, "", "no such file in " + lib.Directory());
            m.j = ParseContentJson(*text, m.file);
            return true;
        }
        case 1: {
            m.step = 2;
            m.loader.emplace(m.world, lib, m.file);
            m.world.BeginBatch();
            try {
                m.loader->Guarded([&] { return m.loader->BuildScene(m.j); });
            } catch (...) {
                m.world.EndBatch();  // nothing of the load is left to wake
                throw;
            }
            m.batchOpen = true;
            // Frees the parsed tree, which the wake step does not need.
            m.j = Json();
            return true;
        }
        case 2:
            m.step = 3;
            // Cleared before EndBatch, because a woken component may throw. The destructor would
            // otherwise discard the scene and end the batch a second time.
            m.batchOpen = false;
            // Outside any guard: what a woken component throws reaches the caller as it is.
            m.world.EndBatch();
            return false;
        default:
            return false;
    }
}

std::vector<GameObject*> ContentLibrary::LoadSceneText(World& world, const std::string& text, const std::string& file) {
    return BuildScene(world, text, file, true);
}

// Builds the scene in full and takes it back, so it finds what a load would find, except for
// errors that come up only when components wake.
void ContentLibrary::CheckSceneText(World& world, const std::string& text, const std::string& file) {
    BuildScene(world, text, file, false);
}

std::vector<GameObject*> ContentLibrary::LoadScene(World& world, const std::string& name) {
    if (!IsPlainContentName(name))
        throw ContentError("scenes/", "", Quoted(name) + " is not a scene name (" + kPlainNameRule + ")");
    std::string rel = "scenes/" + name + ".json";
    std::optional<std::string> text = ReadTextFile(fs::path(Directory()) / rel, rel);
    if (!text) throw ContentError(rel, "", "no such file in " + Directory());
    return LoadSceneText(world, *text, rel);
}

GameObject& ContentLibrary::Template(World& world, const std::string& folder, const std::string& name,
                                     std::unordered_map<std::string, Ref<GameObject>>& cache) {
    // A cached template may have been destroyed since. Its reference then gives null, and the
    // entry is dropped and the file read again.
    if (auto it = cache.find(name); it != cache.end()) {
        if (GameObject* go = it->second.Get()) return *go;
        cache.erase(it);
    }
    std::string key = folder + "/" + name;
    std::string rel = key + ".json";
    if (name.empty()) throw ContentError(rel, "", "an empty name");
    if (!IsPlainContentName(name))
        throw ContentError(folder + "/", "", Quoted(name) + " is not a name of " + folder + " (" + kPlainNameRule + ")");
    if (std::find(loading_.begin(), loading_.end(), key) != loading_.end())
        throw ContentError(rel, "", Quoted(name) + " includes itself");
    Json j = ReadContentFile(Directory(), rel);
    // Listed for as long as the objects are built, so that a prefab leading back to this file is
    // noticed. Pop takes it off on success and on failure.
    loading_.push_back(key);
    struct Pop {
        std::vector<std::string>& v;
        ~Pop() { v.pop_back(); }
    } pop{loading_};
    ContentLoader loader(world, *this, rel);
    const std::string required = folder == "resources" ? RequiredComponent(name) : std::string();
    // The return type is spelled out because Guarded returns what the function returns; without it
    // the lambda would return the object by value.
    GameObject& root = loader.Guarded([&]() -> GameObject& {
        GameObject& built = loader.BuildTemplate(j, name);
        // Checked inside the guard, so a resource without its component is discarded like any
        // other failed load.
        if (!required.empty() && !FindComponentByTypeName(&built, required))
            throw ContentError(rel, "/components", "carries no " + required + " component, which the game needs");
        return built;
    });
    // Reached only on success. A template that failed is not remembered, so the next request reads
    // the file again and reports the error again.
    cache[name] = Ref<GameObject>(&root);
    return root;
}

// Prefabs and resources have a cache each, so one name may be used in both folders.
GameObject& ContentLibrary::Prefab(World& world, const std::string& name) {
    return Template(world, "prefabs", name, prefabs_);
}

GameObject& ContentLibrary::Resource(World& world, const std::string& name) {
    return Template(world, "resources", name, resources_);
}

std::shared_ptr<const void> ContentLibrary::Asset(std::type_index type, const std::string& name) {
    // The type is part of the key, so assets of different kinds may share a name.
    std::string key = std::string(type.name()) + '\n' + name;
    if (auto it = assets_.find(key); it != assets_.end()) return it->second;
    AssetLoader loader = FindAssetLoader(type);
    if (!loader) throw ContentError(name, "", "no loader is registered for this kind of asset");
    std::shared_ptr<const void> asset;
    try {
        asset = loader(Directory(), name);
    } catch (const ContentError&) {
        throw;
    } catch (const std::exception& e) {
        throw ContentError(name, "", e.what());
    }
    if (!asset) throw ContentError(name, "", "unknown asset " + Quoted(name));
    // The cache holds a share of the asset, so later requests get the same object. Failures are
    // not stored and are tried again.
    assets_[key] = asset;
    return asset;
}

// ---------------------------------------------------------------- settings

void LoadSettingsText(World& world, const std::string& text, const std::string& file) {
    Json j = ParseContentJson(text, file);
    if (!j.is_object()) throw ContentError(file, "", "settings are one flat object {\"key\": value}");
    // Works in three passes: convert, check, then set. A bad value anywhere in the file leaves the
    // world's settings untouched.
    std::vector<std::pair<std::string, std::string>> values;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const Json& v = it.value();
        // Settings are kept as text, so the JSON forms are brought to one: true becomes "true" and
        // 160 becomes "160", the same as if they had been written in quotes.
        std::string value;
        if (v.is_string()) value = v.get<std::string>();
        else if (v.is_boolean()) value = v.get<bool>() ? "true" : "false";
        else if (v.is_number()) value = v.dump();
        else
            throw ContentError(file, "/" + it.key(),
                               "a setting is a text, a number or true/false, found " +
                                   std::string(v.is_object() ? "an object" : v.is_array() ? "an array" : "null"));
        values.emplace_back(it.key(), std::move(value));
    }
    // Every key must be one that some part of the program declared, with a value of its kind.
    for (auto& [k, v] : values)
        if (std::string why = CheckSetting(k, v); !why.empty()) throw ContentError(file, "/" + k, why);
    for (auto& [k, v] : values) world.SetSetting(k, std::move(v));
}

void LoadSettings(World& world, const std::string& contentDir) {
    std::optional<std::string> text = ReadTextFile(fs::path(contentDir) / "settings.json", "settings.json");
    // The file is optional; without it the settings stay as they are.
    if (!text) return;
    LoadSettingsText(world, *text, "settings.json");
}

bool ApplySettingOverride(World& world, std::string_view keyEqualsValue, std::string* error) {
    // Splits at the first '=', so the value may contain more of them: "dpi=200" gives "dpi" and
    // "200", and "a=b=c" gives "a" and "b=c". An empty key is refused, while an empty value goes
    // on to CheckSetting.
    size_t eq = keyEqualsValue.find('=');
    std::string why;
    if (eq == std::string_view::npos || eq == 0) why = "wants key=value";
    else why = CheckSetting(keyEqualsValue.substr(0, eq), keyEqualsValue.substr(eq + 1));
    if (!why.empty()) {
        // The caller may pass null when it does not want the reason; the return value alone tells
        // of failure.
        if (error) *error = std::move(why);
        return false;
    }
    world.SetSetting(std::string(keyEqualsValue.substr(0, eq)), std::string(keyEqualsValue.substr(eq + 1)));
    return true;
}

// ---------------------------------------------------------------- dump

Json DumpObject(const GameObject& go) {
    // Recurses through the children. The keys follow the layout that Describe reads.
    Json out = Json::object();
    out["name"] = go.name();
    out["active"] = go.activeSelf();
    out["layer"] = go.layer();
    const Transform& t = go.transform();
    Json& placement = out["transform"];
    FieldCodec<Vec3>::Save(t.LocalPosition(), placement["position"]);
    FieldCodec<Vec3>::Save(t.LocalEulerAngles(), placement["rotation"]);
    FieldCodec<Vec3>::Save(t.LocalScale(), placement["scale"]);
    Json comps = Json::array();
    for (auto& c : go.Components()) {
        // The transform is also in the component list, but it has been written under "transform"
        // above, and AddComponent would refuse it as a component.
        if (c.get() == &t) continue;
        const TypeInfo* type = c->Type();
        Json cj = Json::object();
        cj["type"] = type && !type->name.empty() ? type->name : std::string("(unregistered)");
        cj["enabled"] = c->enabled();
        // Without `self` there is no pointer to read fields through, so only the type and the
        // enabled state are written.
        if (type && type->self) cj["fields"] = type->SaveFields(type->self(c.get()));
        comps.push_back(std::move(cj));
    }
    out["components"] = std::move(comps);
    Json children = Json::array();
    for (Transform* ch : t.Children()) children.push_back(DumpObject(ch->gameObject()));
    out["children"] = std::move(children);
    return out;
}

// ---------------------------------------------------------------- the check

int CheckContent(const std::string& contentDir, std::ostream& out) {
    // Returns 0 when nothing was reported and 2 otherwise, also when the folder is missing.
    std::error_code ec;
    if (!fs::is_directory(contentDir, ec)) {
        out << contentDir << ": content folder not found\n";
        return 2;
    }
    // One broken prefab fails in its own check and again in each scene that places it, with the
    // same text. The set prints it once.
    std::set<std::string> printed;
    bool failed = false;
    auto report = [&](const std::string& line) {
        failed = true;
        if (printed.insert(line).second) out << line << '\n';
    };
    // Runs one check and turns its exception into a report, so that one bad file does not hide the
    // errors of the others.
    auto attempt = [&](const std::string& file, const std::function<void()>& fn) {
        try {
            fn();
        } catch (const ContentError& e) {
            report(e.what());
        } catch (const std::exception& e) {
            report(file + ": /: " + e.what());
        }
    };
    auto filesOf = [&](const std::string& folder) {
        std::vector<std::string> names;
        fs::path dir = fs::path(contentDir) / folder;
        std::error_code e;
        // A folder that does not exist gives an empty list and is not an error.
        if (!fs::is_directory(dir, e)) return names;
        // Anything by a content name but a folder: a pipe or a device there is reported, not skipped.
        for (auto& entry : fs::directory_iterator(dir, e))
            if (!entry.is_directory(e) && entry.path().extension() == ".json")
                names.push_back(entry.path().stem().string());
        // The order of a directory listing is unspecified; sorting makes the report the same from
        // run to run.
        std::sort(names.begin(), names.end());
        return names;
    };

    // A world of its own, so the check leaves no objects or settings in another one.
    World world;
    ContentLibrary& lib = Content(world);
    lib.SetDirectory(contentDir);
    attempt("settings.json", [&] { LoadSettings(world, contentDir); });
    for (const std::string& name : filesOf("prefabs"))
        attempt("prefabs/" + name + ".json", [&] { lib.Prefab(world, name); });
    for (const std::string& name : filesOf("resources"))
        attempt("resources/" + name + ".json", [&] { lib.Resource(world, name); });
    {
        std::vector<Requirement> required;
        {
            // The lock is held only for the copy, not during the file checks and the output that
            // follow.
            std::lock_guard lock(RequirementsMutex());
            required = Requirements();
        }
        for (const Requirement& r : required) {
            if (r.component.empty()) continue;
            std::error_code e;
            // Only missing files are looked for here; one that exists without its component was
            // reported when the resources were loaded above.
            if (!fs::is_regular_file(fs::path(contentDir) / "resources" / (r.resource + ".json"), e))
                report("resources/" + r.resource + ".json: /: missing; the game needs it, with a " + r.component +
                       " component");
        }
    }
    // Every asset file, also those no scene names yet.
    for (const AssetKind& kind : AssetKinds())
        for (const std::string& name : filesOf(kind.folder))
            attempt(kind.folder + "/" + name + ".json", [&] { lib.Asset(kind.type, name); });
    for (const std::string& name : filesOf("scenes")) {
        std::string rel = "scenes/" + name + ".json";
        attempt(rel, [&] {
            std::optional<std::string> text = ReadTextFile(fs::path(contentDir) / rel, rel);
            if (!text) throw ContentError(rel, "", "cannot be read");
            // The scene's objects are taken back after each check, so those of one scene do not
            // pile up beside the next.
            lib.CheckSceneText(world, *text, rel);
        });
    }
    return failed ? 2 : 0;
}

}  // namespace hf
