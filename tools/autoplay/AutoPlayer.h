#pragma once
// A seeded player for the headless game: it drives a World only through input events and button
// taps, the way a person would, and reads the state only to decide what to do next (where the
// monster is on screen, which window is in front, which buttons take a click). Used by the balance
// report and by tests that need a whole run played.
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "backend/headless/HeadlessRunner.h"
#include "backend/headless/SceneDriver.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"

namespace hf {

class InGameManager;

struct Skill {
    std::string name = "skilled";
    float reactionSeconds = 0.2f;  // before pressing once input is open, and before the first correction
    float aimErrorDeg = 0.05f;     // spread (standard deviation) of where a shot is meant to land
    float weakSpotRate = 0.8f;     // how often a shot goes for the weak spot rather than the body
    float steadiness = 0.5f;       // part of the remaining aim error corrected each frame (0..1)
    float settleDeg = 0.03f;       // fires once the aim is this close to the point it went for
    float maxHoldSeconds = 3.0f;   // fires anyway after holding this long

    // "casual" or "skilled"; false for another name.
    static bool Named(const std::string& name, Skill& out);
};

// When the result window offers a continue: never, or as long as continues are left this run.
enum class ContinuePolicy { Never, Always };

// One stage met in a run.
struct StageRecord {
    int stage = 0;
    bool cleared = false;
    int shots = 0;
    int bulletsLeft = 0;  // regular and bonus bullets left when the monster fell
    int gold = 0;         // gold the kill paid
};

struct RunRecord {
    std::vector<StageRecord> stages;
    int gold = 0;          // gold earned in the run
    bool finished = false; // reached the result window and went home
};

// A purchase made in the armory (part -1: the weapon itself; level: the level reached).
struct Purchase {
    int weapon = 0;
    int part = -1;
    int level = 0;
    int price = 0;
};

class AutoPlayer {
public:
    AutoPlayer(World& world, HeadlessRunner& runner, Skill skill, uint64_t seed);

    // From the lobby: PLAY, the run played to its result window, then home. False (with error())
    // when the game stopped answering as expected.
    bool PlayRun(RunRecord& out);
    // From the lobby: the armory, buying with a greedy policy (the cheapest affordable upgrade of
    // the selected weapon or the next weapon; with MaxBeforeNext, the next weapon only once the
    // selected one has every part at the top), then back to the lobby. `affordable` gets every item
    // (weapon, part, level to reach) that the gold covered on entering.
    bool Shop(std::vector<Purchase>& bought, std::vector<Purchase>& affordable);
    // From the lobby: the options window, the "tap to zoom, tap to fire" switch turned to `on`, back.
    bool SetTapZoom(bool on);

    // A rich player who is to own everything: a weapon left for the next keeps no part below the top.
    void MaxBeforeNext(bool on) { maxBeforeNext_ = on; }
    void SetContinuePolicy(ContinuePolicy p, int maxContinues) { continuePolicy_ = p; maxContinues_ = maxContinues; }
    // With tap to zoom on: the first tap zooms, drags aim, the next tap fires.
    void PlayWithTapZoom(bool on) { tapZoom_ = on; }
    const std::string& error() const { return error_; }
    int64_t frames() const { return world_.time().frameCount; }

    // The window in front (as the state dump names it) and whether a button would take a click now.
    std::string Window();
    bool Clickable(const std::string& name);

private:
    bool Step();
    // Waits (up to `seconds`) until the button takes a click, then taps it; false on timeout.
    bool TapWhenReady(const std::string& name, float seconds = 10);
    bool WaitForWindow(const std::string& window, float seconds = 10);
    bool Fail(const std::string& why);

    // One frame of play: press, aim, release (with tap to zoom: tap, drag, tap).
    void PlayFrame(InGameManager& igm);
    // Angles (pitch down, yaw right) from the camera to `point`, and the camera's current ones.
    Vec2 AnglesTo(const Vec3& point) const;
    Vec2 CameraAngles() const;
    bool PickAimPoint(Vec3& point);
    void Queue(int type, Vec2 p);

    World& world_;
    HeadlessRunner& runner_;
    SceneDriver drive_{world_, runner_};
    Skill skill_;
    std::mt19937_64 rng_;
    ContinuePolicy continuePolicy_ = ContinuePolicy::Never;
    int maxContinues_ = 0;
    bool tapZoom_ = false;
    bool maxBeforeNext_ = false;
    std::string error_;

    // The touch in play.
    enum class Phase { Idle, Pressed, Aiming, Latched, Fired };
    Phase phase_ = Phase::Idle;
    int waitFrames_ = 0;
    int holdFrames_ = 0;
    Vec2 pointer_{960, 540};
    Vec2 aimOffset_{0, 0};
    bool goWeak_ = false;
    int shotsThisStage_ = 0;
};

}  // namespace hf
