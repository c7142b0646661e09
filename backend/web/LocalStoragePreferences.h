#pragma once
// The player's preference store in the browser: one local-storage item per key, named
// "<prefix><key>" (prefix "holdfire/prefs/"), holding the type and the value as text:
//   "i:42"   "f:0.75" (also "f:nan", "f:inf", "f:-inf")   "s:any text"
//
// As on the desktop, sets and deletes are held in memory and Save() writes them at once, all of
// them or none: a save of more than one change first writes the whole change as one journal item
// ("<prefix minus its slash>-journal"), then the items, then removes the journal. A page closed (or
// a storage that fills up) part-way leaves the journal, which the next Open applies, so a purchase
// is never the weapon without the gold. A save of one change is one item write, whole by itself.
//
// Opening never fails. An item that cannot be read (unknown type, a number that is not one) is one
// log line and the default for its key; it is left in the storage until that key is set again. A
// storage that cannot be used at all (turned off, a sandboxed frame) is one log line: values are kept
// in memory for this run, Save() returns false and nothing stored is touched.
//
// A save that fails (a full storage) keeps its changes pending and makes Mode() Retrying, so the
// notice shows, until a save succeeds.
//
// One page owns the profile at a time (see BrowserProfileLock). A page opened while another owns it
// reads the stored profile (a journal left behind included) and writes nothing: Mode() is InUse,
// Save() returns false and every change stays in memory for the visit.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "engine/core/Preferences.h"

namespace hf {

// Named text items: the browser's window.localStorage, or a stand-in in tests.
class ItemStorage {
public:
    virtual ~ItemStorage() = default;
    // Every item whose name starts with `prefix`; nullopt with `error` when the storage cannot be read.
    virtual std::optional<std::map<std::string, std::string>> Load(const std::string& prefix,
                                                                   std::string& error) = 0;
    // False with `error` (a full storage, say).
    virtual bool Set(const std::string& name, const std::string& value, std::string& error) = 0;
    virtual bool Remove(const std::string& name, std::string& error) = 0;
};

// window.localStorage (the web build only). Text passes as UTF-8: bytes that are not UTF-8 come
// back as U+FFFD.
std::unique_ptr<ItemStorage> BrowserLocalStorage();

// Whether this page owns the player's profile. The page's script takes the profile's Web Lock before
// the program starts and holds it until the page goes (backend/web/page/index.html); the web build
// only.
enum class ProfileLock {
    Owned,       // this page holds the lock: it saves
    InUse,       // another page of the game holds it: this one reads and saves nothing
    Unguarded,   // the browser has no Web Locks (or refused the request): every page saves, as before
};
ProfileLock BrowserProfileLock();

class LocalStoragePreferences : public BufferedPreferences {
public:
    static constexpr const char* kPrefix = "holdfire/prefs/";

    enum class Access { Writes, ReadOnly };

    // Reads every item under `prefix`. Never null. ReadOnly: another page owns the profile.
    static std::unique_ptr<LocalStoragePreferences> Open(std::unique_ptr<ItemStorage> storage,
                                                         std::string prefix = kPrefix,
                                                         Access access = Access::Writes);

    bool Save() override;
    StoreMode Mode() const override;

    // Items kept beside the profile that must change only with it (the score client's journal so
    // far), by their whole names: `items` gives them at each save, which then always goes through the
    // journal item, so that they are written all or none with the profile's changes (a save the page
    // left part-way writes them too when the next open finishes it). Empty to remove it.
    using Items = std::map<std::string, std::string>;
    void SetCompanion(std::function<Items()> items) { companion_ = std::move(items); }

    // False when the storage could not be read and values live in memory only.
    bool IsPersistent() const { return storage_ != nullptr; }

    // The item text of a value, and back (nullopt for text that is not one).
    static std::string Encode(const Stored& value);
    static std::optional<Stored> Decode(const std::string& text);
    // The journal item's name for a prefix.
    static std::string JournalName(const std::string& prefix);

private:
    LocalStoragePreferences() = default;
    // Writes the pending changes item by item (and the clear first); false with `error` and the key.
    bool WriteItems(std::string& error, std::string& failedKey);

    std::unique_ptr<ItemStorage> storage_;
    std::function<Items()> companion_;
    std::string prefix_;
    std::set<std::string> stored_;                          // keys that have an item, readable or not
    bool readOnly_ = false;
    bool saveFailureLogged_ = false;
    bool failing_ = false;  // the last save failed (a full storage): Mode() is Retrying until one succeeds
};

}  // namespace hf
