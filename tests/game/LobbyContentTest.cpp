// The shipped lobby content: the real Main scene assembles the selected gun at start-up, and every
// monster model can be hit on its body and on its weak spot from the camera's side.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "app/Boot.h"
#include "engine/audio/AudioSource.h"
#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/render/MeshRenderer.h"
#include "game/GameTypes.h"
#include "game/data/DataManager.h"
#include "game/data/UserData.h"
#include "game/ingame/Target.h"
#include "game/sound/SoundManager.h"
#include "game/ui/MainUI.h"

namespace hf {
namespace {

void Register() {
    log::SetEcho(false);
    RegisterEngineTypes();
    RegisterGameTypes();
}

// The game's boot on the Main scene, with no stand-in services.
void BootMain(World& w) {
    BootOptions boot;
    boot.services = false;
    ASSERT_EQ(Boot(w, boot, std::cerr), boot_status::kOk);
}

const char* const kPartNames[] = {"Damage", "Critical", "Control", "Bullet"};

int Depth(const Transform& t, const Transform& root) {
    int d = 0;
    for (const Transform* p = &t; p && p != &root; p = p->Parent()) ++d;
    return d;
}

TEST(LobbyContent, MainSceneAssemblesTheSelectedGunAtStartUp) {
    Register();
    World w;
    BootMain(w);
    w.Step(1.f / 60);

    MainUI* ui = MainUI::I(w);
    ASSERT_NE(ui, nullptr);
    ASSERT_TRUE(ui->Gun_Main);
    EXPECT_EQ(ui->Gun_Main->name(), "Gun1_Main");
    GameObject* holder = w.Find("MainGun");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(ui->Gun_Main->transform().Parent(), &holder->transform());
    const char* parts[] = {"Gun1_Damage_0", "Gun1_Critical_0", "Gun1_Control_0", "Gun1_Bullet_0"};
    for (int k = 0; k < 4; ++k) {
        GameObject* part = ui->GunPart(k);
        ASSERT_NE(part, nullptr) << parts[k];
        EXPECT_EQ(part->name(), parts[k]);
        EXPECT_EQ(part->transform().Parent(), &holder->transform());
        EXPECT_FALSE(part->GetComponentsInChildren<MeshRenderer>().empty()) << parts[k];
    }
    EXPECT_EQ(holder->transform().ChildCount(), 5) << "the placeholder body is gone";
    EXPECT_TRUE(ui->TargetObj);

    // The profile showed its gold in the lobby, and the lobby music plays.
    ASSERT_TRUE(ui->text_gold);
    EXPECT_EQ(ui->text_gold->text, "1,000");
    SoundManager* sm = SoundManager::soundManager(w);
    ASSERT_NE(sm, nullptr);
    EXPECT_TRUE(sm->MainBGSoundOn && sm->MainBGSoundOn->isPlaying());

    // Every weapon of the tables can be shown, at every level.
    UserData* ud = UserData::I(w);
    for (size_t n = 0; n < DataManager::I(w)->ArmoryDB.size(); ++n) {
        for (int lv = 0; lv < 5; ++lv) {
            auto& mine = ud->myArmoryList[n];
            mine.damageLv = mine.criticalLv = mine.controlLv = mine.bulletLv = lv;
            ui->MakeGun(static_cast<int>(n));
            for (int k = 0; k < 4; ++k) {
                ASSERT_NE(ui->GunPart(k), nullptr) << "weapon " << n << " part " << k << " level " << lv;
                EXPECT_EQ(ui->GunPart(k)->name(), "Gun" + std::to_string(n + 1) + "_" + kPartNames[k] + "_" + std::to_string(lv));
            }
        }
    }
    w.Step(1.f / 60);
    EXPECT_EQ(holder->transform().ChildCount(), 5);
}

class MonsterModel : public ::testing::TestWithParam<int> {};

TEST_P(MonsterModel, BodyAndWeakSpotTakeShotsFromTheFront) {
    Register();
    World w;
    const std::string name = "Monster" + std::to_string(GetParam());
    GameObject& m = w.Instantiate(Content(w).Prefab(w, name));
    w.Step(1.f / 60);

    auto targets = m.GetComponentsInChildren<Target>();
    ASSERT_FALSE(targets.empty()) << name;
    int critical = 0;
    for (Target* t : targets) {
        SCOPED_TRACE(name + "/" + t->gameObject().name());
        EXPECT_NE(t->gameObject().GetComponent<Collider>(), nullptr) << "a Target sits on a collider";
        EXPECT_EQ(Depth(t->transform(), m.transform()), 5) << "five levels below the root, as practice targets are";
        Vec3 centre = t->transform().Position();
        RaycastHit hit;
        // Straight on from where the camera stands, towards the monster's front (-z).
        ASSERT_TRUE(Raycast(w, {centre.x, centre.y, -10}, {0, 0, 1}, hit)) << "nothing hit";
        if (t->b_Critical) {
            ++critical;
            Target* got = hit.collider->gameObject().GetComponent<Target>();
            ASSERT_NE(got, nullptr);
            EXPECT_TRUE(got->b_Critical) << "the weak spot is in front, not hidden inside the body";
        } else {
            EXPECT_NE(hit.collider->gameObject().GetComponent<Target>(), nullptr);
        }
    }
    EXPECT_GE(critical, 1) << name << " has a weak spot";
    // It is drawn, and its weak spot shines.
    bool glowing = false;
    for (MeshRenderer* r : m.GetComponentsInChildren<MeshRenderer>()) glowing |= r->unlit;
    EXPECT_TRUE(glowing);
}

INSTANTIATE_TEST_SUITE_P(Models, MonsterModel, ::testing::Range(1, 7),
                         [](const ::testing::TestParamInfo<int>& i) { return "Monster" + std::to_string(i.param); });

}  // namespace
}  // namespace hf
