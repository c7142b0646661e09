// window.localStorage through the page's script. Every call catches what the browser throws (storage
// turned off, a sandboxed frame, a full storage) and hands back its message instead.
#include <emscripten.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "backend/web/LocalStoragePreferences.h"
#include "engine/core/Log.h"

// Each returns a malloc'd UTF-8 text that the caller frees: JSON for the load, an error message or
// null for the others. Text goes in as (pointer, length), so a NUL inside a value survives.
// clang-format off
EM_JS(char*, hf_storage_load, (const char* prefix, int prefixLength), {
    // Names and values as well-formed text: a lone surrogate (which no UTF-8 can carry, and which
    // JSON.stringify writes as an escape the reader refuses) becomes U+FFFD, so one bad item costs
    // that item alone. A name so mended would name another item, so such an item is left out.
    var mend = function(s) {
        if (s.toWellFormed) return s.toWellFormed();
        var out = "";
        for (var i = 0; i < s.length; ++i) {
            var c = s.charCodeAt(i);
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.length) {
                var d = s.charCodeAt(i + 1);
                if (d >= 0xDC00 && d <= 0xDFFF) { out += s[i] + s[i + 1]; ++i; continue; }
            }
            out += c >= 0xD800 && c <= 0xDFFF ? '\uFFFD' : s[i];
        }
        return out;
    };
    var text;
    try {
        var pre = UTF8ToString(prefix, prefixLength);
        var items = {}, skipped = [], mended = [];
        for (var i = 0; i < localStorage.length; ++i) {
            var name = localStorage.key(i);
            if (name === null || !name.startsWith(pre)) continue;
            var wellName = mend(name);
            if (wellName !== name) { skipped.push(wellName); continue; }
            var value = localStorage.getItem(name);
            if (value === null) continue;
            var wellValue = mend(value);
            if (wellValue !== value) mended.push(name);
            items[name] = wellValue;
        }
        text = JSON.stringify({items: items, skipped: skipped, mended: mended});
    } catch (e) {
        text = JSON.stringify({error: mend(String(e && e.message || e))});
    }
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});

EM_JS(char*, hf_storage_write, (const char* name, int nameLength, const char* value, int valueLength, int remove), {
    var decode = function(p, n) { return new TextDecoder().decode(HEAPU8.subarray(p, p + n)); };
    try {
        if (remove) localStorage.removeItem(decode(name, nameLength));
        else localStorage.setItem(decode(name, nameLength), decode(value, valueLength));
        return 0;
    } catch (e) {
        var text = String(e && e.message || e) || "unknown error";
        var size = lengthBytesUTF8(text) + 1;
        var out = _malloc(size);
        stringToUTF8(text, out, size);
        return out;
    }
});

// What the page's script found when it asked for the profile's lock: 1 held, 0 another page holds
// it, -1 no answer (no Web Locks, or the request failed).
EM_JS(int, hf_profile_lock, (), {
    var got = Module.holdfireProfile;
    return got === 'owned' ? 1 : got === 'in-use' ? 0 : -1;
});
// clang-format on

namespace hf {
namespace {

// Takes the text a script call returned; "" for none.
std::string Take(char* text) {
    if (!text) return {};
    std::string s(text);
    std::free(text);
    return s;
}

class BrowserStorage : public ItemStorage {
public:
    std::optional<std::map<std::string, std::string>> Load(const std::string& prefix,
                                                           std::string& error) override {
        nlohmann::json j = nlohmann::json::parse(
            Take(hf_storage_load(prefix.data(), static_cast<int>(prefix.size()))), nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            error = "its items could not be listed";
            return std::nullopt;
        }
        if (auto e = j.find("error"); e != j.end()) {
            error = e->is_string() ? e->get<std::string>() : "unknown error";
            return std::nullopt;
        }
        const nlohmann::json listed = j.value("items", nlohmann::json::object());
        std::map<std::string, std::string> items;
        for (const auto& [name, value] : listed.items())
            if (value.is_string()) items[name] = value.get<std::string>();
        // One line per item that is not well-formed text; the others are read as they are.
        for (const char* list : {"skipped", "mended"}) {
            const nlohmann::json names = j.value(list, nlohmann::json::array());
            for (const nlohmann::json& name : names) {
                if (!name.is_string()) continue;
                log::Write("prefs: the local storage item " + log::Quoted(name.get<std::string>(), 80) +
                           (list[0] == 's' ? " has a name that is not well-formed text (a lone surrogate); it is left out"
                                           : " holds text that is not well-formed (a lone surrogate); it is read with U+FFFD in its place"));
            }
        }
        return items;
    }
    bool Set(const std::string& name, const std::string& value, std::string& error) override {
        error = Take(hf_storage_write(name.data(), static_cast<int>(name.size()), value.data(),
                                      static_cast<int>(value.size()), 0));
        return error.empty();
    }
    bool Remove(const std::string& name, std::string& error) override {
        error = Take(hf_storage_write(name.data(), static_cast<int>(name.size()), nullptr, 0, 1));
        return error.empty();
    }
};

}  // namespace

std::unique_ptr<ItemStorage> BrowserLocalStorage() {
    return std::make_unique<BrowserStorage>();
}

ProfileLock BrowserProfileLock() {
    switch (hf_profile_lock()) {
        case 1: return ProfileLock::Owned;
        case 0: return ProfileLock::InUse;
        default: return ProfileLock::Unguarded;
    }
}

}  // namespace hf
