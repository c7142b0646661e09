#pragma once
// Small shared routines: time texts, a wrap-around index step, swapping a scene object for a placed
// copy of a template, copying placement, recursive layers, and replaying effects and animator states.
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Registry.h"

namespace hf {

class Util {
public:
    // "SS:HH": whole seconds modulo 60 and hundredths, each at least two digits (65.25 -> "05:25").
    static std::string TimeViewSS(float t);
    // "MM:SS": minutes at least two digits below ten minutes, seconds modulo 60 (6000 -> "100:00").
    static std::string TimeViewS(float t);

    // Replaces the object in orgG by a copy of newG under the same parent, at the same world position
    // with the same local scale and rotation; the old object is destroyed (end of frame).
    static void ChangeObjectIns(Ref<GameObject>& orgG, const GameObject* newG);
    static void ChangeObjectIns(Ref<GameObject>& orgG, const Prefab& newG) { ChangeObjectIns(orgG, newG.Get()); }
    // Destroys the object in orgG and stores newG there; no copy, no placement.
    static void ChangeObject(Ref<GameObject>& orgG, GameObject* newG);
    // Below min becomes max, above max becomes min.
    static void MinMax(int& now, int min, int max);
    // newT takes orgT's parent, then its world position, local scale and local rotation.
    static void SameTransform(const Transform& orgT, Transform& newT);
    // Activates g and restarts every particle system on it and its active descendants.
    static void reBirthEff(GameObject* g);
    // Plays the animator state on g from its start, whether or not it is playing already.
    static void forciblyPlay(GameObject* g, const std::string& aniname);
    // Sets the layer of go and all its descendants.
    static void Change_layer(GameObject* go, int layer);
};

}  // namespace hf
