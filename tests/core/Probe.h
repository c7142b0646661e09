#pragma once
// A component that writes each lifecycle call it gets into a shared journal ("A.Awake", ...).
#include <string>
#include <vector>

#include "engine/core/World.h"

namespace hf::test {

using Journal = std::vector<std::string>;

class Probe : public Component {
public:
    Probe() = default;
    Probe(Journal* j, std::string tag) : journal(j), tag(std::move(tag)) {}

    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnApplicationPause(bool paused) override { Note(paused ? "Pause" : "Resume"); }

    void Note(const std::string& what) {
        if (journal) journal->push_back(tag + "." + what);
    }

    Journal* journal = nullptr;
    std::string tag;
};

// The journal entries that start with `prefix`, in order.
inline Journal Only(const Journal& j, const std::string& prefix) {
    Journal out;
    for (auto& e : j)
        if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
}

constexpr float kFrame = 1.0f / 60.0f;

}  // namespace hf::test
