/*
 * Turns the designer's event bindings from JSON into Binding records and back. Loading checks the
 * type, operation and argument of a binding at once against the Registry, but leaves the target to
 * a deferred lookup by object path, so a binding has no target until that lookup has run.
 */
#include "engine/core/Event.h"

#include "engine/core/Json.h"

namespace hf::detail {

Value JsonToValue(const Json& j, LoadContext& ctx) {
    if (j.is_null()) return std::monostate{};
    if (j.is_boolean()) return j.get<bool>();
    // Integers come before the general number test, which they would pass too: 3 becomes an int,
    // 3.0 a float.
    if (j.is_number_integer()) {
        if (!FitsIn<int>(j)) ctx.Fail("the number " + j.dump() + " is out of range for an argument");
        return j.get<int>();
    }
    if (j.is_number()) return j.get<float>();
    if (j.is_string()) return j.get<std::string>();
    TypeMismatch(ctx, "an argument (true/false, a number, a text or null)", j);
}

Json ValueToJson(const Value& v) {
    struct V {
        Json operator()(std::monostate) const { return nullptr; }
        Json operator()(bool b) const { return b; }
        Json operator()(int i) const { return i; }
        // Widened to double, so 0.1f is written as 0.10000000149011612 and reads back as the same
        // float.
        Json operator()(float f) const { return f; }
        Json operator()(const std::string& s) const { return s; }
    };
    return std::visit(V{}, v);
}

void LoadBindings(std::vector<Binding>& out, const Json& j, LoadContext& ctx) {
    if (!j.is_array()) TypeMismatch(ctx, "an array of bindings", j);
    out.clear();
    // Full size from the start: the deferred lookups keep pointers to these elements, so nothing
    // may resize the vector until they have run.
    out.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
        JsonPathScope s(ctx, i);
        const Json& b = j[i];
        if (!b.is_object()) TypeMismatch(ctx, "a binding {target, component, method, arg}", b);
        for (auto it = b.begin(); it != b.end(); ++it)
            if (it.key() != "target" && it.key() != "component" && it.key() != "method" && it.key() != "arg")
                ctx.Fail("unknown key \"" + it.key() + "\" in a binding");
        if (!b.contains("target") || !b["target"].is_string()) ctx.Fail("a binding needs a \"target\" object path");
        if (!b.contains("component") || !b["component"].is_string()) ctx.Fail("a binding needs a \"component\" type name");
        if (!b.contains("method") || !b["method"].is_string()) ctx.Fail("a binding needs a \"method\" name");
        std::string component = b["component"].get<std::string>();
        std::string method = b["method"].get<std::string>();
        const TypeInfo* type = Registry::Get().Find(component);
        if (!type) ctx.Fail("unknown component type \"" + component + "\"");
        const MethodInfo* m = type->FindMethod(method);
        if (!m) ctx.Fail(component + " has no operation \"" + method + "\"");
        Value arg;
        if (b.contains("arg")) {
            JsonPathScope a(ctx, "arg");
            arg = JsonToValue(b["arg"], ctx);
        }
        // An explicit null counts as no argument, since JsonToValue turns it into monostate.
        if (m->arity == 0 && !std::holds_alternative<std::monostate>(arg))
            ctx.Fail(component + "." + method + " takes no argument");
        // Checked here, or every click would only log that the operation cannot take it.
        if (m->accepts && !m->accepts(arg)) {
            // A missing arg gets its own message; an explicit null that does not fit is reported
            // as a value below.
            if (!b.contains("arg")) ctx.Fail(component + "." + method + " needs an \"arg\"");
            JsonPathScope a(ctx, "arg");
            ctx.Fail(component + "." + method + " cannot take " + ValueToString(arg));
        }
        out[i].method = method;
        out[i].arg = arg;
        Binding* target = &out[i];
        // The name is captured by value because the lookup outlives this pass of the loop. The
        // text returned is the reason for failure, empty once the target is set.
        ctx.DeferObject(b["target"].get<std::string>(), [target, component](GameObject* go) -> std::string {
            Component* c = FindComponentByTypeName(go, component);
            if (!c) return "the target has no " + component;
            target->target.Reset(c);
            return {};
        });
    }
}

// The component name written is that of the target's own type, so a binding loaded through a base
// type's name is saved under the derived one.
void SaveBindings(const std::vector<Binding>& bindings, Json& out) {
    out = Json::array();
    for (auto& b : bindings)
        out.push_back({{"target", b.target ? b.target->gameObject().Path() : ""},
                       {"component", b.target && b.target->Type() ? b.target->Type()->name : ""},
                       {"method", b.method},
                       {"arg", ValueToJson(b.arg)}});
}

}  // namespace hf::detail
