#pragma once
// The player's profile: gold, owned weapons and their part levels, the selected weapon, the aim
// sensitivity, the bests, and the state of the present run. Loaded from the preference store when
// it wakes; each persisted value is written back (and saved) when it changes. What changes it by
// the game's rules (shots, purchases, rewards) is PlayerRules; the profile only stores.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Registry.h"
#include "game/data/ArmoryData.h"

namespace hf {

class World;

class UserData : public Component {
public:
    // One weapon's record; record i belongs to ArmoryDB[i].
    struct myArmory {
        int index = 0;
        bool b_buyed = false;
        int damageLv = 0;
        int criticalLv = 0;
        int controlLv = 0;
        int bulletLv = 0;

        explicit myArmory(int weaponIndex = 0) : index(weaponIndex) {}

        // A part's level by PartKey; any other key reads 0 and takes no write.
        class Level {
        public:
            Level(myArmory& a, PartKey k) : a_(a), k_(k) {}
            operator int() const { return static_cast<const myArmory&>(a_)[k_]; }
            Level& operator=(int value);

        private:
            myArmory& a_;
            PartKey k_;
        };
        int operator[](PartKey aKey) const;
        Level operator[](PartKey aKey) { return Level(*this, aKey); }

        // Gold to raise part aKey by one level on `weapon` (this record's row of the tables); -1 for a
        // key other than 0..3 and for a part at the top.
        int Price(PartKey aKey, const ArmoryData& weapon) const;

        static void Describe(Fields<myArmory>& f);
    };

    int stage = 1;
    std::vector<myArmory> myArmoryList;
    int selArm = 0;
    int total_score = 0;

    // The World's cached profile, else the first live one in it, else a new object with one.
    static UserData* I(World& world);

    // One change of the profile, committed in one piece by Commit: every value it names is set,
    // every key it touches written, then the store is saved once (and the lobby told).
    struct Change {
        std::optional<int> gold;
        std::optional<int> best_stage;
        std::optional<int> best_score;
        int boughtWeapon = -1;  // owned from now on ("armBuy" + i)
        struct Level {
            int weapon;
            PartKey part;
            int level;
        };
        std::optional<Level> partLevel;  // "arm" + i + " " + k
        bool keepDataAsked = false;      // the platform was asked to keep the stored data ("keepDataAsked")
    };

    void Awake() override;

    int gold() const { return _gold; }
    void gold(int value);
    int best_stage() const { return _best_stage; }
    void best_stage(int value);
    int best_score() const { return _best_score; }
    void best_score(int value);
    float controlSpeed() const { return _controlSpeed; }
    void controlSpeed(float value);
    // The accessibility option "tap to zoom, tap to fire" (stored under "tapZoom", off by default).
    bool tapZoom() const { return _tapZoom; }
    void tapZoom(bool on);
    // Vibration on shots and kills (stored under "vibration"; until the player sets it, on where the
    // device says so: a touch screen that can vibrate).
    bool vibration() const { return _vibration; }
    void vibration(bool on);
    // Whether the platform was asked to keep the stored data (stored under "keepDataAsked", asked
    // once: at the first purchase).
    bool keepDataAsked() const { return _keepDataAsked; }

    // "True"/"False" as stored under "armBuy" + i, in any letter case; `ok` false for anything else.
    static bool ParseBool(const std::string& text, bool& ok);

    static void Describe(Fields<UserData>& f);

private:
    friend class PlayerRules;
    void Commit(const Change& change);
    // The selected weapon, written without a save: it reaches storage with the store's next save.
    void Select(int weapon);
    static std::string ArmBuyKey(int weapon) { return "armBuy" + std::to_string(weapon); }
    static std::string ArmKey(int weapon, PartKey key) { return "arm" + std::to_string(weapon) + " " + std::to_string(key); }

    int _gold = 1000;
    float _controlSpeed = 5;
    int _best_stage = 0;
    int _best_score = 0;
    bool _tapZoom = false;
    bool _vibration = false;
    bool _keepDataAsked = false;
};

}  // namespace hf
