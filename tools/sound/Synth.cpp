/*
 * Renders Note descriptions into a mono float buffer and then processes the whole buffer in place.
 * add synthesises one note: an exponential frequency sweep with optional vibrato, a phase
 * accumulator driving one of five waveforms, and an attack-decay-sustain-release envelope; the
 * result is summed into the buffer. Sound that would fall past the buffer's end is dropped.
 * lowPass, echo and normalise each act on every sample, so calling normalise last fixes the final
 * peak.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>

namespace synth {

// Example: note 81 gives 440 · 2^(12/12) = 880 Hz; note 60 gives about 261.6 Hz.
double midi(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// The sample count is truncated: 0.25 s gives 5512 samples at 22050 Hz.
Buffer::Buffer(double seconds) : s_(static_cast<std::size_t>(seconds * kRate), 0.0f) {}

namespace {
// Example with attack 0.005, decay 0.05 and sustain 0.7: at t = 0.03 s the level is 1 − 0.3 ·
// 0.025 / 0.05 = 0.85; after length the level falls linearly to 0 over the release time.
double envelope(const Note& n, double t) {
    if (t < n.attack) return t / n.attack;
    if (t < n.attack + n.decay) return 1.0 - (1.0 - n.sustain) * (t - n.attack) / n.decay;
    if (t < n.length) return n.sustain;
    const double r = (t - n.length) / n.release;
    return r >= 1 ? 0 : n.sustain * (1 - r);
}
}  // namespace

void Buffer::add(const Note& n) {
    // A negative start is clamped to the buffer's first sample.
    const auto first = static_cast<std::size_t>(std::max(0.0, n.start) * kRate);
    const auto count = static_cast<std::size_t>((n.length + n.release) * kRate);
    const double end = n.freqEnd > 0 ? n.freqEnd : n.freq;
    double phase = 0;
    // The seed depends only on the Note, so the same note always gives the same noise.
    uint32_t noise = n.seed * 2654435761u + 1;
    float held = 0;
    for (std::size_t i = 0; i < count && first + i < s_.size(); ++i) {
        const double t = static_cast<double>(i) / kRate, k = t / (n.length + n.release);
        // k runs from 0 to 1 over length plus release, so the frequency moves geometrically from
        // freq to end; for a 500 to 900 Hz sweep it is about 671 Hz at k = 0.5.
        double f = n.freq * std::pow(end / n.freq, k);
        if (n.vibrato > 0) f *= std::pow(2.0, n.vibrato * std::sin(2 * M_PI * 5.5 * t) / 12.0);
        phase += f / kRate;
        // Keeps phase in [0, 1).
        phase -= std::floor(phase);
        double v = 0;
        switch (n.wave) {
            case Wave::Sine: v = std::sin(2 * M_PI * phase); break;
            case Wave::Triangle: v = 4 * std::abs(phase - 0.5) - 1; break;
            case Wave::Square: v = phase < 0.5 ? 0.6 : -0.6; break;
            case Wave::Saw: v = (2 * phase - 1) * 0.6; break;
            case Wave::Noise:
                // Sample-and-hold noise: its pitch follows the frequency.
                if (phase < f / kRate || i == 0) {
                    noise = noise * 1664525u + 1013904223u;
                    // Sixteen of the generator's upper bits, scaled to [-1, 1).
                    held = static_cast<float>((noise >> 8) & 0xFFFF) / 32768.0f - 1.0f;
                }
                v = held;
                break;
        }
        // Voices are summed without clamping, so overlapping notes can exceed 1 until normalise is
        // called.
        s_[first + i] += static_cast<float>(v * n.volume * envelope(n, t));
    }
}

void Buffer::lowPass(double cutoff) {
    // Example: a 4500 Hz cutoff gives a = 1 − exp(−2π · 4500 / 22050) ≈ 0.72.
    const double a = 1 - std::exp(-2 * M_PI * cutoff / kRate);
    double y = 0;
    for (float& s : s_) {
        y += a * (s - y);
        s = static_cast<float>(y);
    }
}

void Buffer::normalise(double peak) {
    float top = 0;
    for (float s : s_) top = std::max(top, std::abs(s));
    // A silent buffer is left as it is, which avoids dividing by zero.
    if (top <= 0) return;
    const float k = static_cast<float>(peak / top);
    for (float& s : s_) s *= k;
}

void Buffer::echo(double delay, double feedback) {
    const auto d = static_cast<std::size_t>(delay * kRate);
    // Indices run upward, so each sample read already holds its own echo: repeats sound at d, 2d,
    // 3d samples, with gains feedback, feedback², and so on.
    for (std::size_t i = d; i < s_.size(); ++i) s_[i] += static_cast<float>(s_[i - d] * feedback);
}

}  // namespace synth
