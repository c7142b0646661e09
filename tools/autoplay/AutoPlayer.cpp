/*
 * Plays the game from the lobby through queued taps, drags and key presses, reading the game's
 * objects to decide what to do. A run loops over frames: it looks at the front window, lets a
 * small state machine aim and fire while play is on, taps through the other windows, and then
 * steps the runner. The state machine's phase, pointer position and frame counters live on between
 * frames, so it has to be called once per frame. Shopping and the zoom setting use the same
 * tap-and-wait helpers, and both expect to start in the lobby. A failure is recorded as text and
 * passed up as false.
 */
#include "tools/autoplay/AutoPlayer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/ui/UISystem.h"
#include "game/data/PlayerRules.h"
#include "game/data/UserData.h"
#include "game/ingame/InGameManager.h"
#include "game/ingame/Target.h"
#include "game/ui/ArmoryWin.h"
#include "game/ui/MainUI.h"
#include "game/ui/UIGamePanel.h"

namespace hf {

namespace {
constexpr float kRadToDeg = 57.2957795f;
constexpr Vec2 kCentre{960, 540};

// Brings an angle into the range above -180 up to and including 180, so that a difference of
// angles is the short way round: 179 minus -179 is 358, which becomes -2.
float Wrap(float deg) {
    deg = std::fmod(deg, 360.0f);
    if (deg > 180) deg -= 360;
    if (deg <= -180) deg += 360;
    return deg;
}

// Pitch in x and yaw in y, in degrees. Pitch is negative looking up, so (0, 1, 0) gives -90; yaw
// runs from +z towards +x, so (1, 0, 0) gives 90. A zero vector gives (0, 0) instead of a division
// by zero.
Vec2 AnglesOf(Vec3 d) {
    const float len = glm::length(d);
    if (len <= 0) return {0, 0};
    d /= len;
    // The clamp matters because rounding can leave d.y just past 1, where asin returns NaN.
    return {-std::asin(std::clamp(d.y, -1.0f, 1.0f)) * kRadToDeg, std::atan2(d.x, d.z) * kRadToDeg};
}

// Where a collider's shape is centred in the world, and roughly how large it is.
bool ShapeOf(const GameObject& g, Vec3& centre, float& size) {
    const Transform& t = g.transform();
    const Vec3 s = glm::abs(t.LossyScale());
    // The largest axis scale stands for all three, so the size is an upper estimate under uneven
    // scaling.
    const float scale = std::max(s.x, std::max(s.y, s.z));
    if (auto* c = g.GetComponent<SphereCollider>()) {
        centre = t.TransformPoint(c->center);
        size = c->radius * scale;
    } else if (auto* c = g.GetComponent<CapsuleCollider>()) {
        centre = t.TransformPoint(c->center);
        size = c->radius * scale;
    } else if (auto* c = g.GetComponent<BoxCollider>()) {
        centre = t.TransformPoint(c->center);
        // Half the shorter of width and height, with depth ignored: a 2 by 1 box at scale 3 counts
        // as 1.5, comparable to a radius.
        size = std::min(c->size.x, c->size.y) * 0.5f * scale;
    } else {
        return false;
    }
    // The centre and size are already written for an inactive object, so they count only when this
    // returns true.
    return g.activeInHierarchy();
}
}  // namespace

// An unknown name returns false and leaves out untouched. "skilled" is simply the default values
// of Skill.
bool Skill::Named(const std::string& name, Skill& out) {
    if (name == "skilled") {
        out = Skill{};
        return true;
    }
    if (name == "casual") {
        // The values are positional, so they must follow the order in which Skill declares its
        // fields.
        out = Skill{"casual", 0.45f, 0.3f, 0.25f, 0.2f, 0.12f, 2.0f};
        return true;
    }
    return false;
}

// The seed drives both the aim error and the choice of weak spot, so a run can be repeated with
// the same seed.
AutoPlayer::AutoPlayer(World& world, HeadlessRunner& runner, Skill skill, uint64_t seed)
    : world_(world), runner_(runner), skill_(std::move(skill)), rng_(seed) {}

// Returns false whatever the reason, so that callers can record the error and leave in one
// statement. Callers that get false from a helper pass it on without calling this again, which
// keeps the first, most exact message.
bool AutoPlayer::Fail(const std::string& why) {
    error_ = why + " (frame " + std::to_string(world_.time().frameCount) + ", window " + Window() + ")";
    return false;
}

bool AutoPlayer::Step() {
    if (runner_.Step()) return true;
    return Fail(runner_.error());
}

std::string AutoPlayer::Window() { return drive_.Window(); }

bool AutoPlayer::Clickable(const std::string& name) { return drive_.Clickable(name).has_value(); }

// Looks before each step, so a button that is already there is tapped without waiting. The time is
// cut to whole frames: 2 seconds at 0.25 seconds a frame gives 8 looks.
bool AutoPlayer::TapWhenReady(const std::string& name, float seconds) {
    const int frames = static_cast<int>(seconds / runner_.frameTime());
    for (int i = 0; i < frames; ++i) {
        if (Clickable(name)) return drive_.Tap(name) || Fail(runner_.error());
        if (!Step()) return false;
    }
    return Fail("no button " + name + " to tap");
}

// Returns at once if the window is already in front; otherwise it steps the game and looks again
// until the frames run out.
bool AutoPlayer::WaitForWindow(const std::string& window, float seconds) {
    const int frames = static_cast<int>(seconds / runner_.frameTime());
    for (int i = 0; i < frames; ++i) {
        if (Window() == window) return true;
        if (!Step()) return false;
    }
    return Fail("the window " + window + " did not come");
}

void AutoPlayer::Queue(int type, Vec2 p) { drive_.Queue(InputEvent::Pointer(static_cast<InputEvent::Type>(type), p)); }

// Falls back to (0, 0) without a controller or camera, as AnglesTo does, so the two then agree and
// show no aim error.
Vec2 AutoPlayer::CameraAngles() const {
    const InGameManager* igm = world_.FindObjectOfType<InGameManager>(true);
    return igm && igm->t_Cam ? AnglesOf(igm->t_Cam->Forward()) : Vec2(0, 0);
}

// The angles the camera needs to face the point, in the form CameraAngles gives. Beyond
// straightDis the pitch is lowered by atan(0.01), about 0.57 degrees, which raises the aim.
Vec2 AutoPlayer::AnglesTo(const Vec3& point) const {
    const InGameManager* igm = world_.FindObjectOfType<InGameManager>(true);
    if (!igm || !igm->t_Cam) return {0, 0};
    const Vec3 from = igm->t_Cam->Position();
    Vec2 a = AnglesOf(point - from);
    // Past the first ray's reach the shot leaves slightly below the view's centre; a player who
    // knows the gun holds a little high.
    if (glm::length(point - from) > igm->straightDis) a.x -= std::atan(0.01f) * kRadToDeg;
    return a;
}

// Takes the largest non-critical target as the body and the last critical one met as the weak
// spot. Returns false, leaving point alone, when there is no monster, it is being destroyed, or
// none of its targets has an active shape.
bool AutoPlayer::PickAimPoint(Vec3& point) {
    MainUI* lobby = MainUI::I(world_);
    GameObject* monster = lobby ? lobby->g_monster.Get() : nullptr;
    if (!monster || monster->destroyRequested()) return false;
    bool found = false;
    // Starts below zero so that even a target of size 0 can become the body.
    float bestBody = -1;
    Vec3 body{0, 0, 0}, weak{0, 0, 0};
    bool haveWeak = false;
    for (Target* t : monster->GetComponentsInChildren<Target>()) {
        Vec3 c;
        float size = 0;
        if (!ShapeOf(t->gameObject(), c, size)) continue;
        if (t->b_Critical) {
            weak = c;
            haveWeak = true;
        } else if (size > bestBody) {
            bestBody = size;
            body = c;
            found = true;
        }
    }
    if (!found && !haveWeak) return false;
    // The weak spot is used when this shot chose it and it exists, or when it is the only thing to
    // aim at.
    point = goWeak_ && haveWeak ? weak : found ? body : weak;
    return true;
}

// One frame of the shooting cycle. Holding to zoom goes Idle, Pressed, Aiming, Fired; tap to zoom
// puts Latched between Pressed and Aiming. Each phase checks the controller's own flags before
// moving on, because queued input shows there only after the game has stepped.
void AutoPlayer::PlayFrame(InGameManager& igm) {
    const float dt = runner_.frameTime();
    // At least one frame, however short the reaction is next to the frame time.
    const int reaction = std::max(1, static_cast<int>(std::lround(skill_.reactionSeconds / dt)));
    const float dpi = world_.input().Dpi();
    // The controller's own mapping of a zoomed drag, so that the aim lands where it was meant to.
    const float pxPerDeg = igm.PixelsPerDegree(dpi, UserData::I(world_)->controlSpeed());
    constexpr int kPointerDown = static_cast<int>(InputEvent::Type::PointerDown);
    constexpr int kPointerMove = static_cast<int>(InputEvent::Type::PointerMove);
    constexpr int kPointerUp = static_cast<int>(InputEvent::Type::PointerUp);

    // A shot may begin only with no window, shot, delay or stage change in the way and a bullet
    // left.
    const bool open = !igm.onUI && !igm.b_fire && !igm.b_StartDelay && !igm.b_NextStage && igm.bullet > 0;
    switch (phase_) {
    case Phase::Idle: {
        Vec3 aim;
        if (!open || !PickAimPoint(aim)) {
            // Restarting the wait while no shot is possible makes the reaction time count from the
            // moment one is. With a reaction of 3, the press comes on the third open frame.
            waitFrames_ = reaction;
            return;
        }
        if (--waitFrames_ > 0) return;
        std::normal_distribution<float> spread(0, skill_.aimErrorDeg);
        // Drawn once per shot, not per frame, so the aim closes in on one slightly wrong point
        // instead of jittering. The point found above only proves there is a target; Aiming picks
        // it afresh each frame.
        aimOffset_ = {spread(rng_), spread(rng_)};
        goWeak_ = std::uniform_real_distribution<float>(0, 1)(rng_) < skill_.weakSpotRate;
        pointer_ = kCentre;
        Queue(kPointerDown, pointer_);
        holdFrames_ = 0;
        phase_ = Phase::Pressed;
        return;
    }
    case Phase::Pressed:
        // Held still: the controller zooms in this frame.
        if (!igm.b_touch && !igm.b_zoom) {
            // Neither touch nor zoom means the press did not take hold, so start over.
            phase_ = Phase::Idle;
            return;
        }
        if (igm.b_zoom) {
            if (tapZoom_) {
                Queue(kPointerUp, pointer_);  // the zooming tap: the zoom stays
                phase_ = Phase::Latched;
            } else {
                phase_ = Phase::Aiming;
            }
        }
        return;
    case Phase::Latched:
        // Tap to zoom: a finger goes down again to drag the aim.
        if (!igm.b_zoom) {
            phase_ = Phase::Idle;
            return;
        }
        if (!igm.b_touch) {
            Queue(kPointerDown, pointer_);
            return;
        }
        // The new finger is seen as down, so aiming starts in this same frame.
        phase_ = Phase::Aiming;
        [[fallthrough]];
    case Phase::Aiming: {
        if (!igm.b_zoom) {  // the controller let go (a window, a pause)
            // Lift a finger that is still down, or the next press would start with one already
            // held.
            if (igm.b_touch || world_.input().PointerHeld()) Queue(kPointerUp, pointer_);
            phase_ = igm.b_fire ? Phase::Fired : Phase::Idle;
            return;
        }
        if (!igm.b_touch) {  // tap to zoom: the aiming drag ended; tap to fire
            Queue(kPointerDown, pointer_);
            phase_ = Phase::Fired;
            // -1 marks the firing tap as pressed; Fired sees it on the next frame and lifts the
            // finger.
            holdFrames_ = -1;
            return;
        }
        ++holdFrames_;
        Vec3 aim;
        // The target is gone: let go and leave the rest to Fired.
        if (!PickAimPoint(aim)) {
            Queue(kPointerUp, pointer_);
            phase_ = Phase::Fired;
            return;
        }
        const Vec2 want = AnglesTo(aim) + aimOffset_;
        const Vec2 now = CameraAngles();
        const Vec2 err(Wrap(want.x - now.x), Wrap(want.y - now.y));
        // Being on target is not enough: the hold must also last the reaction time, so a lucky
        // start does not fire at once. Past maxHoldSeconds the finger lifts wherever the aim is.
        const bool settled = glm::length(err) <= skill_.settleDeg && holdFrames_ >= reaction;
        if (settled || holdFrames_ * dt >= skill_.maxHoldSeconds) {
            Queue(kPointerUp, pointer_);
            phase_ = Phase::Fired;
            holdFrames_ = 0;
            return;
        }
        if (holdFrames_ < reaction) return;
        // A drag up tilts the view up (less pitch); a drag right turns it right.
        const Vec2 step = err * skill_.steadiness;
        pointer_ += Vec2(step.y * pxPerDeg, -step.x * pxPerDeg);
        Queue(kPointerMove, pointer_);
        return;
    }
    case Phase::Fired:
        if (holdFrames_ == -1) {  // the firing tap of tap to zoom: lift the finger
            Queue(kPointerUp, pointer_);
            holdFrames_ = 0;
            return;
        }
        if (tapZoom_ && igm.b_zoom && !igm.b_touch && !igm.b_fire) {
            // The aiming drag ended without a shot: tap to fire.
            Queue(kPointerDown, pointer_);
            holdFrames_ = -1;
            return;
        }
        // Wait until shot, zoom and touch are all over; going back earlier could press into the
        // tail of this shot. The full reaction time then applies again.
        if (!igm.b_fire && !igm.b_zoom && !igm.b_touch) {
            phase_ = Phase::Idle;
            waitFrames_ = reaction;
        }
        return;
    }
}

// Starts with the lobby's Btn_Go and returns true only once the run has ended and the lobby is
// back. The record is filled as play goes on, so after a failure it still holds the stages so far.
bool AutoPlayer::PlayRun(RunRecord& out) {
    out = RunRecord{};
    if (!TapWhenReady("Btn_Go")) return false;
    InGameManager* igm = world_.FindObjectOfType<InGameManager>(true);
    UserData* user = UserData::I(world_);
    if (!igm || !user) return Fail("no in-game controller");
    int stage = 1;
    int lastGold = igm->getgold;
    int continues = 0;
    bool failedShown = false;
    phase_ = Phase::Idle;
    shotsThisStage_ = 0;
    // An hour of play is far past any run; stop rather than spin.
    const int64_t limit = world_.time().frameCount + static_cast<int64_t>(3600 / runner_.frameTime());
    bool firing = false;
    while (world_.time().frameCount < limit) {
        // Counts the frame on which b_fire turns true, so a shot lasting many frames counts once.
        if (igm->b_fire && !firing) ++shotsThisStage_;
        firing = igm->b_fire;
        // A rise in the run's gold is the sign of a cleared stage. The bullets left and the gold
        // gained belong to that stage, so they are recorded before the counters start over.
        if (igm->getgold > lastGold) {
            // The size test has to come first, as g_bullet may have fewer than seven entries.
            const int bonus = igm->g_bullet.size() > 6 && igm->g_bullet[6] && igm->g_bullet[6]->activeSelf() ? 1 : 0;
            out.stages.push_back({stage, true, shotsThisStage_, igm->bullet + bonus, igm->getgold - lastGold});
            out.gold += igm->getgold - lastGold;
            lastGold = igm->getgold;
            shotsThisStage_ = 0;
            ++stage;
        }
        const std::string w = Window();
        if (w == "ingame") {
            // Play is on again, so the next failure gets a record of its own.
            failedShown = false;
            PlayFrame(*igm);
        } else if (w == "result") {
            // The result can appear in the middle of a drag; lift the finger before the cycle is
            // reset.
            if (phase_ != Phase::Idle && world_.input().PointerHeld()) Queue(static_cast<int>(InputEvent::Type::PointerUp), pointer_);
            phase_ = Phase::Idle;
            if (Clickable("btn_AdTry")) {
                // This window can be seen on several passes, and the flag keeps one failure from
                // being recorded more than once.
                if (!failedShown) out.stages.push_back({stage, false, shotsThisStage_, 0, 0});
                failedShown = true;
                shotsThisStage_ = 0;
                // With a maximum of 1 and the policy Always, the first failure taps btn_AdTry and
                // the second btn_AdClose.
                const bool again = continuePolicy_ == ContinuePolicy::Always && continues < maxContinues_;
                if (again) ++continues;
                if (!TapWhenReady(again ? "btn_AdTry" : "btn_AdClose")) return false;
                continue;
            }
            if (Clickable("btn_Home")) {
                if (!TapWhenReady("btn_Home")) return false;
                // Set before the lobby appears, so finished can be true even when the wait below
                // fails.
                out.finished = true;
                return WaitForWindow("lobby");
            }
        } else if (w == "bonus") {
            // A button that cannot be clicked yet is no error: the frame steps on and the next
            // pass looks again.
            if (Clickable("CloseBtn") && !TapWhenReady("CloseBtn")) return false;
        } else if (w == "noad") {
            if (Clickable("Btn_Close") && !TapWhenReady("Btn_Close")) return false;
        } else if (w == "pause") {
            if (Clickable("Btn_Resume") && !TapWhenReady("Btn_Resume")) return false;
        } else if (w == "lobby") {
            return Fail("back in the lobby in the middle of a run");
        } else if (w != "ingame") {
            // Anything else in front (a tutorial, a notice): the back key, as a player would.
            InputEvent down, up;
            down.type = InputEvent::Type::KeyDown;
            down.key = Key::Escape;
            up.type = InputEvent::Type::KeyUp;
            up.key = Key::Escape;
            // Down and up are queued together so that the key is not left held.
            world_.QueueInput(down);
            world_.QueueInput(up);
        }
        if (!Step()) return false;
    }
    return Fail("the run did not end within an hour of play");
}

namespace {
// Indexed by part number, so the order must match the one used for upgrade prices and levels.
const char* const kSlots[ArmoryWin::kParts] = {"Slot_Damage", "Slot_Critical", "Slot_Control", "Slot_Bullet"};
}  // namespace

// Lists what the gold could buy on entering, then buys the cheapest allowed item until nothing
// more fits. Both lists are appended to, not cleared. A part of -1 stands for the weapon itself.
bool AutoPlayer::Shop(std::vector<Purchase>& bought, std::vector<Purchase>& affordable) {
    UserData* user = UserData::I(world_);
    if (!user) return Fail("no profile");
    const PlayerRules& rules = PlayerRules::Of(world_);
    const int weapons = static_cast<int>(user->myArmoryList.size());
    // What the gold covers on entering: the next weapon, and the next level of every owned part.
    const int gold = user->gold();
    // Each price is held against the full starting gold, so the entries can cost more together
    // than there is: with 100 gold, items at 60 and 70 are both listed.
    for (int w = 0; w < weapons; ++w) {
        const UserData::myArmory& m = user->myArmoryList[static_cast<size_t>(w)];
        if (!rules.Owned(w)) {
            if (const int price = rules.WeaponPrice(w); price <= gold) affordable.push_back({w, -1, 0, price});
            continue;
        }
        for (int part = 0; part < ArmoryWin::kParts; ++part) {
            const int price = rules.UpgradePrice(w, part);
            if (price >= 0 && price <= gold) affordable.push_back({w, part, m[part] + 1, price});
        }
    }

    if (!TapWhenReady("Btn_Armory") || !WaitForWindow("armory")) return false;
    for (int purchases = 0; purchases < 200; ++purchases) {
        // Read again on each pass, because buying a weapon changes the selection.
        const int sel = user->selArm;
        const UserData::myArmory& m = user->myArmoryList[static_cast<size_t>(sel)];
        // A price of -1 means nothing has been chosen yet.
        Purchase best{sel, -1, 0, -1};
        bool topped = true;
        for (int part = 0; part < ArmoryWin::kParts; ++part) {
            const int price = rules.UpgradePrice(sel, part);
            // A negative price means the part has no further level, so topped stays true only if
            // that holds for all the parts.
            topped = topped && price < 0;
            // With 100 gold and prices of 80, -1, 60 and 120, the third part wins at 60. On a tie
            // the earlier part stays.
            if (price >= 0 && price <= user->gold() && (best.price < 0 || price < best.price)) best = {sel, part, m[part] + 1, price};
        }
        const int next = sel + 1;
        // The next weapon waits for a fully upgraded current one only when maxBeforeNext_ is set.
        // It then has to be strictly cheaper than the best upgrade.
        if (next < weapons && !rules.Owned(next) && (topped || !maxBeforeNext_)) {
            const int price = rules.WeaponPrice(next);
            if (price <= user->gold() && (best.price < 0 || price < best.price)) best = {next, -1, 0, price};
        }
        if (best.price < 0) break;
        const int goldBefore = user->gold();
        if (best.part >= 0) {
            if (!TapWhenReady(kSlots[best.part]) || !WaitForWindow("upgrade") || !TapWhenReady("Btn_UpgradeBuy")) return false;
        } else {
            if (!TapWhenReady("Btn_Next") || !TapWhenReady("Btn_Buy")) return false;
            // A confirmation may stand between the price and the purchase.
            for (int i = 0; i < 30 && user->gold() == goldBefore; ++i) {
                if (Clickable("Btn_BuyPopupBuy")) {
                    if (!TapWhenReady("Btn_BuyPopupBuy")) return false;
                } else if (!Step()) {
                    return false;
                }
            }
        }
        // Running out of frames here is not reported by itself; the gold check that follows
        // decides whether the purchase worked.
        for (int i = 0; i < 600 && Window() != "armory"; ++i)
            if (!Step()) return false;
        if (user->gold() == goldBefore) return Fail("the purchase of " + std::to_string(best.price) + " gold did not go through");
        bought.push_back(best);
        // Leave and enter again on a new weapon, so that leaving selects it and the slots show it.
        if (best.part < 0) {
            if (!TapWhenReady("Btn_Close") || !WaitForWindow("lobby") || !TapWhenReady("Btn_Armory") || !WaitForWindow("armory"))
                return false;
        }
    }
    // Ends in the lobby, where PlayRun and SetTapZoom find their first button.
    return TapWhenReady("Btn_Close") && WaitForWindow("lobby");
}

bool AutoPlayer::SetTapZoom(bool on) {
    UserData* user = UserData::I(world_);
    if (!user) return Fail("no profile");
    if (user->tapZoom() == on) return true;
    if (!TapWhenReady("Btn_Option") || !WaitForWindow("options") || !TapWhenReady("btn_TapZoom")) return false;
    // The profile is read back because a tap that went through does not prove that the setting
    // changed.
    if (user->tapZoom() != on) return Fail("the tap-to-zoom switch did not change");
    // PlayFrame chooses between its two ways of zooming by this flag, so it changes only after the
    // profile has confirmed the switch.
    tapZoom_ = on;
    return TapWhenReady("Btn_Close") && WaitForWindow("lobby");
}

}  // namespace hf
