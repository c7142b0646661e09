// A shot from the camera: which collider the rays meet, the damage drawn from the selected weapon,
// what the HUD shows, the trailing gauge, and what a kill pays and schedules.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/ui/Graphic.h"
#include "game/data/DataManager.h"
#include "game/data/UserData.h"
#include "game/ingame/InGameManager.h"
#include "game/ingame/Target.h"
#include "game/sound/SoundManager.h"
#include "game/ui/MainUI.h"

namespace hf {
namespace {

// Fires single shots by calling InGameManager::Hit directly, with no touch input or frame loop in
// between, and reads the outcome from the HUD components, the player's data and the stored
// preferences. The fixture builds a small world by hand; a test then points the camera, sets hp or
// the stage, and calls Hit. What Hit changes at once is checked straight after the call. The
// trailing gauge, the running animations and the removal of a killed monster need frames, so those
// checks come after World::Step with this frame length.
constexpr float kDt = 1.f / 60;

// A monster at z = 5 (a body box from y -1 to 1 and a weak-spot sphere at y 1.5), a ground slab whose
// top is at y -1.5, a camera at the origin looking along +z, and the in-game HUD, effects and sound.
class Shot : public ::testing::Test {
public:
    // Tables and player data come first, then sound, scene and HUD, and one frame at the end
    // starts them. That last step matters: the sound manager's sources exist only after it, and
    // the tests read Gun4Source through its pointer.
    void SetUp() override {
        log::SetEcho(false);
        dm = &w.CreateObject("Tables").AddComponent<DataManager>();
        ArmoryData a;
        // Minimum and maximum are equal at each level, so the random draw has one possible result
        // and the tests can name exact damage. The fraction in 10.7 is there to show truncation.
        a.damageMin = {10.7f, 20, 30, 40, 50};
        a.damageMax = {10.7f, 20, 30, 40, 50};
        a.critical = {2, 2.5f, 3, 3, 3};
        a.control = {0.005f, 0.004f, 0.003f, 0.002f, 0.001f};
        a.bullet = {3, 4, 5, 6, 6};
        dm->ArmoryDB.push_back(a);
        // Two rows make stage 1 an ordinary stage and stage 2 the last one. They pay 50 and 50 +
        // 20 x 1 = 70 gold, so the amount paid tells which row was read.
        for (int n = 1; n <= 2; ++n) {
            StageData s;
            s.Stage = n;
            s.HP = 100 * n;
            s.GetGold = 50 + 20 * (n - 1);
            s.Monster.push_back({"M", Prefab()});
            dm->StageDB.push_back(s);
        }
        ud = &w.CreateObject("UserData").AddComponent<UserData>();

        GameObject& soundGo = w.CreateObject("SoundManager");
        sound = &soundGo.AddComponent<SoundManager>();
        auto clip = std::make_shared<AudioClip>();
        clip->name = "Gun4Sound";
        clip->samples.assign(44100, 0.1f);
        sound->Gun4Sound = clip;

        cam = &w.CreateObject("CameraRig").transform();

        monster = &w.CreateObject("Monster");
        monster->transform().SetPosition({0, 0, 5});
        // The box is centred on the monster's root at z 5 and is 1 deep, so its front face, where
        // a level shot lands, is at z 4.5.
        GameObject& body = w.CreateObject("Body", &monster->transform());
        body.AddComponent<BoxCollider>().size = {1, 2, 1};
        body.AddComponent<Target>();
        GameObject& head = w.CreateObject("Head", &monster->transform());
        // The sphere spans y 1.1 to 1.9 and the body ends at y 1, so the two never overlap and a
        // level ray meets one or the other.
        head.transform().SetLocalPosition({0, 1.5f, 0});
        head.AddComponent<SphereCollider>().radius = 0.4f;
        head.AddComponent<Target>().b_Critical = true;

        GameObject& ground = w.CreateObject("Ground");
        ground.transform().SetPosition({0, -2, 0});
        // One unit thick and centred at y -2, which puts the top face at -1.5.
        ground.AddComponent<BoxCollider>().size = {100, 1, 100};

        auto& lobby = w.CreateObject("MainUI").AddComponent<MainUI>();
        // The lobby's reference to the monster is what the kill test watches to see that it is
        // gone.
        lobby.g_monster.Reset(monster);

        GameObject& win = w.CreateObject("IngameWin");
        igm = &win.AddComponent<InGameManager>();
        igm->t_Cam.Reset(cam);
        igm->text_HPCount.Reset(&NewText(win, "HPCount"));
        igm->text_gold.Reset(&NewText(win, "Gold"));
        // The number is a Text named Count under an animated parent. The parent is what gets shown
        // or hidden, and Parent() finds it again from the text.
        igm->DamageCountNor.Reset(&NewText(Animated(win, "DamageNor", "Damage_Nor"), "Count"));
        igm->DamageCountCritical.Reset(&NewText(Animated(win, "DamageCri", "Damage_Cri"), "Count"));
        igm->g_Miss.Reset(&Animated(win, "Miss", "Damage_Miss"));
        igm->i_HPGauge.Reset(&w.CreateObject("HPGauge", &win.transform()).AddComponent<Image>());
        igm->i_HPGaugeBack.Reset(&w.CreateObject("HPGaugeBack", &win.transform()).AddComponent<Image>());
        igm->g_eff_bump.Reset(&Effect("Bump"));
        GameObject& destroy = Effect("Destroy");
        AnimClip shake;
        shake.name = "CameraShake_Reflash";
        auto& animator = destroy.AddComponent<Animator>();
        // The idle state stands beside the shake so that the kill test's check on the current
        // state has something to tell apart.
        animator.states = {AnimClip{"Idle", 1, true, {}}, shake};
        igm->g_eff_destroy.Reset(&destroy);
        // Matches the HP of stage 1, so the gauge fractions read directly: 90 left is 0.9.
        igm->hp = 100;

        w.Step(kDt);  // components start; the sound manager makes its sources
    }

