/*
 * Holds the player's profile in memory and keeps it in step with the preference store. Awake reads
 * the stored keys, replaces numbers the game can't use, and announces gold, the selected weapon
 * and the best stage through ProfileEvents as it goes. Later changes to gold, bests, weapons and
 * parts pass through Commit, which sets memory, writes the keys, saves once and then fires the
 * events. The option setters write and save their own key directly, while Select leaves its save
 * to whichever one comes next.
 */
#include "game/data/UserData.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <sstream>
#include <type_traits>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/platform/Haptics.h"
#include "engine/platform/Leaderboard.h"
#include "game/data/DataManager.h"
#include "game/data/ProfileEvents.h"

namespace hf {

namespace {
// Levels count from 0, so the top is one less than their number.
constexpr int kTopLevel = ArmoryData::kLevels - 1;
constexpr float kMaxControlSpeed = 5;  // the options slider's range is 0..5

template <class T>
struct Loaded {
    T value;
    bool writeBack;  // false: the store holds a value that could not be read, which stays as it is
};

// A stored number outside what the game can use (a NaN sensitivity would turn the camera's angles
// into NaN for good) loads as its default, with a log line, and is written back repaired. A value the
// store could not read as a number at all (it logs that) loads as the default and is not written.
template <class T>
Loaded<T> Stored(const Preferences& prefs, const std::string& key, T def, T lo, T hi) {
    constexpr bool isInt = std::is_same_v<T, int>;
    T v = isInt ? static_cast<T>(prefs.GetInt(key, static_cast<int>(def)))
                : static_cast<T>(prefs.GetFloat(key, static_cast<float>(def)));
    if (prefs.Unreadable(key, isInt ? PrefKind::Int : PrefKind::Float)) return {def, false};
    // An in-range value asks for write-back too, so Awake stores it again at each start. An
    // out-of-range one becomes the default and not the nearest bound: a controlSpeed of 7.5 loads
    // as 3, not 5.
    if (v >= lo && v <= hi) return {v, true};  // false for NaN
    std::ostringstream line;
    line << "UserData: \"" << key << "\" holds " << v << ", outside " << lo << " to " << hi << "; using " << def;
    log::Write(line.str());
    return {def, true};
}
}  // namespace

// ---------------------------------------------------------------- myArmory

int UserData::myArmory::operator[](PartKey aKey) const {
    // These numbers are also the k in the stored "arm" + i + " " + k keys. Swapping two cases
    // would load one part's saved level into another.
    switch (aKey) {
        case 0: return damageLv;
        case 1: return criticalLv;
        case 2: return controlLv;
        case 3: return bulletLv;
        default: return 0;
    }
}

// The non-const operator[] returns this proxy, so a[k] = lv ends here.
UserData::myArmory::Level& UserData::myArmory::Level::operator=(int value) {
    switch (k_) {
        case 0: a_.damageLv = value; break;
        case 1: a_.criticalLv = value; break;
        case 2: a_.controlLv = value; break;
        case 3: a_.bulletLv = value; break;
        default: break;
    }
    return *this;
}

// A part at level 2 asks for the price of level 3. The key is checked first because operator[]
// reads 0 for an unknown key, which would otherwise ask for the price of level 1.
int UserData::myArmory::Price(PartKey aKey, const ArmoryData& w) const {
    // A part at the top has no next level to buy.
    return aKey < 0 || aKey > 3 ? -1 : w.PartPrice(aKey, (*this)[aKey] + 1);
}

void UserData::myArmory::Describe(Fields<myArmory>& f) {
    f.Field("index", &myArmory::index)
        .Field("b_buyed", &myArmory::b_buyed)
        .Field("damageLv", &myArmory::damageLv)
        .Field("criticalLv", &myArmory::criticalLv)
        .Field("controlLv", &myArmory::controlLv)
        .Field("bulletLv", &myArmory::bulletLv);
}

// ---------------------------------------------------------------- UserData

UserData* UserData::I(World& world) {
    return world.Singleton<UserData>([](World& w) -> UserData* {
        GameObject& go = w.CreateObject("UserData");
        return &go.AddComponent<UserData>();
    });
}

bool UserData::ParseBool(const std::string& text, bool& ok) {
    // Surrounding white space is allowed, as when the value was first written by hand.
    size_t b = text.find_first_not_of(" \t\r\n");
    size_t e = text.find_last_not_of(" \t\r\n");
    // Text that is empty or all white space has no first character to find, and substr would throw
    // on npos. It becomes an empty string, which leaves ok false.
    std::string t = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
    // tolower is undefined for negative values, which a plain char may hold, hence the unsigned
    // char.
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    ok = t == "true" || t == "false";
    return t == "true";
}

void UserData::Awake() {
    World& w = world();
    Preferences& prefs = w.prefs();
    DataManager* data = DataManager::I(w);
    const int weapons = static_cast<int>(data->ArmoryDB.size());

    // 1
    if (auto g = Stored(prefs, "text_gold", 1000, 0, std::numeric_limits<int>::max()); g.writeBack) {
        // The setter commits, so it writes, saves and announces. The other branch must leave the
        // unreadable key alone, so it sets the field and fires the event itself.
        gold(g.value);
    } else {
        _gold = g.value;
        ProfileEvents::Of(w).goldChanged.Invoke(_gold);
    }

    // 2
    myArmoryList.clear();
    for (int i = 0; i < weapons; ++i) myArmoryList.emplace_back(i);

    // 3
    for (int i = 0; i < weapons; ++i) {
        myArmory& a = myArmoryList[static_cast<size_t>(i)];
        std::string stored = prefs.GetString(ArmBuyKey(i), "False");
        bool ok = true;
        a.b_buyed = ParseBool(stored, ok);
        if (!ok) log::Write("UserData: \"" + ArmBuyKey(i) + "\" holds \"" + stored + "\", not True or False; the weapon loads as not owned");
        for (PartKey k = 0; k < 4; ++k) {
            int lv = prefs.GetInt(ArmKey(i, k), 0);
            // The tables hold levels 0..4 only; a level outside them would read past every array.
            if (lv < 0 || lv > kTopLevel) {
                // Clamped, not reset: 9 becomes 4 and -2 becomes 0. The store keeps the old
                // number, so the log line returns at each start until an upgrade writes this key.
                int kept = std::clamp(lv, 0, kTopLevel);
                log::Write("UserData: \"" + ArmKey(i, k) + "\" holds level " + std::to_string(lv) + ", outside 0 to " +
                           std::to_string(kTopLevel) + "; using " + std::to_string(kept));
                lv = kept;
            }
            a[k] = lv;
        }
    }

    // 4
    if (!myArmoryList.empty()) myArmoryList[0].b_buyed = true;

    // 5
    selArm = prefs.GetInt("selArm", 0);
    if (selArm < 0 || selArm >= weapons) {
        // A weapon taken out of the tables since the last run.
        log::Write("UserData: \"selArm\" holds " + std::to_string(selArm) + ", not a weapon of the tables; using 0");
        // Step 4 has just made weapon 0 owned, so the fallback is a weapon the player has. The key
        // itself is not rewritten here.
        selArm = 0;
    }

    // 6: the lobby builds the selected weapon's gun
    ProfileEvents::Of(w).armoryLoaded.Invoke(selArm);

    // 7
    if (auto b = Stored(prefs, "best_stage", 0, 0, std::numeric_limits<int>::max()); b.writeBack) {
        best_stage(b.value);
    } else {
        _best_stage = b.value;
        ProfileEvents::Of(w).bestStageChanged.Invoke(_best_stage);
    }
    if (auto b = Stored(prefs, "best_score", 0, 0, std::numeric_limits<int>::max()); b.writeBack) best_score(b.value);
    else _best_score = b.value;
    if (auto c = Stored(prefs, "controlSpeed", 3.0f, 0.0f, kMaxControlSpeed); c.writeBack) controlSpeed(c.value);
    else _controlSpeed = c.value;
    // Only a stored 1 means on; any other number reads as off.
    _tapZoom = prefs.GetInt("tapZoom", 0) == 1;
    _keepDataAsked = prefs.GetInt("keepDataAsked", 0) == 1;
    // The device's answer is not stored, so it is asked again at each start until the player sets
    // the option.
    _vibration = prefs.GetInt("vibration", Platform(w).Get<Haptics>().OnByDefault() ? 1 : 0) == 1;

    // 8
    Leaderboard& board = Platform(w).Get<Leaderboard>();
    board.Configure(Leaderboard::ClientConfig{});
    board.SetDebugLog(false);
    board.Activate();
}

// Memory and keys are complete before the events fire, so a listener told of the new gold already
// finds the bought weapon owned.
void UserData::Commit(const Change& c) {
    Preferences& prefs = world().prefs();
    if (c.gold) {
        _gold = *c.gold;
        prefs.SetInt("text_gold", _gold);
    }
    if (c.best_stage) {
        _best_stage = *c.best_stage;
        prefs.SetInt("best_stage", _best_stage);
    }
    if (c.best_score) {
        _best_score = *c.best_score;
        prefs.SetInt("best_score", _best_score);
    }
    // An index outside the list, such as the default -1, skips only this part; a gold value in the
    // same change is still written. Callers check the index before they charge for it.
    if (c.boughtWeapon >= 0 && c.boughtWeapon < static_cast<int>(myArmoryList.size())) {
        myArmoryList[static_cast<size_t>(c.boughtWeapon)].b_buyed = true;
        prefs.SetString(ArmBuyKey(c.boughtWeapon), "True");
    }
    // The part must be 0 to 3 and the level 0 to kTopLevel, since neither is checked here.
    if (const auto& p = c.partLevel; p && p->weapon >= 0 && p->weapon < static_cast<int>(myArmoryList.size())) {
        myArmoryList[static_cast<size_t>(p->weapon)][p->part] = p->level;
        prefs.SetInt(ArmKey(p->weapon, p->part), p->level);
    }
    if (c.keepDataAsked) {
        _keepDataAsked = true;
        prefs.SetInt("keepDataAsked", 1);
    }
    // Saves the whole store, so a selection left pending by Select goes with it.
    prefs.Save();
    ProfileEvents& events = ProfileEvents::Of(world());
    if (c.gold) events.goldChanged.Invoke(_gold);
    if (c.best_stage) events.bestStageChanged.Invoke(_best_stage);
}

void UserData::Select(int weapon) {
    selArm = weapon;
    world().prefs().SetInt("selArm", weapon);
}

void UserData::gold(int value) { Commit({.gold = value}); }

// Takes any value, even a lower one; whether it is a new best is for the caller to decide.
void UserData::best_stage(int value) { Commit({.best_stage = value}); }

void UserData::best_score(int value) { Commit({.best_score = value}); }

// The value is not clamped. One outside 0 to kMaxControlSpeed would hold for this run and load as
// the default at the next start.
void UserData::controlSpeed(float value) {
    _controlSpeed = value;
    world().prefs().SetFloat("controlSpeed", value);
    world().prefs().Save();
}

void UserData::tapZoom(bool on) {
    _tapZoom = on;
    world().prefs().SetInt("tapZoom", on ? 1 : 0);
    world().prefs().Save();
}

void UserData::vibration(bool on) {
    _vibration = on;
    world().prefs().SetInt("vibration", on ? 1 : 0);
    world().prefs().Save();
}

// The weapon records and the tapZoom, vibration and keepDataAsked flags are not registered here.
void UserData::Describe(Fields<UserData>& f) {
    f.Field("_gold", &UserData::_gold)
        .Field("stage", &UserData::stage)
        .Field("selArm", &UserData::selArm)
        .Field("_controlSpeed", &UserData::_controlSpeed)
        .Field("_best_stage", &UserData::_best_stage)
        .Field("_best_score", &UserData::_best_score)
        .Field("total_score", &UserData::total_score);
}

}  // namespace hf
