/*
 * Keeps two lists of voices: one the frame thread edits and moves by elapsed time, one the device
 * thread renders sample by sample. Edits on the frame side only set dirty_; Advance then publishes
 * a snapshot through the link, and the next Mix takes it, merges it into the device list by id and
 * renders. Both lists are ordered by id, which the binary searches and the merge rely on. Stops,
 * pauses and gain changes are ramped on the device side so that they do not click.
 */
#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hf {

// ---- MixLink ----

void MixLink::Publish(std::vector<VoiceState>& snapshot) {
    std::lock_guard lock(mutex_);
    slot_.swap(snapshot);
    fresh_ = true;
}

bool MixLink::Take(std::vector<VoiceState>& out) {
    std::lock_guard lock(mutex_);
    if (!fresh_) return false;
    slot_.swap(out);
    fresh_ = false;
    return true;
}

// ---- frame thread ----

namespace {
// A place in a clip of `length` seconds; NaN counts as the start.
double InClip(double seconds, double length) { return std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, length); }
}  // namespace

Mixer::Voice* Mixer::Find(VoiceId id) {
    auto it = std::lower_bound(voices_.begin(), voices_.end(), id,
                               [](const Voice& v, VoiceId x) { return v.state.id < x; });
    return it != voices_.end() && it->state.id == id ? &*it : nullptr;
}

const Mixer::Voice* Mixer::Find(VoiceId id) const { return const_cast<Mixer*>(this)->Find(id); }

// Ids are handed out once and not reused, so an id kept after its voice ended finds nothing and
// the other calls ignore it. The clip is checked before an id is spent.
VoiceId Mixer::Play(std::shared_ptr<const AudioClip> clip, float gain, bool loop, double startSeconds) {
    if (!clip || clip->frames() == 0 || clip->sampleRate <= 0) return 0;
    Voice v;
    v.state.id = nextId_++;
    v.state.clip = std::move(clip);
    v.state.position = InClip(startSeconds, v.state.clip->lengthExact());
    // With 0 as the first argument, std::max also turns NaN into 0.
    v.state.gain = std::max(0.f, gain);
    v.state.loop = loop;
    voices_.push_back(std::move(v));  // ids grow, so the order holds
    dirty_ = true;
    return voices_.back().state.id;
}

void Mixer::Stop(VoiceId id) {
    auto it = std::lower_bound(voices_.begin(), voices_.end(), id,
                               [](const Voice& v, VoiceId x) { return v.state.id < x; });
    if (it == voices_.end() || it->state.id != id) return;
    voices_.erase(it);
    dirty_ = true;
}

void Mixer::SetPaused(VoiceId id, bool paused) {
    if (Voice* v = Find(id); v && v->state.paused != paused) {
        v->state.paused = paused;
        dirty_ = true;
    }
}

void Mixer::SetGain(VoiceId id, float gain) {
    gain = std::max(0.f, gain);
    if (Voice* v = Find(id); v && v->state.gain != gain) {
        v->state.gain = gain;
        dirty_ = true;
    }
}

void Mixer::SetLoop(VoiceId id, bool loop) {
    if (Voice* v = Find(id); v && v->state.loop != loop) {
        v->state.loop = loop;
        dirty_ = true;
    }
}

void Mixer::Seek(VoiceId id, double seconds) {
    if (Voice* v = Find(id)) {
        v->state.position = InClip(seconds, v->state.clip->lengthExact());
        // The device follows its own cursor and ignores a published position unless this count
        // differs from the one it last saw, so even a seek to an unchanged position takes effect
        // there.
        ++v->state.seek;
        dirty_ = true;
    }
}

bool Mixer::IsActive(VoiceId id) const { return id != 0 && Find(id) != nullptr; }

bool Mixer::IsPaused(VoiceId id) const {
    const Voice* v = Find(id);
    return v && v->state.paused;
}

double Mixer::Position(VoiceId id) const {
    const Voice* v = Find(id);
    return v ? v->state.position : 0.0;
}