    Text& NewText(GameObject& parent, const std::string& name) {
        return w.CreateObject(name, &parent.transform()).AddComponent<Text>();
    }
    // Hidden, with a legacy clip of the given name.
    GameObject& Animated(GameObject& parent, const std::string& name, const std::string& clip) {
        GameObject& g = w.CreateObject(name, &parent.transform());
        auto& anim = g.AddComponent<Animation>();
        // Without this, showing the sign could start its clip by itself, and a playing clip would
        // no longer prove that Hit asked for it.
        anim.playAutomatically = false;
        anim.clips = {AnimClip{clip, 1, false, {}}};
        g.SetActive(false);
        return g;
    }
    // Hidden, one-shot, far from everything.
    GameObject& Effect(const std::string& name) {
        GameObject& g = w.CreateObject(name);
        // No expected impact point is near here, so a position check passes only if the shot moved
        // the effect.
        g.transform().SetPosition({0, 50, 0});
        auto& ps = g.AddComponent<ParticleSystem>();
        ps.loop = false;
        // Showing the object must not start the particles, so that IsEmitting proves an explicit
        // play.
        ps.playOnAwake = false;
        ps.duration = 0.5f;
        g.SetActive(false);
        return g;
    }

    void AimAtBody() { cam->SetPosition({0, 0, 0}), cam->SetEulerAngles({0, 0, 0}); }
    // Raising the camera to the height of the sphere's centre lets a level ray pass over the body,
    // whose top is at y 1.
    void AimAtHead() { cam->SetPosition({0, 1.5f, 0}), cam->SetEulerAngles({0, 0, 0}); }
    // Positive pitch looks down. The ray falls one unit per unit forward and meets the ground at z
    // 1.5, well before the monster.
    void AimAtGround() { cam->SetPosition({0, 0, 0}), cam->SetEulerAngles({45, 0, 0}); }
    // Negative pitch looks up: at the monster's distance the ray is already above y 4, clear of
    // the head.
    void AimAtSky() { cam->SetPosition({0, 0, 0}), cam->SetEulerAngles({-45, 0, 0}); }

