#pragma once
// The player's key-value preference store. A set is held in memory; Save commits everything at once.
// Reading a key of another type, or an absent key, yields the default. Implementations live behind
// this interface (SQLite on desktop and phones; the browser's local storage on the web).
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace hf {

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
};

// What every store shares: the values that reads see (saved and not yet saved) and the changes since
// the last save, which a store's Save writes out and then forgets.
class BufferedPreferences : public Preferences {
public:
    using Stored = std::variant<int, float, std::string>;

    int GetInt(const std::string& key, int def = 0) const override { return Get(key, def); }
    float GetFloat(const std::string& key, float def = 0) const override { return Get(key, def); }
    std::string GetString(const std::string& key, const std::string& def = "") const override { return Get(key, def); }
    void SetInt(const std::string& key, int value) override { Set(key, value); }
    void SetFloat(const std::string& key, float value) override { Set(key, value); }
    void SetString(const std::string& key, const std::string& value) override { Set(key, value); }
    bool HasKey(const std::string& key) const override { return values_.count(key) > 0; }
    void DeleteKey(const std::string& key) override {
        values_.erase(key);
        if (clearPending_) pending_.erase(key);  // everything goes first anyway
        else pending_[key] = std::nullopt;
    }
    void DeleteAll() override {
        values_.clear();
        pending_.clear();
        clearPending_ = true;
    }
    // Every key and the value reads see (saved or not).
    const std::map<std::string, Stored>& Values() const { return values_; }

protected:
    template <class T>
    T Get(const std::string& key, const T& def) const {
        auto it = values_.find(key);
        auto p = it == values_.end() ? nullptr : std::get_if<T>(&it->second);
        return p ? *p : def;
    }
    void Set(const std::string& key, Stored value) {
        values_[key] = value;
        pending_[key] = std::move(value);
    }

    std::map<std::string, Stored> values_;                  // what reads see: saved + pending
    std::map<std::string, std::optional<Stored>> pending_;  // set (value) or deleted (nullopt)
    bool clearPending_ = false;                             // DeleteAll since the last save
};

// Values held in memory only: for tests and for a World that has no store of its own.
class MemoryPreferences : public BufferedPreferences {
public:
    bool Save() override {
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
