/*
 * Carries the designer fields of a described type between JSON and memory, and looks types, fields
 * and operations up by name. LoadFields walks a JSON object and hands each value to the loader its
 * FieldInfo holds; the codecs behind those loaders end in the Read helpers here, and saving runs
 * the other way through the Put helpers. A LoadContext travels along the whole load: JsonPathScope
 * extends its path at each key or index, so that a failure deep inside a record or array names the
 * exact spot. Failures leave as ContentError, and fields read before one keep their new values.
 */
#include "engine/core/Registry.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Json.h"

namespace hf {

// The base class is built first, so f, p and r are still intact when the message is joined; only
// then are they moved into the members.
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
    // baseNames also holds the bases of each base, copied in by Fields::Base, so one flat search
    // covers the whole chain.
    return name == typeName || std::find(baseNames.begin(), baseNames.end(), typeName) != baseNames.end();
}

// The loop follows the keys present in obj, so a field that content leaves out keeps the value it
// already had.
void TypeInfo::LoadFields(void* self, const Json& obj, LoadContext& ctx) const {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        // Opened before the lookup, so that an unknown field is reported with its own key in the
        // path.
        JsonPathScope s(ctx, it.key());
        const FieldInfo* f = FindField(it.key());
        if (!f) ctx.Fail("unknown field \"" + it.key() + "\" of " + (name.empty() ? "this record" : name));
        f->load(self, it.value(), ctx);
    }
    // Object references are handed to DeferObject and may still be unset here, so a validator
    // can't count on them.
    if (validate) validate(self, ctx);
}

void TypeInfo::SaveFields(const void* self, Json& out) const {
    // Starts from an empty object, so a type without fields is written as {} and not as null.
    out = Json::object();
    for (auto& f : fields) f.save(self, out[f.name]);
}

Json TypeInfo::SaveFields(const void* self) const {
    Json out;
    SaveFields(self, out);
    return out;
}

void TypeInfo::Remap(void* self, const RemapTable& table) const {
    for (auto& f : fields) f.remap(self, table);
}

Registry& Registry::Get() {
    // Built on first use, so a type can be registered from another source's static initialiser,
    // whatever order those run in.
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
    // The hash map has no useful order; sorting makes the list the same on each run.
    std::sort(out.begin(), out.end());
    return out;
}

namespace detail {

[[noreturn]] void TypeMismatch(LoadContext& ctx, const char* expected, const Json& got) {
    std::string shown = got.dump();
    // Keeps the message to 40 bytes: a dump of 41 is cut to 37 plus the three dots.
    if (shown.size() > 40) shown = shown.substr(0, 37) + "...";
    ctx.Fail(std::string("expected ") + expected + ", found " + shown);
}

float ReadFloat(const Json& j, LoadContext& ctx) {
    if (!j.is_number()) TypeMismatch(ctx, "a number", j);
    return j.get<float>();
}

void ReadFloats(const Json& j, LoadContext& ctx, float* out, int n) {
    if (!j.is_array() || j.size() != static_cast<size_t>(n))
        TypeMismatch(ctx, n == 2 ? "[x, y]" : n == 3 ? "[x, y, z]" : "[x, y, z, w]", j);
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        JsonPathScope s(ctx, i);
        out[i] = ReadFloat(j[i], ctx);
    }
}

long long ReadSigned(const Json& j, LoadContext& ctx, long long lo, long long hi) {
    if (!j.is_number_integer()) TypeMismatch(ctx, "a whole number", j);
    // JSON holds unsigned and signed integers apart. An unsigned value is compared as unsigned,
    // because one above the long long range would turn negative if converted first. That branch
    // skips lo, which holds as long as lo is not above zero. For an 8-bit field hi is 127, so 300
    // fails here before any narrowing.
    const bool fits = j.is_number_unsigned() ? j.get<unsigned long long>() <= static_cast<unsigned long long>(hi)
                                             : j.get<long long>() >= lo && j.get<long long>() <= hi;
    if (!fits) ctx.Fail("the number " + j.dump() + " is out of range for this field");
    return j.get<long long>();
}

