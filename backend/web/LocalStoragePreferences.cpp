/*
 * Loads a profile from a name-keyed text store, keeps later changes in memory and writes them back
 * as one unit. Opening fills the in-memory values first, then looks for a leftover journal and
 * replays it through the same setters and the same save the game uses. Saving goes journal, items,
 * companion items, journal removal, and pending changes are cleared only after the item writes
 * succeed. The set of keys known to have an item is shared by loading and writing, and decides
 * what a clear or a delete has to remove.
 */
#include "backend/web/LocalStoragePreferences.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/core/Log.h"
#include "engine/core/NumberText.h"

namespace hf {

// The tag is always the first two characters and the rest is taken verbatim, so a string may
// itself contain colons or look like a number: the text "i:42" is stored as "s:i:42" and comes
// back as text.
std::string LocalStoragePreferences::Encode(const Stored& value) {
    if (auto i = std::get_if<int>(&value)) return "i:" + std::to_string(*i);
    if (auto f = std::get_if<float>(&value)) return "f:" + FloatText(*f);
    return "s:" + std::get<std::string>(value);
}

std::optional<LocalStoragePreferences::Stored> LocalStoragePreferences::Decode(const std::string& text) {
    // Two characters are enough: "s:" is a valid empty string, while "i:" gets past this test and
    // is refused as a number below.
    if (text.size() < 2 || text[1] != ':') return std::nullopt;
    const std::string body = text.substr(2);
    switch (text[0]) {
        case 'i': {
            int v = 0;
            auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
            // The whole body must be consumed, so "42x" is refused because parsing stops at the x,
            // and a number too large for int is refused through ec rather than clamped.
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

// Turns "holdfire/prefs/" into "holdfire/prefs-journal". Dropping the slash keeps the journal
// outside the prefix, so listing the profile's items does not return it as a key.
std::string LocalStoragePreferences::JournalName(const std::string& prefix) {
    std::string base = prefix;
    if (!base.empty() && base.back() == '/') base.pop_back();
    return base + "-journal";
}

namespace {
// The journal's text: "C" when everything is deleted first, then per change "S<n>:<key><m>:<item>"
// or "D<n>:<key>", and per item beside the profile "X<n>:<name><m>:<text>", lengths in bytes, so
// that keys and values may hold any byte.
std::string EncodeJournal(bool clear, const std::map<std::string, std::optional<BufferedPreferences::Stored>>& pending,
                          const LocalStoragePreferences::Items& beside) {
    // Setting gold to 42 gives "S4:gold4:i:42", and deleting it gives "D4:gold". A clear puts "C"
    // in front, because it has to be applied before the changes that follow it.
    std::string out = clear ? "C" : "";
    for (const auto& [key, value] : pending) {
        out += (value ? "S" : "D") + std::to_string(key.size()) + ":" + key;
        if (value) {
            std::string item = LocalStoragePreferences::Encode(*value);
            out += std::to_string(item.size()) + ":" + item;
        }
    }
    for (const auto& [name, text] : beside) out += "X" + std::to_string(name.size()) + ":" + name + std::to_string(text.size()) + ":" + text;
    return out;
}

// Returns false at the first malformed entry, by which time the outputs may already hold earlier
// entries, so a caller must discard them on failure. Empty text decodes as no changes.
bool DecodeJournal(const std::string& text, bool& clear, std::map<std::string, std::optional<BufferedPreferences::Stored>>& pending,
                   LocalStoragePreferences::Items& beside) {
    size_t at = 0;
    // Reads one "<length>:<bytes>" field and moves `at` past it. In "S4:gold4:i:42", starting at
    // 1, the colon is at 2, the key is bytes 3 to 6 and `at` becomes 7, where the item's length
    // starts.
    auto field = [&](std::string& out) {
        size_t colon = text.find(':', at);
        if (colon == std::string::npos || colon == at) return false;
        size_t n = 0;
        auto [p, ec] = std::from_chars(text.data() + at, text.data() + colon, n);
        // Comparing n with the bytes left after the colon catches a truncated journal, and avoids
        // the overflow that adding a huge n to the position could cause.
        if (ec != std::errc() || p != text.data() + colon || n > text.size() - colon - 1) return false;
        out = text.substr(colon + 1, n);
        at = colon + 1 + n;
        return true;
    };
    clear = false;
    if (at < text.size() && text[at] == 'C') {
        clear = true;
        ++at;
    }
    while (at < text.size()) {
        char kind = text[at++];
        std::string key, item;
        if ((kind != 'S' && kind != 'D' && kind != 'X') || !field(key)) return false;
        if (kind == 'X') {
            if (!field(item)) return false;
            beside[key] = std::move(item);
            continue;
        }
        if (kind == 'D') {
            // An empty optional records a deletion, which differs from the key being absent from
            // the map (no change).
            pending[key] = std::nullopt;
            continue;
        }
        if (!field(item)) return false;
        std::optional<BufferedPreferences::Stored> v = LocalStoragePreferences::Decode(item);
        if (!v) return false;
        pending[key] = std::move(*v);
    }
    return true;
}
}  // namespace

std::unique_ptr<LocalStoragePreferences> LocalStoragePreferences::Open(std::unique_ptr<ItemStorage> storage,
                                                                       std::string prefix, Access access) {
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<LocalStoragePreferences> p(new LocalStoragePreferences());
    p->prefix_ = std::move(prefix);
    p->readOnly_ = access == Access::ReadOnly;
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
        // Recorded before decoding, so an unreadable item also counts as stored and a later clear
        // or delete removes it.
        p->stored_.insert(key);
        if (std::optional<Stored> v = Decode(text)) {
            p->values_[key] = std::move(*v);
        } else {
            // Logged when the key is first read; the item stays until the key is set.
            p->foreign_[key] = "the local storage item " + log::Quoted(name) + " = " + log::Quoted(text, 40) +
                               ", which is not a preference value";
        }
    }
    // Set only after a successful load: a null storage_ is what marks the memory-only state for
    // Save and Mode.
    p->storage_ = std::move(storage);
    // A save that did not finish: its journal holds all of it, applied now as if it had.
    const std::string journal = JournalName(p->prefix_);
    // Load matches by prefix and may return longer names too, hence the exact lookup that follows.
    std::optional<std::map<std::string, std::string>> left = p->storage_->Load(journal, error);
    if (left && left->count(journal)) {
        bool clear = false;
        std::map<std::string, std::optional<Stored>> changes;
        Items beside;
        if (!DecodeJournal(left->at(journal), clear, changes, beside)) {
            if (p->readOnly_) return p;  // the owning page drops it
            log::Write("prefs: the journal item " + log::Quoted(journal) + " cannot be read; the save it held is dropped");
        } else if (p->readOnly_) {
            // The owner's save that has not reached the items yet is the profile as it stands; it is
            // shown, and the owner finishes it.
            if (clear) p->DeleteAll();
            // These changes stay in memory, since Save refuses to write for a read-only page.
            for (auto& [key, value] : changes) {
                if (value) p->Set(key, *value);
                else p->DeleteKey(key);
            }
            return p;
        } else {
            log::Write("prefs: finishing a save that the page left part-way (" + std::to_string(changes.size()) + " changes)");
            // The clear must come before the changes, or it would wipe the values just replayed.
            if (clear) p->DeleteAll();
            for (auto& [key, value] : changes) {
                if (value) p->Set(key, *value);
                else p->DeleteKey(key);
            }
            // No companion can be set yet, so this save covers only the profile's own changes; the
            // loop below writes the items beside it.
            if (!p->Save()) return p;  // kept pending, with the journal, for the next save
            for (const auto& [name, text] : beside) {
                std::string setError;
                if (!p->storage_->Set(name, text, setError)) return p;  // the journal stays for the next open
            }
        }
        std::string removeError;
        p->storage_->Remove(journal, removeError);
    }
    return p;
}

// The order matters: a read-only page whose storage could not be read reports MemoryOnly, not
// InUse.
StoreMode LocalStoragePreferences::Mode() const {
    if (!storage_) return StoreMode::MemoryOnly;
    if (readOnly_) return StoreMode::InUse;
    return failing_ ? StoreMode::Retrying : StoreMode::Saves;
}

bool LocalStoragePreferences::Save() {
    if (!storage_ || readOnly_) {
        if (!saveFailureLogged_)
            log::Write(readOnly_ ? "prefs: not saved: another page of the game owns the profile; the changes are kept in memory for this visit"
                                 : "prefs: not saved: preferences are kept in memory for this run");
        saveFailureLogged_ = true;
        return false;
    }
    if (HeldBack()) return true;
    // Asked before the emptiness test because companion items alone are reason enough to save.
    const Items beside = companion_ ? companion_() : Items();
    if (pending_.empty() && !clearPending_ && beside.empty()) return true;
    std::string error, key;
    auto fail = [&](const std::string& name) {
        log::Write("prefs: could not save \"" + name + "\" in the browser's local storage (" + error +
                   "); the changes stay pending");
        failing_ = true;
        return false;
    };
    // One change is one item: whole or not at all by itself. More go through the journal.
    const bool journaled = clearPending_ || pending_.size() > 1 || !beside.empty();
    const std::string journal = JournalName(prefix_);
    // The journal must be complete before any item changes. If three changes are pending and the
    // second item fails, the journal still holds all three; if the journal itself cannot be
    // written, no item has been touched.
    if (journaled && !storage_->Set(journal, EncodeJournal(clearPending_, pending_, beside), error)) return fail(journal);
    if (!WriteItems(error, key)) return fail(prefix_ + key);
    for (const auto& [name, text] : beside)
        if (!storage_->Set(name, text, error)) return fail(name);
    if (failing_) log::Write("prefs: saved in the browser's local storage again; the changes that were pending are stored");
    failing_ = false;
    pending_.clear();
    clearPending_ = false;
    // A journal left behind only repeats what the items now hold; the next open removes it.
    if (journaled && !storage_->Remove(journal, error)) log::Write("prefs: could not remove " + log::Quoted(journal) + " (" + error + ")");
    return true;
}

// Keeps stored_ in step with each successful write, so it stays accurate after a failure. A retry
// starts from the top and may remove and rewrite items from the previous attempt, which works
// because pending_ is untouched.
bool LocalStoragePreferences::WriteItems(std::string& error, std::string& failedKey) {
    if (clearPending_) {
        for (auto it = stored_.begin(); it != stored_.end();) {
            if (!storage_->Remove(prefix_ + *it, error)) {
                failedKey = *it;
                return false;
            }
            // Erasing as it goes lets a retry skip what is gone: with a, b and c stored and b
            // failing, the next attempt starts at b.
            it = stored_.erase(it);
        }
    }
    // Everything stays pending until all of it is written: the journal holds the whole change.
    for (const auto& [key, value] : pending_) {
        bool ok = true;
        if (value) {
            ok = storage_->Set(prefix_ + key, Encode(*value), error);
            if (ok) stored_.insert(key);
        } else if (stored_.count(key)) {
            ok = storage_->Remove(prefix_ + key, error);
            if (ok) stored_.erase(key);
        }
        if (!ok) {
            failedKey = key;
            return false;
        }
    }
    return true;
}

}  // namespace hf
