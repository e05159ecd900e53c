// A small deterministic synthesiser: mono float samples at kRate, voices
// mixed into a buffer at a time in seconds. No wall clock, no shared
// random state: noise comes from a seeded sequence per call.
#pragma once

#include <cstdint>
#include <vector>

namespace synth {

constexpr int kRate = 22050;

enum class Wave { Sine, Triangle, Square, Saw, Noise };

struct Note {
    double start = 0;      // seconds
    double length = 0.2;   // seconds, before the release
    double freq = 440;     // Hz at the start
    double freqEnd = 0;    // Hz at the end (0: no sweep)
    double volume = 0.5;
    Wave wave = Wave::Sine;
    double attack = 0.005, decay = 0.05, sustain = 0.7, release = 0.08;
    double vibrato = 0;    // depth in semitones at 5.5 Hz
    uint32_t seed = 1;     // noise sequence
};

class Buffer {
public:
    explicit Buffer(double seconds);
    void add(const Note& n);
    // A one-pole low-pass over the whole buffer (cutoff in Hz).
    void lowPass(double cutoff);
    // Scales so that the loudest sample is `peak`.
    void normalise(double peak);
    // A short echo: `delay` seconds, each repeat `feedback` as loud.
    void echo(double delay, double feedback);
    const std::vector<float>& samples() const { return s_; }

private:
    std::vector<float> s_;
};

// The frequency of a MIDI note number (69 = A 440).
double midi(double note);

}  // namespace synth