unsigned long long ReadUnsigned(const Json& j, LoadContext& ctx, unsigned long long hi) {
    if (!j.is_number_integer()) TypeMismatch(ctx, "a whole number", j);
    // The sign is tested before the cast: -1 would otherwise become the largest 64-bit value and
    // pass for a 64-bit field.
    const bool fits = j.is_number_unsigned() ? j.get<unsigned long long>() <= hi
                                             : j.get<long long>() >= 0 && static_cast<unsigned long long>(j.get<long long>()) <= hi;
    if (!fits) ctx.Fail("the number " + j.dump() + " is out of range for this field");
    return j.get<unsigned long long>();
}

bool ReadName(const Json& j, LoadContext& ctx, const char* expected, std::string& out) {
    // Null leaves out untouched; the caller goes by the false result and clears its own field.
    if (j.is_null()) return false;
    if (!j.is_string()) TypeMismatch(ctx, expected, j);
    out = j.get<std::string>();
    return true;
}

void ExpectObject(const Json& j, LoadContext& ctx) {
    if (!j.is_object()) TypeMismatch(ctx, "an object", j);
}

size_t ReadArraySize(const Json& j, LoadContext& ctx) {
    if (!j.is_array()) TypeMismatch(ctx, "an array", j);
    return j.size();
}

// The index isn't checked, so i must be below the size that ReadArraySize returned.
const Json& Element(const Json& array, size_t i) { return array[i]; }

void PutNull(Json& out) { out = nullptr; }
void PutBool(Json& out, bool v) { out = v; }
void PutInt(Json& out, long long v) { out = v; }
void PutUnsigned(Json& out, unsigned long long v) { out = v; }
void PutNumber(Json& out, double v) { out = v; }
void PutText(Json& out, const std::string& v) { out = v; }

void PutFloats(Json& out, const float* v, int n) {
    out = Json::array();
    for (int i = 0; i < n; ++i) out.push_back(v[i]);
}

void PutEmptyArray(Json& out) { out = Json::array(); }

Json& Append(Json& out) {
    out.push_back(nullptr);
    // The reference lasts only until the next Append, which may move the elements, so each one
    // must be written before another is added.
    return out.back();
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
        // Length 7 or 9 leaves whole pairs after the '#', so s[i + 1] below stays inside the text.
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            float ch[4] = {1, 1, 1, 1};
            bool ok = true;
            // k counts channels while i steps over digit pairs: "#ff8000" gives 1, 128/255 and 0,
            // and alpha keeps its preset 1.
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

void FieldCodec<bool>::Load(bool& out, const Json& j, LoadContext& ctx) {
    if (!j.is_boolean()) detail::TypeMismatch(ctx, "true or false", j);
    out = j.get<bool>();
}

void FieldCodec<std::string>::Load(std::string& out, const Json& j, LoadContext& ctx) {
    if (!j.is_string()) detail::TypeMismatch(ctx, "a text", j);
    out = j.get<std::string>();
}

void FieldCodec<Prefab>::Load(Prefab& out, const Json& j, LoadContext& ctx) {
    std::string name;
    // Unlike an object reference, the template is fetched at once, and null content gives an empty
    // Prefab.
    out = detail::ReadName(j, ctx, "a prefab name or null", name) ? Prefab(ctx.Prefab(name)) : Prefab();
}

void FieldCodec<Prefab>::Save(const Prefab& p, Json& out) {
    // A handle whose template has been destroyed tests false too, and is written as null.
    if (p) detail::PutText(out, p->name());
    else detail::PutNull(out);
}

// Text is shown in quotes so that "1" can be told from the number 1. Floats get six decimals, so
// 0.5 reads 0.500000.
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
