// The lobby's shared gun and monster: assembly from the player's part levels, part replacement,
// and the monster draw against the run's already-shown list.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "game/data/DataManager.h"
#include "game/data/UserData.h"
#include "game/ui/MainUI.h"

namespace hf {
namespace {

// The order matters: index k here goes with g_part(k) of the weapon table and with GunPart(k) of
// the lobby, so 1 is the critical part in all three.
const char* const kParts[] = {"Damage", "Critical", "Control", "Bullet"};

// A template with one child, so that a copy can be told from an empty object.
GameObject& Templ(World& w, const std::string& name) {
    GameObject& t = w.CreateTemplate(name);
    w.CreateTemplate(name + "_Mesh", &t.transform());
    return t;
}

// Absolute distance, fit for the small values used here. Euler angles are compared number by
// number, so 0 and 360 degrees would count as different.
bool Near(const Vec3& a, const Vec3& b) { return glm::length(a - b) < 1e-4f; }

// A small lobby built by hand: two weapons with five levels of each part, three monster models and
// one stage. Each test starts from a world that has already taken one step, with weapon 0
// assembled in the holder, and then changes the tables or the profile before calling the lobby's
// methods directly.
class Lobby : public ::testing::Test {
protected:
    // The order counts: the tables and the lobby's references must stand before the profile is
    // added, because loading the profile builds a gun from them.
    void SetUp() override {
        log::SetEcho(false);
        auto& dmGo = w.CreateObject("Tables");
        dm = &dmGo.AddComponent<DataManager>();
        for (int n = 0; n < 2; ++n) {
            ArmoryData a;
            a.Name = "W" + std::to_string(n);
            a.g_Main = Prefab(&Templ(w, a.Name + "_Main"));
            for (int k = 0; k < 4; ++k) {
                std::vector<Prefab>& list = *a.g_part(k);
                // Emptied first so that a template's index in the list equals its part level.
                list.clear();
                for (int lv = 0; lv < 5; ++lv)
                    list.emplace_back(&Templ(w, a.Name + "_" + kParts[k] + "_" + std::to_string(lv)));
            }
            dm->ArmoryDB.push_back(a);
        }
        // The models must exist before SetStageMonsters, which reads this array.
        for (int i = 0; i < 3; ++i) monsters[i] = &Templ(w, "Mon" + std::to_string(i));
        SetStageMonsters({0, 1, 2});

        // A rotated, scaled holder with the body placeholder off its origin.
        holder = &w.CreateObject("GunHolder");
        // Turned by 90 degrees and scaled by 2, so local and world values differ: the body's local
        // x of 0.5 puts it 1 unit away from the holder. A gun placed by the wrong kind of
        // coordinates would show.
        holder->transform().SetPosition({0, 1, 0});
        holder->transform().SetEulerAngles({0, 90, 0});
        holder->transform().SetLocalScale({2, 2, 2});
        GameObject& body = w.CreateObject("Placeholder", &holder->transform());
        body.transform().SetLocalPosition({0.5f, 0, 0});
        body.transform().SetLocalEulerAngles({0, 0, 10});
        body.transform().SetLocalScale({1.5f, 1.5f, 1.5f});

        stand = &w.CreateObject("TargetStand");
        stand->transform().SetPosition({1, 2, 3});
        stand->transform().SetEulerAngles({0, 45, 0});
        stand->transform().SetLocalScale({3, 3, 3});

        auto& lobbyGo = w.CreateObject("MainUI");
        ui = &lobbyGo.AddComponent<MainUI>();
        // The placeholder takes the role of the current gun, so the first assembly has a body to
        // replace and a place to take over.
        ui->Gun_Main.Reset(&body);
        ui->TargetObj.Reset(stand);

        auto& profileGo = w.CreateObject("UserData");
        ud = &profileGo.AddComponent<UserData>();  // builds the gun of weapon 0
        w.Step(1.f / 60);
    }

