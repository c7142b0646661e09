// A replay file. What parses must print back to lines that parse to the same events.
#include <cstdlib>

#include "backend/headless/InputScript.h"
#include "tests/fuzz/FuzzSupport.h"

// Rejected input ends the run at once. Accepted input goes from text to events, back to text and
// to events again, and abort() is how a broken round trip is reported to the fuzzer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    std::optional<hf::InputScript> script = hf::ParseInputScript(hf::fuzz::Text(data, size), "fuzz.txt", error);
    if (!script) return 0;
    std::string again;
    for (const hf::ScriptedEvent& e : script->events) again += hf::FormatInputEvent(e.frame, e.event) + "\n";
    std::optional<hf::InputScript> back = hf::ParseInputScript(again, "printed", error);
    if (!back || back->events.size() != script->events.size()) std::abort();
    // Events are compared by their printed form, so a difference that printing drops goes unseen.
    for (size_t i = 0; i < back->events.size(); ++i)
        if (hf::FormatInputEvent(back->events[i].frame, back->events[i].event) !=
            hf::FormatInputEvent(script->events[i].frame, script->events[i].event))
            std::abort();
    return 0;
}