void Mixer::Advance(double seconds) {
    seconds = std::max(0.0, seconds);
    for (size_t i = 0; i < voices_.size();) {
        Voice& v = voices_[i];
        // The first Advance after Play leaves a voice where it was put, so time from before it
        // existed is not counted. A voice that is paused by then uses up that grace as well.
        if (v.fresh || v.state.paused) {
            v.fresh = false;
            ++i;
            continue;
        }
        const double length = v.state.clip->lengthExact();
        v.state.position += seconds;
        if (v.state.position >= length) {
            if (v.state.loop && length > 0) {
                // Keeps the overshoot: a 2 s loop at 1.9 s moved on by 0.3 s lands at 0.2 s.
                v.state.position = std::fmod(v.state.position, length);
            } else {
                // The next voice slides into slot i, so i must not be advanced here.
                voices_.erase(voices_.begin() + static_cast<std::ptrdiff_t>(i));
                dirty_ = true;
                continue;
            }
        }
        ++i;
    }
    // Movement alone does not count as a change, since the device keeps its own time.
    if (!dirty_) return;
    dirty_ = false;
    outgoing_.clear();
    outgoing_.reserve(voices_.size());
    for (const Voice& v : voices_) outgoing_.push_back(v.state);
    link_.Publish(outgoing_);
    outgoing_.clear();  // what came back: an untaken snapshot, or the device's spent one
}

// ---- device thread ----

void Mixer::SetOutputRate(int hz) {
    std::lock_guard lock(renderMutex_);
    // Render divides by this rate, so zero or less is ignored.
    if (hz > 0) outputRate_ = hz;
}

// Walks both id-ordered lists side by side. With device voices 1, 2, 4 and a snapshot of 2, 5,
// voice 1 is marked removed, 2 takes the new settings but keeps its cursor, 4 is marked removed
// and 5 is created. Removed voices stay in the list until Mix finds them silent or finished.
void Mixer::MergeSnapshot() {
    std::vector<DeviceVoice>& merged = merging_;  // reused, so a merge rarely allocates
    merged.clear();
    merged.reserve(incoming_.size() + device_.size());
    size_t d = 0;
    for (const VoiceState& s : incoming_) {
        while (d < device_.size() && device_[d].id < s.id) {
            // Gone from the frame thread's list: fade out rather than cut.
            device_[d].removed = true;
            merged.push_back(std::move(device_[d++]));
        }
        if (d < device_.size() && device_[d].id == s.id) {
            DeviceVoice v = std::move(device_[d++]);
            v.gain = s.gain;
            v.loop = s.loop;
            v.paused = s.paused;
            // Only a new seek count moves the cursor. It also revives a voice that had played out,
            // and fades it in from silence because the wave jumps.
            if (v.seek != s.seek) {
                v.seek = s.seek;
                v.cursor = s.position * v.clip->sampleRate;
                v.finished = false;
                v.current = 0;
            }
            merged.push_back(std::move(v));
        } else {
            DeviceVoice v;
            v.id = s.id;
            v.clip = s.clip;
            v.cursor = s.position * s.clip->sampleRate;
            v.gain = s.gain;
            v.loop = s.loop;
            v.paused = s.paused;
            v.seek = s.seek;
            // A voice from its first sample starts at once (a gunshot's crack); one picked up mid-way
            // fades in.
            v.current = s.position == 0 && !s.paused ? s.gain : 0.f;
            merged.push_back(std::move(v));
        }
    }
    for (; d < device_.size(); ++d) {
        device_[d].removed = true;
        merged.push_back(std::move(device_[d]));
    }
    device_.swap(merged);
    merged.clear();  // moved-from voices only
}

namespace {
float AsFloat(float x) { return x; }
float AsFloat(int16_t x) { return FromPcm16(x); }
}  // namespace