    // Counts voices instead of asking isPlaying, because a gunshot is a one-shot and does not
    // count as the source's own clip playing.
    bool GunHeard() const { return sound->Gun4Source && sound->Gun4Source->voiceCount() > 0; }
    ParticleSystem& Bump() const { return *igm->g_eff_bump->GetComponent<ParticleSystem>(); }
    Animation& AnimOf(GameObject* g) const { return *g->GetComponent<Animation>(); }
    GameObject* Parent(const Ref<Text>& t) const { return &t->transform().Parent()->gameObject(); }
    // The cast is unchecked and relies on a default World keeping its preferences in memory. The
    // values are variants, so a test must ask for the stored type, as with std::get<int>.
    const auto& Saved() { return static_cast<MemoryPreferences&>(w.prefs()).Values(); }

    // The pointers below lead to objects that live in this world. A kill destroys the monster, so
    // a test that goes on shooting has to create another and reassign the pointer.
    World w;
    DataManager* dm = nullptr;
    UserData* ud = nullptr;
    SoundManager* sound = nullptr;
    Transform* cam = nullptr;
    GameObject* monster = nullptr;
    InGameManager* igm = nullptr;
};

// Shows that the fraction is dropped after the multiplication: 2 x 10.7 = 21.4 gives 21, whereas
// truncating first would give 20.
TEST_F(Shot, BodyHitTruncatesAndCriticalMultipliesFirst) {
    struct Case {
        const char* what;
        void (Shot::*aim)();
        int damage;
        bool critical;
    };
    const Case cases[] = {
        {"body: 10.7 does 10", &Shot::AimAtBody, 10, false},
        {"weak spot: 2 x 10.7 = 21.4 does 21", &Shot::AimAtHead, 21, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases start from full health, so the expected remainders are 90 and 79 and neither
        // shot kills.
        igm->hp = 100;
        ud->total_score = 0;
        (this->*c.aim)();
        // Read just before the shot, because the first case's gunshot may still be sounding during
        // the second.
        const size_t voices = sound->Gun4Source->voiceCount();
        igm->Hit();
        EXPECT_EQ(sound->Gun4Source->voiceCount(), voices + 1);  // the gunshot over what still sounds
        EXPECT_FLOAT_EQ(igm->hp, 100.0f - static_cast<float>(c.damage));
        EXPECT_EQ(ud->total_score, c.damage);
        // A weak-spot hit writes its number to a different sign from a body hit.
        const Ref<Text>& shown = c.critical ? igm->DamageCountCritical : igm->DamageCountNor;
        EXPECT_EQ(shown->text, std::to_string(c.damage));
        EXPECT_TRUE(Parent(shown)->activeSelf());
        EXPECT_EQ(AnimOf(Parent(shown)).CurrentClip(), c.critical ? "Damage_Cri" : "Damage_Nor");
        EXPECT_EQ(igm->text_HPCount->text, std::to_string(100 - c.damage) + " HP");
        EXPECT_FALSE(igm->g_Miss->activeSelf());
        EXPECT_FALSE(igm->b_clear);
        w.Step(kDt);
        EXPECT_TRUE(AnimOf(Parent(shown)).IsPlaying());
    }
}

// Part levels index the armory arrays from zero: level 2 picks 30, critical level 1 picks 2.5, and
// 30 x 2.5 = 75 leaves 25 of 100.
TEST_F(Shot, DamageUsesTheSelectedWeaponsPartLevels) {
    ud->myArmoryList[0].damageLv = 2;    // 30
    ud->myArmoryList[0].criticalLv = 1;  // x 2.5
    AimAtHead();
    igm->Hit();
    EXPECT_EQ(igm->DamageCountCritical->text, "75");
    EXPECT_FLOAT_EQ(igm->hp, 25);
}

// A kill is hp at or below zero after the hit. The field keeps the overshoot (5 - 10 = -5), while
// the text and the gauge stop at 0.
TEST_F(Shot, KillsClearTheStage) {
    struct Case {
        const char* what;
        float hp;
        float hpAfter;
    };
    for (Case c : {Case{"overkill", 5, -5}, Case{"exactly zero", 10, 0}}) {
        SCOPED_TRACE(c.what);
        igm->hp = c.hp;
        igm->b_clear = false;
        igm->b_NextStage = false;
        // A non-zero start makes the later check for 0 prove that the kill resets the timer.
        igm->NextStageTime = 1.5f;
        // The kill moves the stage on to 2, so each case has to put it back to be paid stage 1's
        // 50 gold.
        ud->stage = 1;
        igm->getgold = 0;
        // Gold carries over from one case to the next, so the payment is checked as a difference.
        int gold = ud->gold();
        AimAtBody();
        igm->Hit();
        EXPECT_FLOAT_EQ(igm->hp, c.hpAfter);
        EXPECT_EQ(igm->text_HPCount->text, "0 HP");
        EXPECT_FLOAT_EQ(igm->i_HPGauge->fillAmount(), 0.0f);
        EXPECT_TRUE(igm->b_clear);
        EXPECT_EQ(ud->gold(), gold + 50);
        // The new total must already be in the store when Hit returns, with no frame or explicit
        // save after it.
        EXPECT_EQ(std::get<int>(Saved().at("text_gold")), gold + 50);
        EXPECT_EQ(igm->getgold, 50);
        EXPECT_EQ(igm->text_gold->text, "50");
        EXPECT_EQ(ud->stage, 2);
        EXPECT_TRUE(igm->b_NextStage);
        EXPECT_FLOAT_EQ(igm->NextStageTime, 0.0f);
        GameObject* destroy = igm->g_eff_destroy.Get();
        EXPECT_TRUE(destroy->activeSelf());
        // The effect has moved from its parking place to the hit point on the body's front face, 5
        // - 0.5 = 4.5.
        EXPECT_LT(glm::length(destroy->transform().Position() - Vec3(0, 0, 4.5f)), 1e-3f);
        EXPECT_EQ(destroy->GetComponent<Animator>()->CurrentState(), "CameraShake_Reflash");
        EXPECT_TRUE(destroy->GetComponent<ParticleSystem>()->IsEmitting());
        w.Step(kDt);
        EXPECT_FALSE(MainUI::I(w)->g_monster);  // gone at the end of the frame
        // The next case shoots a fresh monster.
        monster = &w.CreateObject("Monster");
        // Only a body is needed, since both cases aim there. The lobby's reference must then be
        // set to this monster, or the next check that it is empty would pass on the old one.
        monster->transform().SetPosition({0, 0, 5});
        GameObject& body = w.CreateObject("Body", &monster->transform());
        body.AddComponent<BoxCollider>().size = {1, 2, 1};
        body.AddComponent<Target>();
        MainUI::I(w)->g_monster.Reset(monster);
    }
}

// The run's tally grows by the stage's gold, 120 + 50 = 170, and the HUD shows the tally, not the
// single payment.
TEST_F(Shot, RunGoldAddsUpOverKills) {
    igm->getgold = 120;
    igm->hp = 1;
    AimAtBody();
    igm->Hit();
    EXPECT_EQ(igm->getgold, 170);
    EXPECT_EQ(igm->text_gold->text, "170");
    igm->getgold = 1200;
    igm->hp = 1;
    // The first kill advanced the stage to 2, which pays 70; going back to 1 gives 1200 + 50 =
    // 1250.
    ud->stage = 1;
    // Lets the dead monster leave the world before another is put in the same place.
    w.Step(kDt);
    monster = &w.CreateObject("Again");
    monster->transform().SetPosition({0, 0, 5});
    w.CreateObject("Body", &monster->transform()).AddComponent<BoxCollider>().size = {1, 2, 1};
    // Child 0 is the Body made on the line above.
    monster->transform().GetChild(0)->gameObject().AddComponent<Target>();
    // The camera is not aimed again; the view set by AimAtBody meets the new body as well.
    igm->Hit();
    EXPECT_EQ(igm->text_gold->text, "1,250");  // thousands separators
}

// Clearing the last stage still pays its gold, 70, but the stage number stays where it is and no
// next stage is scheduled.
TEST_F(Shot, LastStageKillEndsTheRunInsteadOfSchedulingANextStage) {
    ud->stage = 2;  // the last of two
    igm->hp = 3;
    int gold = ud->gold();
    AimAtBody();
    igm->Hit();
    EXPECT_TRUE(igm->b_clear);
    EXPECT_EQ(ud->stage, 2);
    EXPECT_FALSE(igm->b_NextStage);
    EXPECT_EQ(ud->gold(), gold + 70);
    EXPECT_EQ(igm->getgold, 70);
}

TEST_F(Shot, GroundMissChangesNothingButShowsTheSignAndSound) {
    // A fill of 0.8 and a grey tint disagree with full health on purpose: had the miss refreshed
    // the gauges, they would move and the test would see it.
    igm->i_HPGauge->SetFillAmount(0.8f);
    igm->i_HPGaugeBack->SetFillAmount(0.8f);
    igm->i_HPGaugeBack->color = {0.5f, 0.5f, 0.5f, 1};
    igm->text_HPCount->text = "stale";
    ud->total_score = 7;
    AimAtGround();
    igm->Hit();
    EXPECT_FLOAT_EQ(igm->hp, 100);
    EXPECT_EQ(ud->total_score, 7);
    EXPECT_EQ(igm->text_HPCount->text, "100 HP");  // rewritten with the same value
    EXPECT_TRUE(igm->g_Miss->activeSelf());
    EXPECT_EQ(AnimOf(igm->g_Miss.Get()).CurrentClip(), "Damage_Miss");
    EXPECT_FALSE(Parent(igm->DamageCountNor)->activeSelf());
    EXPECT_FALSE(igm->b_clear);
    // The impact shows where the ray met the ground (y -1.5 along a 45 degree downward view).
    EXPECT_TRUE(igm->g_eff_bump->activeSelf());
    // At 45 degrees the drop equals the distance forward, so y -1.5 is reached at z 1.5.
    EXPECT_LT(glm::length(igm->g_eff_bump->transform().Position() - Vec3(0, -1.5f, 1.5f)), 1e-3f);
    EXPECT_TRUE(Bump().IsEmitting());
    EXPECT_TRUE(GunHeard());
    // One second is longer than the trailing gauge's wait and move, so a trail started by mistake
    // would show here.
    for (int i = 0; i < 60; ++i) w.Step(kDt);
    EXPECT_FLOAT_EQ(igm->i_HPGauge->fillAmount(), 0.8f);
    EXPECT_FLOAT_EQ(igm->i_HPGaugeBack->fillAmount(), 0.8f);
    EXPECT_EQ(igm->i_HPGaugeBack->color, (Color{0.5f, 0.5f, 0.5f, 1}));
}

// Into the sky the player sees and hears the miss as on the ground; nothing else happens.
TEST_F(Shot, ShotThatMeetsNothingShowsTheMissAndChangesNothing) {
    // Unlike a ground miss, a shot that meets nothing does not even rewrite the health text, so
    // the marker must survive.
    igm->text_HPCount->text = "stale";
    AimAtSky();
    igm->Hit();
    EXPECT_FLOAT_EQ(igm->hp, 100);
    EXPECT_EQ(igm->text_HPCount->text, "stale");
    EXPECT_TRUE(igm->g_Miss->activeSelf());
    EXPECT_FALSE(igm->g_eff_bump->activeSelf()) << "no impact where nothing was met";
    EXPECT_TRUE(GunHeard());
}

TEST_F(Shot, SecondTiltedRayReachesPastStraightDis) {
    // A thin target below the line of sight, 25 units out: the straight ray passes over it and stops
    // at 10; only the lowered ray (0, -0.01, 1) meets it, at y = -0.25.
    GameObject& low = w.CreateObject("LowTarget");
    low.transform().SetPosition({20, -0.25f, 25});
    // The box spans y -0.3 to -0.2 and starts at z 24.9, where the lowered ray is at y -0.249,
    // inside it. The level ray at y 0 goes over it.
    low.AddComponent<BoxCollider>().size = {4, 0.1f, 0.2f};
    low.AddComponent<Target>();
    cam->SetPosition({20, 0, 0});  // clear of the monster
    cam->SetEulerAngles({0, 0, 0});
    // Shorter than the distance to the low target but longer than that to the near one placed
    // later, so the limit separates the two halves of the test.
    igm->straightDis = 10;
    igm->Hit();
    EXPECT_FLOAT_EQ(igm->hp, 90);
    Vec3 at = igm->g_eff_bump->transform().Position();
    EXPECT_NEAR(at.z, 24.9f, 0.05f);
    EXPECT_NEAR(at.y, -0.249f, 0.01f);

    // Within straightDis the straight ray wins even though the lowered one would pass under it.
    GameObject& near = w.CreateObject("NearTarget");
    near.transform().SetPosition({20, 0, 8});
    // The box spans y -0.025 to 0.025. At its front, z 7.9, the lowered ray is already at y -0.079
    // and misses, so an impact at 7.9 can come only from the straight ray.
    near.AddComponent<BoxCollider>().size = {1, 0.05f, 0.2f};
    near.AddComponent<Target>();
    igm->Hit();
    EXPECT_FLOAT_EQ(igm->hp, 80);
    EXPECT_NEAR(igm->g_eff_bump->transform().Position().z, 7.9f, 0.01f);
}

// The record follows the running total, not single hits: 10 stays below 15, 10 + 10 = 20 passes it
// and is stored, and a miss adds nothing.
TEST_F(Shot, RaisesAndSavesTheBestScore) {
    ud->best_score(15);
    ud->total_score = 0;
    AimAtBody();
    igm->Hit();  // 10: not above 15
    EXPECT_EQ(ud->best_score(), 15);
    igm->Hit();  // 20
    EXPECT_EQ(ud->best_score(), 20);
    EXPECT_EQ(std::get<int>(Saved().at("best_score")), 20);
    AimAtGround();
    igm->Hit();
    EXPECT_EQ(ud->best_score(), 20);
}

TEST_F(Shot, TrailingGaugeFollowsAfterAPause) {
    // Blue is neither the white of the pause nor the red of the end, so both colour changes can be
    // seen.
    igm->i_HPGaugeBack->color = {0, 0, 1, 1};
    AimAtBody();
    igm->Hit();  // 100 -> 90
    EXPECT_FLOAT_EQ(igm->i_HPGauge->fillAmount(), 0.9f);  // the front gauge jumps at once
    EXPECT_EQ(igm->i_HPGaugeBack->color, Color::White());
    EXPECT_FLOAT_EQ(igm->i_HPGaugeBack->fillAmount(), 1.0f);
    for (int i = 0; i < 15; ++i) w.Step(kDt);  // 0.25 s: still waiting
    EXPECT_FLOAT_EQ(igm->i_HPGaugeBack->fillAmount(), 1.0f);
    // 15 + 30 frames make 0.75 s in total, which leaves a margin after the catch-up.
    for (int i = 0; i < 30; ++i) w.Step(kDt);  // past 0.6 s: caught up, red
    EXPECT_NEAR(igm->i_HPGaugeBack->fillAmount(), 0.9f, 0.005f);
    Color c = igm->i_HPGaugeBack->color;
    // The three channels are 206, 35 and 25 out of 255; the tolerances leave room for a blend that
    // has not landed exactly.
    EXPECT_NEAR(c.r, 0.80784315f, 0.02f);
    EXPECT_NEAR(c.g, 0.13725491f, 0.03f);
    EXPECT_NEAR(c.b, 0.09803922f, 0.03f);
}

// The second hit lands 12 frames, 0.2 s, after the first, while the first trail is still waiting.
// Whatever the first trail does afterwards, the back gauge must settle at 0.8 and not return to
// 0.9.
TEST_F(Shot, OverlappingGaugeTrailsEndAtTheLaterHit) {
    AimAtBody();
    igm->Hit();  // 90
    for (int i = 0; i < 12; ++i) w.Step(kDt);
    igm->Hit();  // 80, 0.2 s later
    EXPECT_FLOAT_EQ(igm->i_HPGauge->fillAmount(), 0.8f);
    for (int i = 0; i < 60; ++i) w.Step(kDt);
    EXPECT_NEAR(igm->i_HPGaugeBack->fillAmount(), 0.8f, 0.01f);
}

// A stage beyond the two rows is read as the last row, so the kill pays 70 and counts as the end
// of the run. The stage number itself is left at 100.
TEST_F(Shot, StageNumberPastTheTableReadsTheLastStage) {
    ud->stage = 100;  // the developer jump
    igm->hp = 1;
    int gold = ud->gold();
    AimAtBody();
    igm->Hit();
    EXPECT_EQ(ud->gold(), gold + 70);
    EXPECT_EQ(ud->stage, 100);
    EXPECT_FALSE(igm->b_NextStage);
}

}  // namespace
}  // namespace hf
