#pragma once
// Builds clips from small JSON recipes, so that every sound of the game is reviewable text.
//
// A recipe (all times in seconds, frequencies in Hz, gains linear):
//   {
//     "sampleRate": 44100,   // 8000..96000 (default 44100)
//     "channels": 1,         // 1 or 2 (default 1); "pan" of layers and tracks needs 2
//     "length": 0.5,         // required without "sequence"; a sequence derives it from its bars
//     "seed": 1,             // noise is deterministic per recipe, layer and note
//     "gain": 1,             // applied to the mix
//     "peak": -1,            // optional: scale so the loudest sample sits at this many dBFS (-60..0)
//     "loop": false,         // true: tails past the end wrap to the start so the clip loops without
//                            //   a seam (default true with "sequence", false otherwise)
//     "layers": [ layer, ... ],
//     "sequence": { "tempo": 96, "stepsPerBeat": 4, "steps": 16, "tracks": [ track, ... ] },
//     "echo": { "time": 0.33, "feedback": 0.35, "mix": 0.25, "lowpass": 3000 }
//   }
// layer:
//   "osc": "sine" | "square" | "saw" | "triangle" | "noise"      (required)
//   "start", "length"           placement; length is the gate (default: to the end / the note's length)
//   "freq": 440 | {"from": 160, "to": 45, "time": 0.1, "curve": "exp" | "linear"}
//                               a layer of a sequenced instrument without "freq" follows the note,
//                               times "ratio" (default 1) and "detune" cents
//   "env": {"attack", "hold", "decay", "sustain", "release"}   ADSR (sustain 0..1, default 1); the
//                               release runs after the gate
//   "expDecay": 0.1             exponential fall, amplitude exp(-t / expDecay)
//   "filter": {"lowpass": Hz or sweep, "highpass": Hz or sweep, "order": 1..4}   one-pole stages
//   "gain", "pan" (-1..1), "drive" (tanh saturation, 0..20), "duty" (square, 0.05..0.95),
//   "am": {"rate", "depth"}, "vibrato": {"rate", "depth" (semitones)}
// track:
//   "instrument": "kick" | "snare" | "hat" | "openhat" | layer | [layer, ...]
//   "bars": ["C3 - - . E3 ...", ...]   one text per bar with exactly `steps` tokens: a note
//            ("C4", "F#3", "Bb2", chords "A3+C4+E4"), "x" (hit, soft) / "X" (hit, accented),
//            "-" (hold the previous note), "." (rest); "|" is ignored. A track with fewer bars than
//            the longest repeats when its count divides the total.
//   "gain", "pan", "transpose" (semitones)
#include <exception>
#include <memory>
#include <atomic>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/core/Registry.h"

namespace hf {

class Synth {
public:
    // Throws ContentError(file, JSON path, reason) for anything the recipe gets wrong.
    static std::shared_ptr<AudioClip> Build(const Json& recipe, const std::string& name, const std::string& file);
    // The same from text (JSON with comments); malformed text names its line and column. A `stop`
    // set ends the rendering between notes with Stopped.
    static std::shared_ptr<AudioClip> BuildText(const std::string& text, const std::string& name,
                                                const std::string& file, const std::atomic<bool>* stop = nullptr);
    // Reads and checks a recipe without rendering it: a clip of the right length whose samples come
    // later (AudioClip::late). Throws as BuildText does, except for samples that are not numbers,
    // which only rendering finds.
    static std::shared_ptr<AudioClip> MeasureText(const std::string& text, const std::string& name,
                                                  const std::string& file);
    // A rendering made a piece at a time (a layer, a note, the echo, the finish), for a thread with
    // other work between the pieces (the page's one thread): the same samples as BuildText's. The
    // constructor reads the text (malformed text throws there); Step does the next piece and is
    // false once the clip is made (Take gives it); what BuildText throws, Step throws.
    class Rendering {
    public:
        Rendering(const std::string& text, const std::string& name, const std::string& file);
        ~Rendering();
        Rendering(const Rendering&) = delete;
        Rendering& operator=(const Rendering&) = delete;
        bool Step();
        std::shared_ptr<AudioClip> Take();

    private:
        struct Impl;
        std::unique_ptr<Impl> impl_;
    };
    // A rendering that was stopped.
    struct Stopped : std::exception {
        const char* what() const noexcept override { return "the clip was no longer wanted"; }
    };
};

}  // namespace hf
