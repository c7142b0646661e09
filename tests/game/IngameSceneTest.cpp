// The in-game screen as the scene lays it out: the in-game gun stays in view of its camera, the
// overlays and animations the controller names exist, and the shipped replay of a first kill.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <iostream>
#include <memory>

#include "app/Boot.h"
#include "backend/headless/InputScript.h"
#include "engine/anim/Animation.h"
#include "engine/core/Json.h"
#include "engine/core/StateDump.h"
#include "engine/core/Transform.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "IngameFixture.h"

namespace hf::testing {
namespace {

using Scene = IngameScene;

// The gun's place is measured in the camera's own space before and after 600 frames, so turns and
// moves of the camera cancel out and only drift against the view counts.
TEST_F(Scene, TheInGameGunStaysInViewAfterManyFrames) {
    WaitForInput();
    Transform& cam = igm->t_Cam.Get()[0];
    const Vec3 placed = cam.InverseTransformPoint(Gun()->transform().Position());
    Steps(600);  // every frame the loop moves the gun's holder by 10 units
    EXPECT_LT(glm::distance(cam.InverseTransformPoint(Gun()->transform().Position()), placed), 0.02f)
        << "only the holder's gentle sway moves it";

    Camera& gunCam = GunCam();
    EXPECT_FALSE(MainCam().DrawsLayer(8));
    EXPECT_TRUE(gunCam.DrawsLayer(8));
    auto renderers = Gun()->GetComponentsInChildren<MeshRenderer>();
    // A fatal check on the count, since the loop below would pass without testing anything if the
    // list were empty. The layer is read per renderer, so each part is checked by itself.
    ASSERT_GE(renderers.size(), 5u) << "the body and its four parts";
    for (MeshRenderer* r : renderers) EXPECT_EQ(r->Layer(), 8) << r->gameObject().Path();
    // The body sits in the lower right of the view (the stock may run out of the frame).
    GameObject* body = Gun()->transform().Find("Gun1_Main") ? &Gun()->transform().Find("Gun1_Main")->gameObject() : nullptr;
    ASSERT_NE(body, nullptr);
    for (MeshRenderer* r : body->GetComponentsInChildren<MeshRenderer>()) {
        // The projected point is in pixels with y counted up from the bottom, so x from 960 to
        // 1920 is the right half and y from 0 to 540 the lower half. z is the depth and has to
        // exceed the near clip distance, or the part would be cut away however good x and y look.
        // Only each renderer's origin is tested, not its extent. Setting HF_PRINT_GUN prints the
        // points and leaves the checks as they are.
        const Vec3 p = WorldToScreenPoint(gunCam, r->transform().Position(), 1920, 1080);
        if (std::getenv("HF_PRINT_GUN")) std::printf("%s %.0f %.0f %.2f\n", r->gameObject().Path().c_str(), p.x, p.y, p.z);
        EXPECT_GT(p.z, gunCam.nearClip) << r->gameObject().Path();
        EXPECT_GT(p.x, 960) << r->gameObject().Path();
        EXPECT_LT(p.x, 1920) << r->gameObject().Path();
        EXPECT_GT(p.y, 0) << r->gameObject().Path();
        EXPECT_LT(p.y, 540) << r->gameObject().Path();
    }
}

TEST_F(Scene, EveryWeaponHasAScopeWithItsAimState) {
    // Scopes are picked with the selected weapon's index, as in the fixture's Scope(), so a list
    // shorter than ArmoryDB would be indexed past its end. They must start hidden, because the
    // zoom is what switches one on.
    ASSERT_EQ(igm->g_Aim.size(), dm->ArmoryDB.size());
    for (const Ref<GameObject>& aim : igm->g_Aim) {
        ASSERT_TRUE(aim);
        EXPECT_FALSE(aim->activeSelf());
        Animator* a = aim->GetComponent<Animator>();
        ASSERT_NE(a, nullptr) << aim->name();
        EXPECT_NE(a->FindState("aim"), nullptr) << aim->name();
    }
}

TEST_F(Scene, TheNamedAnimationsExist) {
    struct Named {
        const char* object;
        const char* state;
    };
    for (Named n : {Named{"CameraRig/Camera", "Camera_IngameOn"}, Named{"IngameWin", "IngameOpen"},
                    Named{"Plane", "StageBase_IngameOpen"}, Named{"Plane", "StageBase_NewOpen"},
                    Named{"Target", "Target_Reflash"}, Named{"Effects/EffDestroy", "CameraShake_Reflash"},
                    Named{"ResultWin", "Result_ResultOn"}}) {
        GameObject* g = Obj(n.object);
        ASSERT_NE(g, nullptr) << n.object;
        Animator* a = g->GetComponent<Animator>();
        ASSERT_NE(a, nullptr) << n.object;
        EXPECT_NE(a->FindState(n.state), nullptr) << n.object << " " << n.state;
    }
    // A null object or one without an Animation simply gives false, so the expectation fails
    // instead of the test crashing. FindClip returns an index in which 0 is a valid hit, hence the
    // >= 0.
    auto clipOn = [](GameObject* g, const char* clip) {
        Animation* a = g ? g->GetComponent<Animation>() : nullptr;
        return a && FindClip(a->clips, clip) >= 0;
    };
    EXPECT_TRUE(clipOn(igm->DamageCountNor->transform().Parent() ? &igm->DamageCountNor->transform().Parent()->gameObject() : nullptr, "Damage_Nor"));
    EXPECT_TRUE(clipOn(&igm->DamageCountCritical->transform().Parent()->gameObject(), "Damage_Cri"));
    EXPECT_TRUE(clipOn(igm->g_Miss.Get(), "Damage_Miss"));
    EXPECT_GE(igm->g_stageDot->transform().ChildCount(), 10);
    // Seven bullet icons are needed: indices 0 to 5 for the regular bullets and 6 for the bonus
    // one.
    EXPECT_GE(igm->g_bullet.size(), 7u);
    EXPECT_GE(igm->g_bullet.size(), igm->g_bulletBack.size());
}

TEST_F(Scene, TheStateDumpShowsTheRun) {
    WaitForInput();
    Press();
    runner.Step();
    Json j = DumpState(w);
    // The press frame and one more step leave the run zoomed with the finger still down. Nothing
    // has fired, so both bullets of stage 1 remain.
    EXPECT_EQ(j["stage"], 1);
    EXPECT_EQ(j["bullet"], 2);
    EXPECT_EQ(j["bonus_bullet"], false);
    EXPECT_EQ(j["b_zoom"], true);
    EXPECT_EQ(j["b_fire"], false);
    EXPECT_EQ(j["onUI"], false);
    EXPECT_FLOAT_EQ(j["camera_fov"].get<float>(), 30);
    EXPECT_EQ(j["camera_euler"].size(), 3u);
    for (const char* k : {"hp", "getgold", "gold", "total_score", "best_stage", "best_score"})
        EXPECT_TRUE(j.contains(k)) << k;
}

// The game's boot on the Main scene with no stand-in services, headless.
std::unique_ptr<BootedGame> BootMain(uint64_t seed, const InputScript* script = nullptr) {
    BootOptions boot;
    boot.services = false;
    auto game = BootHeadless(seed, boot, script);
    // Not an ASSERT, because those return without a value and do not compile in a function that
    // returns one. A failed boot is reported here and the caller still gets the object.
    EXPECT_TRUE(*game) << game->error;
    return game;
}

TEST(IngameLobby, WithoutAutoStartTheSceneStaysInTheLobby) {
    log::SetEcho(false);
    auto game = BootMain(1);
    World& world = game->world;
    HeadlessRunner& runner = game->runner;
    runner.Run(5);
    InGameManager* igm = world.FindObjectOfType<InGameManager>(true);
    ASSERT_NE(igm, nullptr);
    EXPECT_FALSE(igm->gameObject().activeInHierarchy());
    EXPECT_TRUE(world.Find("MainUI")) << "the lobby shows";
    EXPECT_FALSE(MainUI::I(world)->g_monster) << "no run, no monster";

    // The start button's handler, as the lobby's button runs it.
    igm->gameObject().SetActive(true);
    MainUI::I(world)->StartRun();
    EXPECT_TRUE(MainUI::I(world)->g_monster);
    EXPECT_EQ(igm->text_stage->text, "STAGE.01");
    EXPECT_EQ(MainUI::I(world)->Gun_Ingame->layer(), 8);
}

// Reads a replay and plays it on a fresh scene; the dump when its frames end.
Json PlayScript(const InputScript& script) {
    // The script's own seed comes first, because the same input gives the same run only with the
    // same random draws; 1 is the fallback. Without an end frame the run stops at the last event,
    // and whatever needs later frames is missing from the dump.
    auto game = BootMain(script.seed.value_or(1), &script);
    game->runner.Run(script.endFrame.value_or(script.LastEventFrame()));
    return DumpState(game->world);
}

TEST(IngameReplay, ARecordedRunReplaysToTheSameState) {
    log::SetEcho(false);
    // One file per process: other builds of the suite may run this test at the same time.
    const std::string file = ::testing::TempDir() + "ingame_replay_" + std::to_string(::getpid()) + ".txt";
    Json recorded;
    {
        // The recording world lives only in this block, so the replay below shares nothing with it
        // but the file and the dump.
        World world(99);
        world.input().SetScreen(1920, 1080, 400);
        HeadlessRunner runner(world);
        ScriptedEvent start;  // the lobby's start button
        start.frame = 2;
        start.tap = "Btn_Go";
        runner.Schedule(start);
        InputRecorder recorder;
        std::string error;
        // The recorder is opened and attached before the boot and the first frame, so the tap on
        // Btn_Go at frame 2 falls within the recording.
        ASSERT_TRUE(recorder.Open(file, 99, world, error)) << error;
        recorder.Attach(world);
        BootOptions boot;
        boot.dpi = 400;
        boot.services = false;
        ASSERT_EQ(Boot(world, boot, std::cerr), boot_status::kOk);
        auto at = [&](int64_t frame, InputEvent::Type type, float x, float y) {
            InputEvent e;
            e.type = type;
            e.x = x;
            e.y = y;
            runner.Schedule(frame, e);
        };
        // Two aimed shots with drags while zoomed (damage rolls and sway both draw random numbers).
        at(40, InputEvent::Type::PointerDown, 960, 540);
        at(45, InputEvent::Type::PointerMove, 964, 542);
        at(55, InputEvent::Type::PointerMove, 958, 537);
        at(70, InputEvent::Type::PointerUp, 958, 537);
        // Frame 100 is 30 frames after the release at 70, enough for the first shot's zoom-out to
        // end. A press during it would be lost, and the second shot with it.
        at(100, InputEvent::Type::PointerDown, 900, 500);
        at(130, InputEvent::Type::PointerMove, 903, 497);
        at(140, InputEvent::Type::PointerUp, 903, 497);
        runner.Run(200);
        world.SetInputObserver(nullptr);
        // The two dumps can only agree if they are taken at the same frame, so the recording is
        // closed with the current frame count and PlayScript runs to the script's end frame.
        ASSERT_TRUE(recorder.Finish(world.time().frameCount));
        recorded = DumpState(world);
    }
    std::string error;
    std::optional<InputScript> script = ReadInputScript(file, error);
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(script->seed, 99u);
    Json replayed = PlayScript(*script);
    EXPECT_EQ(replayed.dump(2), recorded.dump(2));
    // Equal dumps would also come from two runs in which no shot hit. Stage 1 starts at 20 HP, so
    // a lower value proves that damage was dealt.
    EXPECT_LT(recorded["hp"].get<float>(), 20) << "the shots landed";
}

TEST(IngameReplay, TheShippedFirstKillReplayKillsTheFirstMonster) {
    log::SetEcho(false);
    std::string error;
    std::optional<InputScript> script = ReadInputScript(std::string(HF_SOURCE_DIR) + "/tests/replays/first_kill.txt", error);
    ASSERT_TRUE(script) << error;
    Json j = PlayScript(*script);
    EXPECT_EQ(j["stage"], 2) << j.dump(2);
    EXPECT_EQ(j["getgold"], 50);
}

}  // namespace
}  // namespace hf::testing
