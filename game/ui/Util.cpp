/*
 * Independent static helpers that share no state. The time texts go through Trunc and TwoDigits,
 * and the template swap builds on SameTransform. The helpers taking a plain object pointer accept
 * null, and two of them log when they cannot do their work.
 */
#include "game/ui/Util.h"

#include <cmath>
#include <limits>

#include "engine/anim/Animator.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace hf {

namespace {
// Truncation toward zero that stays defined for values no int holds.
int Trunc(double v) {
    // NaN fails both range tests below and would reach the cast, which is undefined for it, so it
    // is caught first.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

std::string TwoDigits(int v) { return (v <= 9 ? "0" : "") + std::to_string(v); }

}  // namespace

std::string Util::TimeViewSS(float t) {
    int s = Trunc(t) % 60;
    // Hundredths are cut, not rounded: 1.999 gives "01:99", so the text never runs ahead of the
    // clock.
    int h = Trunc(static_cast<double>(std::fmod(t, 1.0f)) * 100.0);
    return TwoDigits(s) + ":" + TwoDigits(h);
}

std::string Util::TimeViewS(float t) {
    int w = Trunc(t);
    int m = w / 60;
    int s = w % 60;
    // 599 is the last second with a one-digit minute: 599 gives "09:59" and 600 gives "10:00".
    std::string ms = (w <= 599 ? "0" : "") + std::to_string(m);
    return ms + ":" + TwoDigits(s);
}

void Util::ChangeObjectIns(Ref<GameObject>& orgG, const GameObject* newG) {
    if (!newG) {
        log::Write("Util.ChangeObjectIns: no template to copy; the object stays");
        return;
    }
    GameObject* old = orgG.Get();
    World& w = old ? old->world() : newG->world();
    if (!old) {
        // Nothing to stand in for: the copy keeps the template's own placement.
        orgG.Reset(&w.Instantiate(*newG));
        return;
    }
    GameObject& copy = w.Instantiate(*newG, old->transform().Parent(), false);
    // Placement is copied while the old object is still there to read, and the reference moves to
    // the copy last.
    SameTransform(old->transform(), copy.transform());
    w.Destroy(old);
    orgG.Reset(&copy);
}

// newG must not be the object already held, since that one is destroyed. A null newG leaves the
// reference empty.
void Util::ChangeObject(Ref<GameObject>& orgG, GameObject* newG) {
    if (GameObject* old = orgG.Get()) old->world().Destroy(old);
    orgG.Reset(newG);
}

// The overshoot is not carried over: in the range 0 to 4, both 5 and 7 become 0, and -1 becomes 4.
void Util::MinMax(int& now, int min, int max) {
    if (now < min) now = max;
    else if (now > max) now = min;
}

void Util::SameTransform(const Transform& orgT, Transform& newT) {
    // The parent comes first because local scale and rotation are relative to it.
    newT.SetParent(orgT.Parent(), true);
    newT.SetPosition(orgT.Position());
    newT.SetLocalScale(orgT.LocalScale());
    newT.SetLocalRotation(orgT.LocalRotation());
}

void Util::reBirthEff(GameObject* g) {
    if (!g) return;
    // Activation precedes the search, which would otherwise miss particle systems on an inactive
    // object.
    g->SetActive(true);
    for (ParticleSystem* ps : g->GetComponentsInChildren<ParticleSystem>()) {
        ps->Stop();
        ps->Play();
    }
}

void Util::forciblyPlay(GameObject* g, const std::string& aniname) {
    if (!g) return;
    Animator* animator = g->GetComponent<Animator>();
    if (!animator) {
        log::Write("Util.forciblyPlay: no animator on " + g->Path());
        return;
    }
    animator->SetEnabled(true);
    // A state that is already current is replayed at time 0 explicitly; another state is simply
    // entered.
    if (animator->CurrentState(0) == aniname) animator->PlayInFixedTime(aniname, 0, 0.0f);
    else animator->Play(aniname);
}

void Util::Change_layer(GameObject* go, int layer) {
    if (!go) return;
    go->SetLayer(layer);
    Transform& t = go->transform();
    for (int i = 0; i < t.ChildCount(); ++i) Change_layer(&t.GetChild(i)->gameObject(), layer);
}

}  // namespace hf
