#pragma once
// The real Main scene with a run started by a tap on the lobby's start button, stepped at the
// headless frame time, with a finger driven by hand. Screen 1920 x 1080 at 400 dpi.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <iostream>
#include <optional>

#include "app/Boot.h"
#include "backend/headless/HeadlessRunner.h"
#include "backend/headless/SceneDriver.h"
#include "engine/anim/Animator.h"
#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/ui/UISystem.h"
#include "game/GameTypes.h"
#include "game/data/DataManager.h"
#include "game/data/UserData.h"
#include "game/ingame/InGameManager.h"
#include "game/ui/MainUI.h"

namespace hf::testing {

inline constexpr float kFrame = HeadlessRunner::kDefaultFrameTime;

// Signed difference b - a of two angles in degrees, in (-180, 180].
inline float DeltaAngle(float a, float b) {
    float d = std::fmod(b - a, 360.0f);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

class IngameScene : public ::testing::Test {
public:
    void SetUp() override {
        log::SetEcho(false);
        BootOptions boot;
        boot.dpi = 400;
        boot.services = false;  // the game's tests register the stand-ins they need
        boot.afterSettings = [this](World&) {
            Configure();
            return std::optional<int>();
        };
        ASSERT_EQ(Boot(w, boot, std::cerr), boot_status::kOk);
        runner.Step();  // every component starts
        if (StartsInPlay()) Tap("Btn_Go");
        igm = w.FindObjectOfType<InGameManager>(true);
        ud = UserData::I(w);
        dm = DataManager::I(w);
        ASSERT_NE(igm, nullptr);
        if (StartsInPlay()) {
            ASSERT_TRUE(igm->isActiveAndEnabled());
        }
    }
    // Settings a test wants before the scene loads.
    virtual void Configure() {}
    // False for a test that begins in the lobby.
    virtual bool StartsInPlay() const { return true; }

    // A player's tap on the button of this name that takes a click now: pressed in the next frame,
    // released in the one after. Fails the test when there is no such button.
    void Tap(const std::string& name) { ASSERT_TRUE(drive.Tap(name)) << runner.error(); }
    // The window in front, as the state dump names it.
    std::string Window() const { return drive.Window(); }
    // Whether a button of this name would take a click now.
    bool Clickable(const std::string& name) { return drive.Clickable(name).has_value(); }

    // Steps until the input delay after the stage set-up has passed.
    void WaitForInput() {
        for (int i = 0; i < 600 && (igm->b_StartDelay || igm->onUI || igm->b_fire); ++i) runner.Step();
        ASSERT_FALSE(igm->b_StartDelay);
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) runner.Step();
    }
    void StepSeconds(float s) { Steps(static_cast<int>(std::lround(s / kFrame))); }

    void Queue(InputEvent::Type type, float x, float y) { drive.Queue(InputEvent::Pointer(type, Vec2(x, y))); }
    void Press(float x = 960, float y = 540) { drive.Press(Vec2(x, y)); }
    void Move(float x, float y) { drive.Move(Vec2(x, y)); }
    void Release(float x = 960, float y = 540) { drive.Release(Vec2(x, y)); }
    void Key(hf::Key k) { drive.Key(k); }
    // A held press that zooms, then a release: one shot.
    void Shoot() {
        Press();
        runner.Step();
        Release();
    }
    // Every bullet spent without a kill (the monster made too tough to fall); the result window
    // follows 2 s after the last one.
    void SpendEveryBullet() {
        WaitForInput();
        igm->hp = 1e6f;
        while (igm->bullet > 0) {
            Shoot();
            Steps(15);
        }
    }
    // No sway: the weapon's control part at 0, so angles move only by drags.
    void StillAim() {
        for (float& c : dm->ArmoryDB[static_cast<size_t>(ud->selArm)].control) c = 0;
    }

    GameObject* Obj(const std::string& path) const {
        size_t slash = path.find('/');
        GameObject* root = nullptr;
        for (auto& o : w.Objects())
            if (!o->transform().Parent() && o->name() == path.substr(0, slash)) root = o.get();
        if (!root || slash == std::string::npos) return root;
        Transform* t = root->transform().Find(path.substr(slash + 1));
        return t ? &t->gameObject() : nullptr;
    }
    bool Shown(const std::string& path) const {
        GameObject* g = Obj(path);
        return g && g->activeInHierarchy();
    }
    GameObject* Hud() const { return Obj("IngameWin/IngameUI"); }
    GameObject* Scope() const { return igm->g_Aim[static_cast<size_t>(ud->selArm)].Get(); }
    Camera& MainCam() const { return *igm->t_Cam->GetComponent<Camera>(); }
    Camera& GunCam() const { return *Obj("CameraRig/Camera/GunCamera")->GetComponent<Camera>(); }
    GameObject* Gun() { return MainUI::I(w)->Gun_Ingame.Get(); }

    World w{7};
    HeadlessRunner runner{w};
    SceneDriver drive{w, runner};
    InGameManager* igm = nullptr;
    UserData* ud = nullptr;
    DataManager* dm = nullptr;
};

}  // namespace hf::testing
