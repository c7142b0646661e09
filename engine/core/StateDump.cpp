/*
 * Keeps a process-wide table of named functions and runs all of them, or one, to fill a JSON
 * object. The mutex is held only while the table is changed or copied from. The functions run on
 * copies after it is released, so they can change the table themselves.
 */
#include "engine/core/StateDump.h"

#include <map>
#include <mutex>

#include "engine/core/Json.h"

namespace hf {
namespace {
struct Dumpers {
    std::mutex mutex;
    std::map<std::string, StateDumper> byName;
};
Dumpers& TheDumpers() {
    static Dumpers d;
    return d;
}
}  // namespace

void RegisterStateDumper(const std::string& name, StateDumper fn) {
    Dumpers& d = TheDumpers();
    std::lock_guard lock(d.mutex);
    d.byName[name] = std::move(fn);
}

void UnregisterStateDumper(const std::string& name) {
    Dumpers& d = TheDumpers();
    std::lock_guard lock(d.mutex);
    d.byName.erase(name);
}

nlohmann::json DumpState(World& world) {
    std::map<std::string, StateDumper> copy;
    {
        Dumpers& d = TheDumpers();
        std::lock_guard lock(d.mutex);
        copy = d.byName;  // a contributor may register another without deadlocking
    }
    nlohmann::json out = nlohmann::json::object();
    for (auto& [name, fn] : copy) {
        // An empty std::function can be registered, and calling it would throw.
        if (!fn) continue;
        try {
            fn(world, out);
        } catch (const std::exception& e) {
            // Fields written before the exception stay in the result.
            out["dumpErrors"][name] = e.what();
        } catch (...) {
            out["dumpErrors"][name] = "unknown error";
        }
    }
    return out;
}

nlohmann::json DumpStatePart(World& world, const std::string& name) {
    StateDumper fn;
    {
        Dumpers& d = TheDumpers();
        std::lock_guard lock(d.mutex);
        auto it = d.byName.find(name);
        if (it != d.byName.end()) fn = it->second;
    }
    nlohmann::json out = nlohmann::json::object();
    // Unlike in DumpState, an exception here reaches the caller.
    if (fn) fn(world, out);
    return out;
}

}  // namespace hf
