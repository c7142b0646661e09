#pragma once
// Animation clips as content writes them, shared by Animator states and the legacy Animation player:
//
//   {"name": "Open", "duration": 0.5, "loop": false, "tracks": [
//       {"path": "Panel/Title", "property": "position", "keys": [[0, 0, -40, 0], [0.5, 0, 0, 0]]},
//       {"path": "", "property": "active", "keys": [[0, 1]]}]}
//
// A track drives one property of the object at `path` (child names below the animating object;
// "" is the object itself). Keys are [time, value...], interpolated linearly in time; "active" steps
// (the last key at or before the time wins, a value other than 0 is on). Values per key: active 1,
// position / rotation (Euler degrees) / scale 3 (local), color 3 or 4 (alpha 1 when left out),
// fill 1, fov 1. color, fill and fov drive the first component on that object implementing
// ColorAnimatable / FillAnimatable / FovAnimatable (engine/core/Animatable.h).
// Loading checks names, arities, that key times ascend and that they stay within the duration.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/NamedEnum.h"

namespace hf {

enum class AnimProperty { Active, Position, Rotation, Scale, Color, Fill, Fov };
inline constexpr std::array<const char*, 7> kAnimPropertyNames{"active", "position", "rotation", "scale",
                                                               "color",  "fill",     "fov"};

HF_NAMED_ENUM_CODEC_OF(AnimProperty, kAnimPropertyNames);

struct AnimTrack {
    std::string path;
    AnimProperty property = AnimProperty::Position;
    std::vector<std::vector<float>> keys;

    static void Describe(Fields<AnimTrack>& f);

    // What is wrong with the keys, or "" when they can be played.
    std::string Problem() const;
    // The value at time t into `out` (4 numbers; a colour's alpha is 1 when its keys leave it out).
    // A track without keys leaves `out` as it is and returns false.
    bool Sample(float t, std::array<float, 4>& out) const;
    float LastKeyTime() const { return keys.empty() || keys.back().empty() ? 0 : keys.back()[0]; }
};

struct AnimClip {
    std::string name;
    float duration = 1;  // seconds; 0 is a still pose
    bool loop = false;
    std::vector<AnimTrack> tracks;

    static void Describe(Fields<AnimClip>& f);

    std::string Problem() const;
    // Where in the clip `time` seconds after its start falls: wrapped when looping, else held at the end.
    float ClipTime(double time) const;
};

// Checked on load: a bad track or clip is a ContentError at its own JSON path.
template <>
struct FieldCodec<AnimTrack> {
    static void Load(AnimTrack& out, const Json& j, LoadContext& ctx);
    static void Save(const AnimTrack& v, Json& out) { TypeOf<AnimTrack>().SaveFields(&v, out); }
    static void Remap(AnimTrack&, const RemapTable&) {}
};
template <>
struct FieldCodec<AnimClip> {
    static void Load(AnimClip& out, const Json& j, LoadContext& ctx);
    static void Save(const AnimClip& v, Json& out) { TypeOf<AnimClip>().SaveFields(&v, out); }
    static void Remap(AnimClip&, const RemapTable&) {}
};
// A list of clips whose names must differ (they are played by name).
template <>
struct FieldCodec<std::vector<AnimClip>> {
    static void Load(std::vector<AnimClip>& out, const Json& j, LoadContext& ctx);
    static void Save(const std::vector<AnimClip>& v, Json& out);
    static void Remap(std::vector<AnimClip>&, const RemapTable&) {}
};

// Index of the clip named `name` in `clips`, or -1.
int FindClip(const std::vector<AnimClip>& clips, std::string_view name);

namespace detail {

// Run-time state that a copied component does not take over (a copy starts fresh).
template <class T>
struct Fresh {
    T v;
    Fresh() = default;
    Fresh(const Fresh&) {}
    Fresh& operator=(const Fresh&) { return *this; }
    T* operator->() { return &v; }
    const T* operator->() const { return &v; }
};

}  // namespace detail

// Resolves the tracks of a set of clips below one object and writes sampled values into the scene.
// Paths are looked up on first use and again whenever the object found before has been destroyed;
// a path that finds nothing (or an object without the animatable component) is logged once.
class TrackBinder {
public:
    // `who` names the player in log lines ("Animator Lobby/CameraRig").
    void Apply(GameObject& root, const std::vector<AnimClip>& clips, int clipIndex, float clipTime,
               const std::string& who);
    void Clear() { clips_.clear(); }

private:
    struct Binding {
        std::string path;  // the track path it was resolved for (tracks may be edited by code)
        Ref<GameObject> object;
        Ref<Component> target;
        void* iface = nullptr;  // the animatable interface of `target`
        bool reported = false;
    };
    std::vector<std::vector<Binding>> clips_;
};

}  // namespace hf
