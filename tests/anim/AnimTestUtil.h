#pragma once
#include <gtest/gtest.h>

#include "engine/anim/Clip.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace hf::test {

inline constexpr float kDt = 1.0f / 60.0f;

inline AnimTrack Track(std::string path, AnimProperty p, std::vector<std::vector<float>> keys) {
    AnimTrack t;
    t.path = std::move(path);
    t.property = p;
    t.keys = std::move(keys);
    return t;
}

inline AnimClip Clip(std::string name, float duration, bool loop, std::vector<AnimTrack> tracks) {
    AnimClip c;
    c.name = std::move(name);
    c.duration = duration;
    c.loop = loop;
    c.tracks = std::move(tracks);
    return c;
}

// Writes what game code would write in Update, to show that animation (step 7) wins over it.
struct Writer : Component {
    GameObject* target = nullptr;
    Vec3 position{7, 7, 7};
    bool active = true;
    void Update() override {
        if (!target) return;
        target->transform().SetLocalPosition(position);
        target->SetActive(active);
    }
};

// A load context for designer fields that need no objects, prefabs or assets.
struct PlainContext : LoadContext {
    void DeferObject(const std::string&, std::function<std::string(GameObject*)>) override { Fail("no objects here"); }
    GameObject* Prefab(const std::string&) override { Fail("no prefabs here"); }
    std::shared_ptr<const void> Asset(std::type_index, const std::string&) override { Fail("no assets here"); }
};

struct QuietLog {
    QuietLog() { log::SetEcho(false); }
    ~QuietLog() { log::SetEcho(true); }
};

inline void Steps(World& w, int n, float dt = kDt) {
    for (int i = 0; i < n; ++i) w.Step(dt);
}

}  // namespace hf::test
