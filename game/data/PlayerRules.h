#pragma once
// The player's rules: what a shot does, what weapons and parts cost, what a purchase and a reward
// change. The profile (UserData) holds the state and the tables (DataManager) the designer's
// numbers; this model, one per World, is where the rules between them live. Screens and controllers
// ask it and never compute damage, prices or gold, nor write a profile key, themselves.
//
// Every operation that changes the profile builds one UserData::Change and commits it once: the
// values it sets, the keys it writes and one save of the store, so that a purchase is its price and
// what it bought together, or nothing.
#include "engine/core/World.h"
#include "game/data/ArmoryData.h"
#include "game/data/StageData.h"

namespace hf {

class DataManager;
class UserData;

class PlayerRules : public System {
public:
    explicit PlayerRules(World& world) : world_(world) {}
    // The World's model (made on first use).
    static PlayerRules& Of(World& world) { return world.GetSystem<PlayerRules>(); }

    // ---- shots, with the selected weapon ----
    // A hit of the run: damage drawn between the damage part's bounds, times the critical part's
    // multiplier on a weak spot, truncated towards zero; added to the run's total, whose new high
    // raises and saves the best score. Returns the damage.
    int Shot(bool weakSpot);
    // A hit of the tutorial: the same damage, added to the run's total; the lesson sets no record.
    int LessonShot(bool weakSpot);
    // The damage of the run in progress or last played (0 while the World holds no profile: the
    // score board's measure reads it every frame and makes nothing).
    int RunDamage() const;
    // Bullets a stage gives (the bullet part) and the aim's sway speed (the control part).
    int Bullets() const;
    float SwaySpeed() const;

    // ---- stages ----
    // The current stage's record. A stage number past the table (the developer jump) reads the
    // nearest stage instead, with a log line.
    const StageData& Stage() const;
    int StageCount() const;
    // A stage is set up: a stage higher than the best raises and saves the best stage.
    void StageStarted();
    // The stage's monster fell: its gold is paid into the profile. Returns the gold paid.
    int StageCleared();

    // ---- the armory ----
    enum class Purchase {
        Bought,
        ShortOfGold,
        AlreadyOwned,  // a weapon: bought before
        NotOwned,      // an upgrade of a weapon the player does not own
        AtTop,         // an upgrade of a part at its top level
        NoSuchItem,    // a weapon or part index outside the tables
    };
    bool Owned(int weapon) const;
    // The weapon's price; -1 for an index outside the tables.
    int WeaponPrice(int weapon) const;
    // The price of the part's next level; -1 at the top, or for an index outside the tables.
    int UpgradePrice(int weapon, PartKey part) const;
    // The price of raising the part to `level`, whatever the profile holds; -1 outside the tables.
    int PartPrice(int weapon, PartKey part, int level) const;
    // The first purchase of a profile also asks the platform to keep the stored data (once: the
    // profile remembers it was asked, in the purchase's own save).
    Purchase BuyWeapon(int weapon);
    Purchase Upgrade(int weapon, PartKey part);
    // Leaving the armory on a weapon selects it when it is owned (false otherwise). The selection is
    // written and reaches storage with the store's next save.
    bool Select(int weapon);

    // ---- rewards ----
    enum class RewardKind {
        LobbyVideo,   // the lobby's video button
        ResultVideo,  // the result window's gold for a video
        ShopVideo,    // the shop's item
    };
    // The gold a reward pays, and paying it (returns the gold paid).
    int RewardGold(RewardKind kind) const;
    int Reward(RewardKind kind);

private:
    UserData& User() const;
    DataManager& Data() const;
    int DrawDamage(bool weakSpot) const;

    World& world_;
};

}  // namespace hf
