/*
 * Checks clips as they are loaded from JSON, samples their tracks at a time and writes the results
 * onto scene objects. Loading works from the inside out: a track checks its own keys, the clip
 * checks them against its duration, and the list checks that names differ. Sampling builds on
 * those checks, since it expects key times that ascend. TrackBinder::Apply joins the parts at run
 * time: it finds each track's object, samples the track and calls the matching setter, keeping
 * what it found for the next frame.
 */
#include "engine/anim/Clip.h"

#include <cmath>
#include <unordered_set>

#include "engine/core/Animatable.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"

namespace hf {

namespace {

// Numbers after the time in one key: minimum and maximum.
std::pair<size_t, size_t> Arity(AnimProperty p) {
    switch (p) {
        case AnimProperty::Position:
        case AnimProperty::Rotation:
        case AnimProperty::Scale: return {3, 3};
        case AnimProperty::Color: return {3, 4};
        default: return {1, 1};
    }
}

// std::to_string gives six decimals, which are trimmed: 0.500000 becomes 0.5. The decimal point
// ends the trimming, so 10.000000 becomes 10 and not 1.
std::string Num(float v) {
    std::string s = std::to_string(v);
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

void AnimTrack::Describe(Fields<AnimTrack>& f) {
    f.Field("path", &AnimTrack::path).Field("property", &AnimTrack::property).Field("keys", &AnimTrack::keys);
}

// Reports the first problem found, in key order.
std::string AnimTrack::Problem() const {
    const std::string prop = kAnimPropertyNames[static_cast<size_t>(property)];
    const std::string aProp = (property == AnimProperty::Active ? "an " : "a ") + prop;
    if (keys.empty()) return aProp + " track needs at least one key";
    auto [lo, hi] = Arity(property);
    for (size_t i = 0; i < keys.size(); ++i) {
        const auto& k = keys[i];
        std::string where = "key " + std::to_string(i) + ": ";
        // The extra 1 is the time, so a color key has 4 or 5 numbers. This test must come before
        // the reads of k[0] below, as a key may be empty.
        if (k.size() < lo + 1 || k.size() > hi + 1)
            return where + aProp + " key is [time, " + (lo == 1 ? "value" : lo == hi ? "x, y, z" : "r, g, b(, a)") +
                   "], found " + std::to_string(k.size()) + " number" + (k.size() == 1 ? "" : "s");
        for (float v : k)
            if (!std::isfinite(v)) return where + "numbers must be finite";
        if (k[0] < 0) return where + "time " + Num(k[0]) + " is negative";
        // Equal times are allowed and make a jump: with keys at 0, 1 and 1, the value heads for
        // the second key and is the third key's from time 1 on.
        if (i > 0 && k[0] < keys[i - 1][0])
            return where + "time " + Num(k[0]) + " comes before the previous key's " + Num(keys[i - 1][0]);
    }
    return {};
}

bool AnimTrack::Sample(float t, std::array<float, 4>& out) const {
    if (keys.empty()) return false;
    auto put = [&](const std::vector<float>& k) {
        // Components the key does not have keep what the caller put in `out`; a color key of time
        // and three channels gets alpha 1 on the next line.
        for (size_t i = 1; i < k.size() && i <= 4; ++i) out[i - 1] = k[i];
        if (property == AnimProperty::Color && k.size() == 4) out[3] = 1;
    };
    // The last key at or before t (the first key before it starts).
    size_t i = 0;
    while (i + 1 < keys.size() && keys[i + 1][0] <= t) ++i;
    // Nothing to blend: active tracks step, the last key holds to the end, and a time at or before
    // the chosen key takes that key as it is.
    if (property == AnimProperty::Active || i + 1 == keys.size() || t <= keys[i][0]) {
        put(keys[i]);
        return true;
    }
    const auto& a = keys[i];
    const auto& b = keys[i + 1];
    float span = b[0] - a[0];
    // With keys [0, 10] and [2, 20], t = 0.5 gives u = 0.25 and a value of 12.5.
    float u = span > 0 ? (t - a[0]) / span : 1;
    std::array<float, 4> va{}, vb{};
    // put writes into `out`, so the first key's values must be copied away before the second key
    // overwrites them. A component that neither key sets is equal in both copies and comes through
    // unchanged.
    put(a);
    va = out;
    put(b);
    vb = out;
    for (size_t c = 0; c < 4; ++c) out[c] = va[c] + (vb[c] - va[c]) * u;
    return true;
}

void AnimClip::Describe(Fields<AnimClip>& f) {
    f.Field("name", &AnimClip::name)
        .Field("duration", &AnimClip::duration)
        .Field("loop", &AnimClip::loop)
        .Field("tracks", &AnimClip::tracks);
}

std::string AnimClip::Problem() const {
    if (name.empty()) return "a clip needs a name";
    if (!std::isfinite(duration) || duration < 0) return "duration " + Num(duration) + " must be 0 or more";
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (std::string p = tracks[i].Problem(); !p.empty()) return "track " + std::to_string(i) + ": " + p;
        // The small tolerance lets rounded times through: a key at 0.50005 still fits a clip of
        // 0.5 seconds.
        if (tracks[i].LastKeyTime() > duration + 1e-4f)
            return "track " + std::to_string(i) + ": key time " + Num(tracks[i].LastKeyTime()) +
                   " is past the clip's duration " + Num(duration);
    }
    return {};
}

float AnimClip::ClipTime(double time) const {
    // Written as a negation so that a duration that is not a number also gives 0, as does a still
    // pose. With duration 1, a time of 2.75 gives 0.75 when looping and 1 otherwise; exactly 1
    // wraps to 0 in a loop.
    if (!(duration > 0)) return 0;
    if (time < 0) time = 0;
    if (loop) return static_cast<float>(std::fmod(time, static_cast<double>(duration)));
    return time >= duration ? duration : static_cast<float>(time);
}

void FieldCodec<AnimTrack>::Load(AnimTrack& out, const Json& j, LoadContext& ctx) {
    if (!j.is_object()) detail::TypeMismatch(ctx, "a track {path, property, keys}", j);
    out = AnimTrack{};
    TypeOf<AnimTrack>().LoadFields(&out, j, ctx);
    // The field defaults to position, so only the JSON itself can tell that the property was left
    // out.
    if (!j.contains("property")) ctx.Fail("a track needs a property");
    if (std::string p = out.Problem(); !p.empty()) {
        // The scope adds "keys" to the path that the error is reported under.
        JsonPathScope s(ctx, "keys");
        ctx.Fail(p);
    }
}

void FieldCodec<AnimClip>::Load(AnimClip& out, const Json& j, LoadContext& ctx) {
    if (!j.is_object()) detail::TypeMismatch(ctx, "a clip {name, duration, loop, tracks}", j);
    out = AnimClip{};
    TypeOf<AnimClip>().LoadFields(&out, j, ctx);  // each track checks itself
    if (out.name.empty()) ctx.Fail("a clip needs a name");
    if (!std::isfinite(out.duration) || out.duration < 0) {
        JsonPathScope s(ctx, "duration");
        ctx.Fail("duration " + Num(out.duration) + " must be 0 or more");
    }
    // This check sits here because a track does not know the duration of its clip.
    for (size_t i = 0; i < out.tracks.size(); ++i)
        if (out.tracks[i].LastKeyTime() > out.duration + 1e-4f) {
            JsonPathScope s(ctx, "tracks");
            JsonPathScope k(ctx, i);
            ctx.Fail("key time " + Num(out.tracks[i].LastKeyTime()) + " is past the clip's duration " + Num(out.duration));
        }
}

void FieldCodec<std::vector<AnimClip>>::Load(std::vector<AnimClip>& out, const Json& j, LoadContext& ctx) {
    if (!j.is_array()) detail::TypeMismatch(ctx, "an array of clips", j);
    out.clear();
    out.resize(j.size());
    std::unordered_set<std::string> names;
    for (size_t i = 0; i < j.size(); ++i) {
        JsonPathScope s(ctx, i);
        FieldCodec<AnimClip>::Load(out[i], j[i], ctx);
        // Clips are found by name and FindClip returns the first match, so a second clip of the
        // same name could not be reached.
        if (!names.insert(out[i].name).second) ctx.Fail("a second clip named \"" + out[i].name + "\"");
    }
}

void FieldCodec<std::vector<AnimClip>>::Save(const std::vector<AnimClip>& v, Json& out) {
    out = Json::array();
    for (const AnimClip& c : v) FieldCodec<AnimClip>::Save(c, detail::Append(out));
}

int FindClip(const std::vector<AnimClip>& clips, std::string_view name) {
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name == name) return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------- applying tracks

namespace {

// The pointer from dynamic_cast can differ from the component's own address, so once held as void*
// it must be cast back to the very interface it was found as. The owner is handed out beside it
// because a bare pointer cannot tell when its component is destroyed.
void* FindInterface(GameObject& go, AnimProperty p, Component*& owner) {
    for (auto& c : go.Components()) {
        void* iface = nullptr;
        if (p == AnimProperty::Color) iface = dynamic_cast<ColorAnimatable*>(c.get());
        else if (p == AnimProperty::Fill) iface = dynamic_cast<FillAnimatable*>(c.get());
        else if (p == AnimProperty::Fov) iface = dynamic_cast<FovAnimatable*>(c.get());
        if (iface) {
            owner = c.get();
            return iface;
        }
    }
    return nullptr;
}

const char* InterfaceName(AnimProperty p) {
    return p == AnimProperty::Color ? "a colour" : p == AnimProperty::Fill ? "a fill amount" : "a field of view";
}

}  // namespace

void TrackBinder::Apply(GameObject& root, const std::vector<AnimClip>& clips, int clipIndex, float clipTime,
                        const std::string& who) {
    if (clipIndex < 0 || static_cast<size_t>(clipIndex) >= clips.size()) return;
    const AnimClip& clip = clips[static_cast<size_t>(clipIndex)];
    // Each clip index has its own list of bindings, so switching back to an earlier clip reuses
    // what was already looked up.
    if (clips_.size() < clips.size()) clips_.resize(clips.size());
    std::vector<Binding>& binds = clips_[static_cast<size_t>(clipIndex)];
    if (binds.size() != clip.tracks.size()) binds.assign(clip.tracks.size(), Binding{});
    // Switching an object on or off can run other code, so the loop condition tests before each
    // track whether the root still exists.
    Ref<GameObject> rootAlive(&root);

    for (size_t i = 0; i < clip.tracks.size() && rootAlive; ++i) {
        const AnimTrack& track = clip.tracks[i];
        Binding& b = binds[i];
        // A changed path starts a fresh binding, which also allows one new log line.
        if (b.path != track.path) b = Binding{track.path};
        GameObject* go = b.object.Get();
        // Empty when the object was never found or has been destroyed. The lookup is then repeated
        // on each call, so an object that appears later is picked up, while `reported` keeps the
        // log to one line.
        if (!go) {
            Transform* t = track.path.empty() ? &root.transform() : root.transform().Find(track.path);
            go = t ? &t->gameObject() : nullptr;
            b.object.Reset(go);
            b.target.Reset();
            b.iface = nullptr;
            if (!go) {
                if (!b.reported)
                    log::Write(who + ": clip \"" + clip.name + "\" track " + std::to_string(i) + " finds no object \"" +
                               track.path + "\"");
                b.reported = true;
                continue;
            }
        }
        // Alpha starts at 1 and the rest at 0.
        std::array<float, 4> v{0, 0, 0, 1};
        if (!track.Sample(clipTime, v)) continue;
        switch (track.property) {
            case AnimProperty::Active: {
                bool on = v[0] != 0;
                // SetActive is called only for a change, not on every frame of the track.
                if (go->activeSelf() != on) go->SetActive(on);
                break;
            }
            case AnimProperty::Position: go->transform().SetLocalPosition({v[0], v[1], v[2]}); break;
            case AnimProperty::Rotation: go->transform().SetLocalEulerAngles({v[0], v[1], v[2]}); break;
            case AnimProperty::Scale: go->transform().SetLocalScale({v[0], v[1], v[2]}); break;
            case AnimProperty::Color:
            case AnimProperty::Fill:
            case AnimProperty::Fov: {
                // The interface pointer is used only while `target` still refers to its component;
                // once that is gone, the object is searched again.
                if (!b.target) {
                    Component* owner = nullptr;
                    b.iface = FindInterface(*go, track.property, owner);
                    b.target.Reset(owner);
                    if (!owner) {
                        if (!b.reported)
                            log::Write(who + ": clip \"" + clip.name + "\" track " + std::to_string(i) + ": " +
                                       go->Path() + " has nothing with " + InterfaceName(track.property) + " to animate");
                        b.reported = true;
                        // Leaves only the switch, so the clip's remaining tracks are still
                        // applied.
                        break;
                    }
                }
                if (track.property == AnimProperty::Color)
                    static_cast<ColorAnimatable*>(b.iface)->SetAnimColor({v[0], v[1], v[2], v[3]});
                else if (track.property == AnimProperty::Fill)
                    static_cast<FillAnimatable*>(b.iface)->SetAnimFill(v[0]);
                else
                    static_cast<FovAnimatable*>(b.iface)->SetAnimFov(v[0]);
                break;
            }
        }
    }
}

}  // namespace hf
