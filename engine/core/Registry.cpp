#include "engine/core/Registry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/GameObject.h"

namespace hf {

ContentError::ContentError(std::string f, std::string p, std::string r)
    : std::runtime_error(f + ": " + (p.empty() ? "/" : p) + ": " + r), file(std::move(f)), path(std::move(p)),
      reason(std::move(r)) {}

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view n) const {
    // The last one wins, so a derived type's operation hides its base's.
    for (auto it = methods.rbegin(); it != methods.rend(); ++it)
        if (it->name == n) return &*it;
    return nullptr;
}

bool TypeInfo::IsA(std::string_view typeName) const {
    return name == typeName || std::find(baseNames.begin(), baseNames.end(), typeName) != baseNames.end();
}

void TypeInfo::LoadFields(void* self, const Json& obj, LoadContext& ctx) const {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        JsonPathScope s(ctx, it.key());
        const FieldInfo* f = FindField(it.key());
        if (!f) ctx.Fail("unknown field \"" + it.key() + "\" of " + (name.empty() ? "this record" : name));
        f->load(self, it.value(), ctx);
    }
    if (validate) validate(self, ctx);
}

Json TypeInfo::SaveFields(const void* self) const {
    Json out = Json::object();
    for (auto& f : fields) out[f.name] = f.save(self);
    return out;
}

void TypeInfo::Remap(void* self, const RemapTable& table) const {
    for (auto& f : fields) f.remap(self, table);
}

Registry& Registry::Get() {
    static Registry registry;
    return registry;
}

const TypeInfo* Registry::Find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
}

std::vector<std::string> Registry::Names() const {
    std::vector<std::string> out;
    for (auto& [k, v] : byName_) out.push_back(k);
    std::sort(out.begin(), out.end());
    return out;
}

namespace detail {

[[noreturn]] void TypeMismatch(LoadContext& ctx, const char* expected, const Json& got) {
    std::string shown = got.dump();
    if (shown.size() > 40) shown = shown.substr(0, 37) + "...";
    ctx.Fail(std::string("expected ") + expected + ", found " + shown);
}

float ReadFloat(const Json& j, LoadContext& ctx) {
    if (!j.is_number()) TypeMismatch(ctx, "a number", j);
    // A number past what a float holds would arrive as infinity.
    const double d = j.get<double>();
    if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max())))
        ctx.Fail("the number " + j.dump() + " is out of range for this field");
    return static_cast<float>(d);
}

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// A colour is [r, g, b] or [r, g, b, a] in 0..1, or "#rrggbb" / "#rrggbbaa".
Color ReadColor(const Json& j, LoadContext& ctx) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            float ch[4] = {1, 1, 1, 1};
            bool ok = true;
            for (size_t i = 1, k = 0; i < s.size(); i += 2, ++k) {
                int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
                if (hi < 0 || lo < 0) ok = false;
                else ch[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
            }
            if (ok) return {ch[0], ch[1], ch[2], ch[3]};
        }
        TypeMismatch(ctx, "a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a]", j);
    }
    if (!j.is_array() || j.size() < 3 || j.size() > 4) TypeMismatch(ctx, "a colour [r, g, b] or [r, g, b, a]", j);
    float ch[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < j.size(); ++i) {
        JsonPathScope s(ctx, i);
        ch[i] = ReadFloat(j[i], ctx);
    }
    return {ch[0], ch[1], ch[2], ch[3]};
}

}  // namespace detail

std::string ValueToString(const Value& v) {
    struct V {
        std::string operator()(std::monostate) const { return "()"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(int i) const { return std::to_string(i); }
        std::string operator()(float f) const { return std::to_string(f); }
        std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
    };
    return std::visit(V{}, v);
}

}  // namespace hf
