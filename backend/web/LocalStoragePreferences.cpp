#include "backend/web/LocalStoragePreferences.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/core/Log.h"
#include "engine/core/NumberText.h"

namespace hf {

std::string LocalStoragePreferences::Encode(const Stored& value) {
    if (auto i = std::get_if<int>(&value)) return "i:" + std::to_string(*i);
    if (auto f = std::get_if<float>(&value)) return "f:" + FloatText(*f);
    return "s:" + std::get<std::string>(value);
}

std::optional<LocalStoragePreferences::Stored> LocalStoragePreferences::Decode(const std::string& text) {
    if (text.size() < 2 || text[1] != ':') return std::nullopt;
    const std::string body = text.substr(2);
    switch (text[0]) {
        case 'i': {
            int v = 0;
            auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
            if (body.empty() || ec != std::errc() || p != body.data() + body.size()) return std::nullopt;
            return v;
        }
        case 'f': {
            if (body == "nan") return std::numeric_limits<float>::quiet_NaN();
            if (body == "inf") return std::numeric_limits<float>::infinity();
            if (body == "-inf") return -std::numeric_limits<float>::infinity();
            float v = 0;
            if (!ParseFloatText(body, v)) return std::nullopt;
            return v;
        }
        case 's':
            return body;
        default:
            return std::nullopt;
    }
}

std::unique_ptr<LocalStoragePreferences> LocalStoragePreferences::Open(std::unique_ptr<ItemStorage> storage,
                                                                       std::string prefix) {
    std::unique_ptr<LocalStoragePreferences> p(new LocalStoragePreferences());
    p->prefix_ = std::move(prefix);
    std::string error;
    std::optional<std::map<std::string, std::string>> items;
    if (storage)
        items = storage->Load(p->prefix_, error);
    else
        error = "there is none";
    if (!items) {
        log::Write("prefs: the browser's local storage cannot be used (" + error +
                   "); preferences are kept in memory for this run");
        return p;
    }
    for (const auto& [name, text] : *items) {
        if (name.compare(0, p->prefix_.size(), p->prefix_) != 0) continue;
        std::string key = name.substr(p->prefix_.size());
        p->stored_.insert(key);
        if (std::optional<Stored> v = Decode(text)) {
            p->values_[key] = std::move(*v);
        } else {
            // Logged when the key is first read; the item stays until the key is set.
            p->foreign_[key] = "the local storage item " + log::Quoted(name) + " = " + log::Quoted(text, 40) +
                               ", which is not a preference value";
        }
    }
    p->storage_ = std::move(storage);
    return p;
}

bool LocalStoragePreferences::Save() {
    if (!storage_) {
        if (!saveFailureLogged_) log::Write("prefs: not saved: preferences are kept in memory for this run");
        saveFailureLogged_ = true;
        return false;
    }
    std::string error;
    auto fail = [&](const std::string& key) {
        log::Write("prefs: could not save \"" + prefix_ + key + "\" in the browser's local storage (" +
                   error + "); the changes stay pending");
        return false;
    };
    if (clearPending_) {
        for (auto it = stored_.begin(); it != stored_.end();) {
            if (!storage_->Remove(prefix_ + *it, error)) return fail(*it);
            it = stored_.erase(it);
        }
        clearPending_ = false;
    }
    // Each entry leaves the pending list once written, so a failure part-way keeps only the rest.
    for (auto it = pending_.begin(); it != pending_.end();) {
        const std::string& key = it->first;
        if (it->second) {
            if (!storage_->Set(prefix_ + key, Encode(*it->second), error)) return fail(key);
            stored_.insert(key);
        } else if (stored_.count(key)) {
            if (!storage_->Remove(prefix_ + key, error)) return fail(key);
            stored_.erase(key);
        }
        it = pending_.erase(it);
    }
    return true;
}

}  // namespace hf