    // Replaces the whole stage table with a single stage holding the given models in order. A
    // negative number adds an entry without a model, and an empty list gives a stage without
    // monsters.
    void SetStageMonsters(std::initializer_list<int> which) {
        dm->StageDB.clear();
        StageData s;
        s.HP = 10;
        for (int i : which) {
            MonsterData m;
            m.Name = "M" + std::to_string(i);
            m.g_Main = Prefab(i >= 0 ? monsters[i] : nullptr);
            s.Monster.push_back(m);
        }
        dm->StageDB.push_back(s);
    }

    // Gives an empty reference a printable name, so a missing part fails a comparison with a
    // readable message instead of a null access.
    std::string Name(const Ref<GameObject>& r) { return r ? r->name() : std::string("<none>"); }

    // The monster index MakeMonster draws under `seed`.
    int DrawWithSeed(uint64_t seed) {
        // Seeding right before the draw makes the result depend only on the seed and on SelMon,
        // which lets a test replay the same numbers with a Random of its own.
        w.random().Seed(seed);
        ui->MakeMonster();
        return ui->monsterIndex;
    }

    World w;
    DataManager* dm = nullptr;
    MainUI* ui = nullptr;
    UserData* ud = nullptr;
    GameObject* holder = nullptr;
    GameObject* stand = nullptr;
    GameObject* monsters[3] = {};
};

TEST_F(Lobby, ProfileLoadAssemblesLevelZeroGunWhereTheBodyStood) {
    EXPECT_EQ(Name(ui->Gun_Main), "W0_Main");
    EXPECT_EQ(Name(ui->Gun_Damage), "W0_Damage_0");
    EXPECT_EQ(Name(ui->Gun_Critical), "W0_Critical_0");
    EXPECT_EQ(Name(ui->Gun_Control), "W0_Control_0");
    EXPECT_EQ(Name(ui->Gun_Bullet), "W0_Bullet_0");
    EXPECT_EQ(w.Find("GunHolder/Placeholder"), nullptr);
    // The body and its four parts; the placeholder is no longer among them.
    EXPECT_EQ(holder->transform().ChildCount(), 5);

    Transform& body = ui->Gun_Main->transform();
    EXPECT_EQ(body.Parent(), &holder->transform());
    EXPECT_TRUE(Near(body.LocalPosition(), {0.5f, 0, 0}));
    EXPECT_TRUE(Near(body.LocalScale(), {1.5f, 1.5f, 1.5f}));
    EXPECT_TRUE(Near(body.LocalEulerAngles(), {0, 0, 10}));
    for (int k = 0; k < 4; ++k) {
        Transform& part = ui->GunPart(k)->transform();
        SCOPED_TRACE(kParts[k]);
        EXPECT_EQ(part.Parent(), &holder->transform());
        // Position is compared in world space, scale and angles locally; both work because the
        // part and the body share the holder as parent.
        EXPECT_TRUE(Near(part.Position(), body.Position()));
        EXPECT_TRUE(Near(part.LocalScale(), body.LocalScale()));
        EXPECT_TRUE(Near(part.LocalEulerAngles(), body.LocalEulerAngles()));
        EXPECT_EQ(part.ChildCount(), 1);  // a real copy, children included
    }
}

TEST_F(Lobby, MakeGunUsesEachPartsOwnLevelAndReplacesTheOldGun) {
    UserData::myArmory& a = ud->myArmoryList[1];
    // Four different levels, none of them 0, so a part built from another part's level or from the
    // default gets a wrong name.
    a.damageLv = 4;
    a.criticalLv = 1;
    a.controlLv = 3;
    a.bulletLv = 2;
    ui->MakeGun(1);
    EXPECT_EQ(Name(ui->Gun_Main), "W1_Main");
    EXPECT_EQ(Name(ui->Gun_Damage), "W1_Damage_4");
    EXPECT_EQ(Name(ui->Gun_Critical), "W1_Critical_1");
    EXPECT_EQ(Name(ui->Gun_Control), "W1_Control_3");
    EXPECT_EQ(Name(ui->Gun_Bullet), "W1_Bullet_2");
    // Children are counted after a step, once the replaced objects have left the holder.
    w.Step(1.f / 60);
    EXPECT_EQ(holder->transform().ChildCount(), 5) << "the old body and parts are gone";
    // Two builds with no step between them: the second must replace a gun made in the same frame,
    // and still leave five children.
    ui->MakeGun(0);
    ui->MakeGun(0);
    w.Step(1.f / 60);
    EXPECT_EQ(holder->transform().ChildCount(), 5);
    EXPECT_EQ(Name(ui->Gun_Main), "W0_Main");
}

TEST_F(Lobby, AbsentPartTemplateLeavesThatPartMissing) {
    dm->ArmoryDB[1].g_CriticalSub[0] = Prefab();
    ui->MakeGun(1);
    EXPECT_FALSE(ui->Gun_Critical);
    EXPECT_EQ(ui->GunPart(1), nullptr);
    EXPECT_EQ(Name(ui->Gun_Damage), "W1_Damage_0");
    EXPECT_EQ(Name(ui->Gun_Control), "W1_Control_0");
    EXPECT_EQ(Name(ui->Gun_Bullet), "W1_Bullet_0");
    w.Step(1.f / 60);
    // The body and three parts.
    EXPECT_EQ(holder->transform().ChildCount(), 4) << "the previous weapon's critical part is not left behind";
    // Building it again (the armory stepping back) brings the part back.
    ui->MakeGun(0);
    EXPECT_EQ(Name(ui->Gun_Critical), "W0_Critical_0");
}

TEST_F(Lobby, PartChangeToNoneEmptiesTheFieldAndChangeBackRestoresIt) {
    // PartChange works on the field handed to it. After this call the field is empty, so the next
    // change cannot take its place from an old bullet part.
    ui->PartChange(ui->Gun_Bullet, Prefab());
    EXPECT_FALSE(ui->Gun_Bullet);
    ui->PartChange(ui->Gun_Bullet, dm->ArmoryDB[0].g_BulletSub[3]);
    EXPECT_EQ(Name(ui->Gun_Bullet), "W0_Bullet_3");
    w.Step(1.f / 60);
    EXPECT_EQ(holder->transform().ChildCount(), 5);
}

TEST_F(Lobby, MakeGunForAWeaponOutsideTheTablesChangesNothing) {
    LogCapture cap;
    GameObject* before = ui->Gun_Main.Get();
    // The table holds weapons 0 and 1, so 2 is the first index past its end.
    for (int sel : {-1, 2, 99}) {
        ui->MakeGun(sel);
        EXPECT_EQ(ui->Gun_Main.Get(), before) << sel;
    }
    EXPECT_TRUE(cap.Contains("MakeGun: weapon 99 is not in the weapon table"));
}

TEST_F(Lobby, MakeGunWithLevelsBeyondTheTemplatesShowsNoPart) {
    // Fewer templates than levels: a short list in a hand-made table.
    dm->ArmoryDB[1].g_BulletSub.resize(2);
    ud->myArmoryList[1].bulletLv = 3;
    LogCapture cap;
    ui->MakeGun(1);
    EXPECT_FALSE(ui->Gun_Bullet);
    EXPECT_TRUE(cap.Contains("has no bullet part for level 3"));
}

TEST_F(Lobby, GunPartByKey) {
    struct Case {
        int key;
        // A pointer to member, so each case names the field its key must lead to. Keys outside 0
        // to 3 lead to the bullet part.
        Ref<GameObject> MainUI::*field;
    } cases[] = {{0, &MainUI::Gun_Damage}, {1, &MainUI::Gun_Critical}, {2, &MainUI::Gun_Control},
                 {3, &MainUI::Gun_Bullet}, {7, &MainUI::Gun_Bullet}, {-1, &MainUI::Gun_Bullet}};
    for (const Case& c : cases) EXPECT_EQ(ui->GunPart(c.key), (ui->*c.field).Get()) << c.key;
}

TEST_F(Lobby, AccessorCachesFindsTheNextAndIsNullWithoutALobby) {
    EXPECT_EQ(MainUI::I(w), ui);
    w.Destroy(&ui->gameObject());
    w.Step(1.f / 60);
    // The accessor must neither hand out the destroyed lobby nor remember the null, since the next
    // lookup has to find the new one.
    EXPECT_EQ(MainUI::I(w), nullptr);
    auto& other = w.CreateObject("Lobby2").AddComponent<MainUI>();
    EXPECT_EQ(MainUI::I(w), &other);
}

TEST_F(Lobby, MonsterStandsOnTheStandKeepingItsRotation) {
    // The stand is turned by 45 degrees. A model that keeps its own world rotation stays at 180,
    // while one that merely inherited the stand's would end at 225.
    monsters[1]->transform().SetLocalEulerAngles({0, 180, 0});
    SetStageMonsters({1});
    ui->MakeMonster();
    ASSERT_TRUE(ui->g_monster);
    Transform& m = ui->g_monster->transform();
    EXPECT_EQ(m.Parent(), &stand->transform());
    EXPECT_TRUE(Near(m.LocalPosition(), {0, 0, 0}));
    EXPECT_TRUE(Near(m.LocalScale(), {1, 1, 1}));
    EXPECT_TRUE(Near(m.EulerAngles(), {0, 180, 0}));
    EXPECT_EQ(m.ChildCount(), 1);
    // The index is the position in the stage's list, not the model's number: model 1 is the sole
    // entry, hence 0.
    EXPECT_EQ(ui->monsterIndex, 0);
}

TEST_F(Lobby, NewMonsterReplacesTheOldOne) {
    ui->MakeMonster();
    GameObject* first = ui->g_monster.Get();
    ui->MakeMonster();
    EXPECT_NE(ui->g_monster.Get(), first);
    w.Step(1.f / 60);
    EXPECT_EQ(stand->transform().ChildCount(), 1);
}

TEST_F(Lobby, StageWithoutMonstersLogsAndLeavesNone) {
    // Puts a monster on the stand first, so the failing call also has to remove the old one.
    ui->MakeMonster();
    SetStageMonsters({});
    LogCapture cap;
    ui->MakeMonster();
    EXPECT_TRUE(cap.Contains("몬스터 데이터 없음"));
    EXPECT_FALSE(ui->g_monster);
    w.Step(1.f / 60);
    EXPECT_EQ(stand->transform().ChildCount(), 0);
}

TEST_F(Lobby, StageOutsideTheTablesMakesNoMonster) {
    // Stage numbers count from 1, so with one stage in the table 0 and 2 are the neighbours just
    // outside.
    for (int stage : {0, 2}) {
        ud->stage = stage;
        LogCapture cap;
        ui->MakeMonster();
        EXPECT_FALSE(ui->g_monster) << stage;
        EXPECT_TRUE(cap.Contains("is not in the stage table")) << stage;
    }
}

TEST_F(Lobby, MonsterWithoutModelIsCountedButNotShown) {
    SetStageMonsters({-1});
    ui->MakeMonster();
    EXPECT_FALSE(ui->g_monster);
    EXPECT_EQ(ui->SelMon.size(), 1u);
}

TEST_F(Lobby, DestroyMonster) {
    ui->DestroyMonster();  // none yet
    ui->MakeMonster();
    ui->DestroyMonster();
    EXPECT_FALSE(ui->g_monster);
    w.Step(1.f / 60);
    EXPECT_EQ(stand->transform().ChildCount(), 0);
}

// Every entry of the list is drawn, the last one included, for lists of one to three.
TEST_F(Lobby, EveryEntryOfTheListIsDrawnOverManySeeds) {
    for (int n = 1; n <= 3; ++n) {
        std::vector<int> which;
        for (int i = 0; i < n; ++i) which.push_back(i);
        dm->StageDB.clear();
        SetStageMonsters({});
        for (int i : which) dm->StageDB[0].Monster.push_back({"M", Prefab(monsters[i])});
        std::map<int, int> seen;
        const int runs = 300;
        for (uint64_t seed = 1; seed <= runs; ++seed) {
            // Cleared for each seed, or the avoidance of shown monsters would skew the counts.
            ui->SelMon.clear();
            int idx = DrawWithSeed(seed);
            ASSERT_GE(idx, 0);
            ASSERT_LT(idx, n);
            EXPECT_EQ(ui->g_monster->name(), "Mon" + std::to_string(idx));
            ++seen[idx];
        }
        SCOPED_TRACE("list of " + std::to_string(n));
        EXPECT_EQ(seen.size(), static_cast<size_t>(n));
        for (auto [idx, count] : seen) {
            // Each entry must come up within half of its even share: for three entries that share
            // is 100 of 300 runs, so the count must lie between 50 and 150.
            EXPECT_GT(count, runs / n / 2) << idx;
            EXPECT_LT(count, runs / n * 3 / 2) << idx;
        }
    }
}

TEST_F(Lobby, AlreadyShownMonstersAreAvoided) {
    // A fresh run over three monsters shows all three in three stages for nearly every seed: only
    // ten straight draws of a shown one let a repeat through.
    int allDistinct = 0;
    const int runs = 200;
    for (uint64_t seed = 1; seed <= runs; ++seed) {
        ui->SelMon.clear();
        std::set<int> shown;
        // Multiplying by 7 keeps the seeds of different runs apart: run 1 uses 7, 8 and 9, run 2
        // uses 14, 15 and 16.
        for (int stage = 0; stage < 3; ++stage) shown.insert(DrawWithSeed(seed * 7 + static_cast<uint64_t>(stage)));
        EXPECT_EQ(ui->SelMon.size(), 3u);
        if (shown.size() == 3) ++allDistinct;
    }
    // With two of three shown, ten draws in a row miss the third with a chance of (2/3)^10, about
    // 1.7 percent. That is some 3 runs of 200, well within the 20 allowed here.
    EXPECT_GE(allDistinct, runs * 9 / 10);
}

TEST_F(Lobby, DrawRuleFirstUnshownOrTheTenthDraw) {
    struct Case {
        const char* what;
        std::vector<int> shown;
    } cases[] = {
        {"nothing shown: the first draw", {}},
        {"two of three shown: the first draw of the third", {0, 1}},
        {"all shown: the tenth draw, whatever it is", {0, 1, 2}},
    };
    for (const Case& c : cases) {
        for (uint64_t seed = 1; seed <= 50; ++seed) {
            ui->SelMon.clear();
            for (int i : c.shown) ui->SelMon.emplace_back(monsters[i]);
            // A second generator with the same seed replays the draws MakeMonster makes, so the
            // rule can be worked out here independently.
            Random r(seed);
            int expected = -1;
            for (int draw = 1; draw <= 10; ++draw) {
                expected = r.Range(0, 3);
                bool used = false;
                for (int i : c.shown) used |= i == expected;
                // With 0 and 1 shown, draws of 1, 0, 2 stop at the third and expect 2. If all are
                // shown the loop runs out and the tenth draw stands.
                if (!used) break;
            }
            ASSERT_EQ(DrawWithSeed(seed), expected) << c.what << ", seed " << seed;
            EXPECT_EQ(ui->SelMon.size(), c.shown.size() + 1) << "the pick is added even when repeated";
        }
    }
}

}  // namespace
}  // namespace hf
