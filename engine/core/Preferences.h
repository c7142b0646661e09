#pragma once
// The player's key-value preference store. A set is held in memory; Save commits everything at once.
// An absent key yields the default. A stored value of another type is taken when it reads exactly as
// the asked type (the text "5000" or the real 5000.0 as an int, the int 4 as a float); one that does
// not yields the default, is logged once with its key and stays stored, untouched, until that key is
// set. Implementations live behind this interface (SQLite on desktop and phones; the browser's local
// storage on the web).
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>

namespace hf {

enum class PrefKind { Int, Float, Text };

// Whether what is set reaches storage.
enum class StoreMode {
    Saves,        // the usual case
    InUse,        // another game owns the data folder: its profile is shown, nothing is written
    CannotWrite,  // the folder or the file cannot be written: the stored profile is shown
    MemoryOnly,   // nothing could be read: defaults, kept in memory for the run
    Retrying,     // the last save failed (a full disk, an I/O error): the changes are kept in memory
                  // and written by the next save that succeeds, which makes the mode Saves again
};

class Preferences {
public:
    virtual ~Preferences() = default;
    virtual int GetInt(const std::string& key, int def = 0) const = 0;
    virtual float GetFloat(const std::string& key, float def = 0) const = 0;
    virtual std::string GetString(const std::string& key, const std::string& def = "") const = 0;
    virtual void SetInt(const std::string& key, int value) = 0;
    virtual void SetFloat(const std::string& key, float value) = 0;
    virtual void SetString(const std::string& key, const std::string& value) = 0;
    virtual bool HasKey(const std::string& key) const = 0;
    virtual void DeleteKey(const std::string& key) = 0;
    virtual void DeleteAll() = 0;
    // Makes every set so far durable; false (with a log line) when it could not.
    virtual bool Save() = 0;
    // True when the key holds a value that a Get of `kind` cannot read (it yields the default): a
    // caller that writes loaded values back must leave such a key alone.
    virtual bool Unreadable(const std::string&, PrefKind) const { return false; }
    virtual StoreMode Mode() const { return StoreMode::Saves; }
    // Where the store lives, for messages (a folder; "" when there is none).
    virtual std::string Location() const { return {}; }
};

// Values as stored, converted only where the conversion is exact.
namespace prefs_read {
std::optional<int> AsInt(const std::variant<int, float, std::string>& v);
std::optional<float> AsFloat(const std::variant<int, float, std::string>& v);
std::optional<std::string> AsText(const std::variant<int, float, std::string>& v);
}  // namespace prefs_read

// What every store shares: the values that reads see (saved and not yet saved) and the changes since
// the last save, which a store's Save writes out and then forgets.
class BufferedPreferences : public Preferences {
public:
    using Stored = std::variant<int, float, std::string>;

    int GetInt(const std::string& key, int def = 0) const override;
    float GetFloat(const std::string& key, float def = 0) const override;
    std::string GetString(const std::string& key, const std::string& def = "") const override;
    void SetInt(const std::string& key, int value) override { Set(key, value); }
    void SetFloat(const std::string& key, float value) override { Set(key, value); }
    void SetString(const std::string& key, const std::string& value) override { Set(key, value); }
    bool HasKey(const std::string& key) const override { return values_.count(key) > 0 || foreign_.count(key) > 0; }
    void DeleteKey(const std::string& key) override {
        values_.erase(key);
        foreign_.erase(key);
        if (clearPending_) pending_.erase(key);  // everything goes first anyway
        else pending_[key] = std::nullopt;
    }
    void DeleteAll() override {
        values_.clear();
        foreign_.clear();
        pending_.clear();
        clearPending_ = true;
    }
    // Every key and the value reads see (saved or not).
    const std::map<std::string, Stored>& Values() const { return values_; }
    // Sets or deletes not yet saved.
    bool Unsaved() const { return clearPending_ || !pending_.empty(); }
    bool Unreadable(const std::string& key, PrefKind kind) const override;

    // Saves held to the end of the frame, for a holder that writes something beside the profile in
    // the same commit (the score client: its journal must end exactly where the store ends). While
    // they are held, a Save() of the game's is only noted (and answered true: it will be done); the
    // holder saves at the frame's end with SaveHeld(), which writes everything pending.
    void HoldSaves(bool on) { holdSaves_ = on; }
    bool SavesHeld() const { return holdSaves_; }
    // A save was asked for since the last one.
    bool SaveAsked() const { return saveAsked_; }
    bool SaveHeld() {
        const bool held = holdSaves_;
        holdSaves_ = false;
        saveAsked_ = false;
        const bool ok = Save();
        holdSaves_ = held;
        return ok;
    }

protected:
    // For a store's Save(), once it knows it can write: true when saves are held, and this one noted.
    bool HeldBack() {
        if (!holdSaves_) return false;
        saveAsked_ = true;
        return true;
    }
    // The value of `key` as `kind`; nullopt when absent or unreadable (logged once per key).
    std::optional<Stored> Read(const std::string& key, PrefKind kind) const;
    void Set(const std::string& key, Stored value) {
        values_[key] = value;
        foreign_.erase(key);
        pending_[key] = std::move(value);
    }

    std::map<std::string, Stored> values_;                  // what reads see: saved + pending
    // Stored values that are none of the three types (an integer wider than 32 bits, a NULL): what
    // they hold, for the log. They stay in storage until their key is set.
    std::map<std::string, std::string> foreign_;
    std::map<std::string, std::optional<Stored>> pending_;  // set (value) or deleted (nullopt)
    bool clearPending_ = false;                             // DeleteAll since the last save

private:
    mutable std::set<std::string> loggedUnread_;
    bool holdSaves_ = false, saveAsked_ = false;
};

// Values held in memory only: for tests and for a World that has no store of its own.
class MemoryPreferences : public BufferedPreferences {
public:
    bool Save() override {
        if (HeldBack()) return true;
        pending_.clear();
        clearPending_ = false;
        ++saves_;
        return true;
    }

    int SaveCount() const { return saves_; }

private:
    int saves_ = 0;
};

}  // namespace hf