// Adds the voice on top of what `out` already holds and leaves cursor and current ready for the
// next block. Once finished is set there is nothing more to play, and Mix skips the voice.
void Mixer::Render(DeviceVoice& v, float* out, size_t frames, int channels) {
    const AudioClip& c = *v.clip;
    const size_t n = c.frames();
    const int cc = c.channels;
    if (n == 0 || cc <= 0) {
        v.finished = true;
        return;
    }
    // A voice put at the very end of its clip (or a place that rounds to it) has no frame there.
    if (!(v.cursor >= 0) || !std::isfinite(v.cursor)) v.cursor = 0;
    if (v.cursor >= static_cast<double>(n)) {
        if (!v.loop) {
            v.finished = true;
            return;
        }
        v.cursor = std::fmod(v.cursor, static_cast<double>(n));
    }
    // Clip frames per output frame: a 22050 Hz clip on a 44100 Hz device steps by 0.5, so every
    // second output frame falls halfway between two clip frames.
    const double step = static_cast<double>(c.sampleRate) / outputRate_;
    const float ramp = 1.f / (0.005f * static_cast<float>(outputRate_));  // 5 ms from full to silent
    const bool silencing = v.paused || v.removed;
    const float target = silencing ? 0.f : v.gain;
    const SampleView data = c.Data();
    if (!data) {
        // Samples still being made: time runs on in silence, and they fade in at the right place.
        v.current = 0;
        // current is 0 by now, so Mix can drop a removed voice, while a paused one keeps its
        // place.
        if (silencing) return;
        v.cursor += step * static_cast<double>(frames);
        if (v.cursor >= static_cast<double>(n)) {
            if (v.loop) v.cursor = std::fmod(v.cursor, static_cast<double>(n));
            else v.finished = true;
        }
        return;
    }
    // One loop per sample form, so the form is not asked again for every sample.
    auto play = [&](const auto* samples) {
        for (size_t i = 0; i < frames; ++i) {
            if (silencing && v.current <= 0.f) {
                v.current = 0;
                return;  // paused (cursor held) or faded out
            }
            if (v.current < target) v.current = std::min(target, v.current + ramp);
            else if (v.current > target) v.current = std::max(target, v.current - ramp);
            const size_t i0 = static_cast<size_t>(v.cursor);
            const float frac = static_cast<float>(v.cursor - static_cast<double>(i0));
            size_t i1 = i0 + 1;
            // In a loop the last frame blends towards the first, so the seam is interpolated like
            // any other step; otherwise it blends with itself rather than reading past the end.
            if (i1 >= n) i1 = v.loop ? 0 : i0;
            auto at = [&](size_t f, int ch) { return AsFloat(samples[f * static_cast<size_t>(cc) + static_cast<size_t>(ch)]); };
            auto sample = [&](int ch) { return at(i0, ch) + (at(i1, ch) - at(i0, ch)) * frac; };
            float* o = out + i * static_cast<size_t>(channels);
            if (cc == 1) {
                const float s = sample(0) * v.current;
                for (int ch = 0; ch < channels; ++ch) o[ch] += s;
            } else if (channels == 1) {
                o[0] += 0.5f * (sample(0) + sample(1)) * v.current;
            } else {
                o[0] += sample(0) * v.current;
                o[1] += sample(1) * v.current;
            }
            v.cursor += step;
            if (v.cursor >= static_cast<double>(n)) {
                if (v.loop) {
                    v.cursor = std::fmod(v.cursor, static_cast<double>(n));
                } else {
                    v.finished = true;
                    return;
                }
            }
        }
    };
    if (data.f) play(data.f);
    else play(data.pcm16);
}

void Mixer::Mix(float* out, size_t frames, int channels) {
    if (!out || channels <= 0) return;
    std::memset(out, 0, frames * static_cast<size_t>(channels) * sizeof(float));
    std::lock_guard lock(renderMutex_);
    // Merging before rendering lets a published change take effect from the first sample of this
    // block.
    if (link_.Take(incoming_)) MergeSnapshot();
    for (DeviceVoice& v : device_)
        if (!v.finished) Render(v, out, frames, channels);
    // A finished voice stays (silent) until the frame thread drops it too, so a later snapshot that
    // still lists it cannot start it again.
    device_.erase(std::remove_if(device_.begin(), device_.end(),
                                 [](const DeviceVoice& v) { return v.removed && (v.finished || v.current <= 0.f); }),
                  device_.end());
    // Runs on silent blocks too, so the limiter's release goes on in step with the output.
    limiter_.Process(out, frames, channels, outputRate_);
}

}  // namespace hf
