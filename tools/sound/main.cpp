// sound: synthesises the game's music and effect sounds and writes them as
// OGG Vorbis (mono, 22050 Hz, low quality: small files) under a data folder:
//   data/music/OV_music_belmark_01_v2.ogg   the menu's track (the first one played)
//   data/music/OV_music_belmark_0N.ogg      one track per episode (N = 1..3)
//   data/sfx/jingles/low_timer.ogg          the low-time warning (played looped)
//   data/sfx/<name>.ogg                     the effect sounds the effect files name
//
// Usage: sound <data root>   (the folder that holds "data/")
//
// Everything is deterministic: the same program writes the same files.
#include <cstdio>
#include <functional>
#include <string>

#include "OggWriter.h"
#include "Synth.h"

using namespace synth;

namespace {

// Both values are on libvorbis's quality scale; -0.1 is its lowest setting.
constexpr float kEffectQuality = 0.0f;
constexpr float kMusicQuality = -0.1f;

// --- effects -------------------------------------------------------------------

Note tone(double start, double length, double freq, double volume, Wave wave = Wave::Sine) {
    Note n;
    n.start = start, n.length = length, n.freq = freq, n.volume = volume, n.wave = wave;
    return n;
}
Note sweep(double start, double length, double from, double to, double volume, Wave wave = Wave::Sine) {
    Note n = tone(start, length, from, volume, wave);
    n.freqEnd = to;
    return n;
}
Note noise(double start, double length, double pitch, double volume, uint32_t seed) {
    Note n = tone(start, length, pitch, volume, Wave::Noise);
    // The decay spans 60% of the length and ends on a low sustain, so the noise sounds as a short
    // burst. Effects pass different seeds, so their noise sequences differ.
    n.seed = seed, n.sustain = 0.3, n.decay = length * 0.6;
    return n;
}

// An arpeggio of MIDI notes, `step` seconds apart.
void arpeggio(Buffer& b, std::initializer_list<int> notes, double start, double step, double volume, Wave wave) {
    double t = start;
    for (int m : notes) {
        // Each note lasts 1.2 steps, so it overlaps the next: a step of 0.06 gives 0.072 s notes
        // starting at 0, 0.06 and 0.12.
        b.add(tone(t, step * 1.2, midi(m), volume, wave));
        t += step;
    }
}

struct Effect {
    const char* name;
    double seconds;
    std::function<void(Buffer&)> make;
    // Applied after make and before normalise.
    double cutoff = 0;  // low-pass, 0 for none
};

// Each name is written as data/sfx/<name>.ogg. seconds sets the buffer length, so any release that
// runs past it is cut off.
const Effect kEffects[] = {
    {"swap", 0.25, [](Buffer& b) { b.add(sweep(0, 0.12, 500, 900, 0.6, Wave::Triangle)); }},
    {"swap_bad", 0.35, [](Buffer& b) {
         b.add(sweep(0, 0.1, 500, 800, 0.5, Wave::Triangle));
         b.add(sweep(0.12, 0.12, 800, 400, 0.5, Wave::Triangle));
     }},
    {"match", 0.4, [](Buffer& b) { arpeggio(b, {72, 76, 79}, 0, 0.06, 0.45, Wave::Triangle); }},
    {"match_big", 0.6, [](Buffer& b) { arpeggio(b, {72, 76, 79, 84}, 0, 0.07, 0.45, Wave::Triangle); }},
    {"match_epic", 0.9, [](Buffer& b) {
         arpeggio(b, {72, 76, 79, 84, 88}, 0, 0.07, 0.4, Wave::Triangle);
         arpeggio(b, {60, 64, 67}, 0, 0.1, 0.3, Wave::Sine);
     }},
    {"explode", 0.8, [](Buffer& b) {
         b.add(noise(0, 0.45, 3000, 0.9, 7));
         b.add(sweep(0, 0.4, 140, 40, 0.8));
     }, 2200},
    {"rocket", 0.6, [](Buffer& b) {
         Note n = noise(0, 0.45, 9000, 0.5, 9);
         // The noise's resampling rate falls from 9000 to 1500 Hz, so its hiss darkens as it goes.
         n.freqEnd = 1500;
         b.add(n);
         b.add(sweep(0, 0.4, 300, 1200, 0.25, Wave::Saw));
     }, 5000},
    {"lightning", 0.35, [](Buffer& b) {
         b.add(noise(0, 0.2, 11000, 0.6, 11));
         b.add(sweep(0, 0.2, 1800, 300, 0.3, Wave::Square));
     }},
    {"click", 0.08, [](Buffer& b) { b.add(sweep(0, 0.02, 1800, 900, 0.5, Wave::Square)); }},
    {"click_lock", 0.15, [](Buffer& b) {
         b.add(tone(0, 0.03, 300, 0.5, Wave::Square));
         b.add(noise(0, 0.05, 6000, 0.3, 13));
     }},
    {"button", 0.15, [](Buffer& b) { b.add(sweep(0, 0.05, 900, 1300, 0.5, Wave::Triangle)); }},
    {"win", 1.6, [](Buffer& b) {
         arpeggio(b, {67, 72, 76, 79}, 0, 0.12, 0.4, Wave::Triangle);
         b.add(tone(0.5, 0.7, midi(84), 0.4, Wave::Triangle));
         b.add(tone(0.5, 0.7, midi(76), 0.25, Wave::Sine));
         b.add(tone(0.5, 0.7, midi(60), 0.3, Wave::Sine));
     }},
    {"lose", 1.4, [](Buffer& b) {
         arpeggio(b, {67, 66, 65}, 0, 0.22, 0.4, Wave::Triangle);
         // Starts at 0.66 s, three steps of 0.22 s, just after the falling arpeggio.
         Note n = tone(0.66, 0.5, midi(64), 0.4, Wave::Triangle);
         n.vibrato = 0.4;
         b.add(n);
     }},
    {"unlock", 0.4, [](Buffer& b) {
         b.add(tone(0, 0.04, 2400, 0.35, Wave::Square));
         b.add(tone(0.08, 0.05, 3200, 0.35, Wave::Square));
         b.add(noise(0.08, 0.1, 8000, 0.2, 15));
     }, 7000},
    {"crate", 0.35, [](Buffer& b) {
         b.add(noise(0, 0.15, 1500, 0.8, 17));
         b.add(sweep(0, 0.1, 220, 120, 0.6, Wave::Triangle));
     }, 3000},
    {"stone", 0.4, [](Buffer& b) {
         b.add(noise(0, 0.2, 2500, 0.8, 19));
         b.add(sweep(0, 0.15, 160, 70, 0.6));
     }, 3500},
    {"ice", 0.4, [](Buffer& b) {
         arpeggio(b, {96, 91, 100}, 0, 0.04, 0.25, Wave::Sine);
         b.add(noise(0, 0.12, 10000, 0.35, 21));
     }},
    {"snow", 0.35, [](Buffer& b) { b.add(noise(0, 0.2, 4000, 0.5, 23)); }, 2500},
    {"vine", 0.35, [](Buffer& b) {
         b.add(noise(0, 0.15, 5000, 0.4, 25));
         b.add(sweep(0, 0.15, 600, 300, 0.25, Wave::Triangle));
     }, 4000},
    {"coin", 0.5, [](Buffer& b) {
         b.add(tone(0, 0.06, midi(88), 0.4, Wave::Square));
         b.add(tone(0.07, 0.25, midi(93), 0.4, Wave::Square));
     }, 6000},
    {"powerup", 0.7, [](Buffer& b) {
         b.add(sweep(0, 0.4, 300, 1200, 0.35, Wave::Triangle));
         arpeggio(b, {84, 88, 91}, 0.3, 0.06, 0.25, Wave::Sine);
     }},
    {"ready", 0.9, [](Buffer& b) {
         arpeggio(b, {79, 84, 88, 91, 96}, 0, 0.06, 0.3, Wave::Sine);
         // The echo acts on the whole buffer, so all five notes repeat 0.12 s later at 30%, then
         // 9%.
         b.echo(0.12, 0.3);
     }},
};

// --- music ---------------------------------------------------------------------

struct Track {
    const char* file;
    double bpm;
    int root;                     // MIDI note of the key
    // Rows are picked by bar % 4, so the progression plays twice in eight bars.
    int chords[4][3];             // four chords, semitones above the root
    // Indexed by the melody's degree, 0 to 6.
    int melodyScale[7];           // the scale the melody walks
    uint32_t seed;                // the melody's sequence
    double lead;                  // the lead's volume
    Wave leadWave;
};

const Track kTracks[] = {
    {"data/music/OV_music_belmark_01_v2.ogg", 92, 60, {{0, 4, 7}, {-3, 0, 4}, {5, 9, 12}, {7, 11, 14}}, {0, 2, 4, 5, 7, 9, 11}, 101, 0.22, Wave::Sine},
    {"data/music/OV_music_belmark_01.ogg", 112, 55, {{0, 4, 7}, {5, 9, 12}, {-3, 0, 4}, {7, 11, 14}}, {0, 2, 4, 7, 9, 12, 14}, 202, 0.2, Wave::Triangle},
    {"data/music/OV_music_belmark_02.ogg", 104, 57, {{0, 3, 7}, {-4, 0, 3}, {-2, 2, 5}, {-5, -1, 2}}, {0, 2, 3, 5, 7, 8, 10}, 303, 0.2, Wave::Triangle},
    {"data/music/OV_music_belmark_03.ogg", 120, 62, {{0, 3, 7}, {5, 9, 12}, {-2, 2, 5}, {0, 3, 7}}, {0, 2, 3, 5, 7, 9, 10}, 404, 0.18, Wave::Square},
};

// Eight bars of four beats over the four chords twice: pad, bass, drums and
// a melody that walks the scale. The last bar leads back to the first, so
// the track loops.
std::vector<float> music(const Track& tr) {
    // Seconds per beat: 92 bpm gives about 0.652 s.
    const double beat = 60.0 / tr.bpm;
    const int bars = 8;
    // Thirty-two beats plus a 0.05 s tail; at 92 bpm that is about 20.92 s. Releases that run past
    // the end are cut off.
    Buffer b(bars * 4 * beat + 0.05);
    uint32_t s = tr.seed;
    // A linear congruential sequence that returns values in [0, n) taken from bit 16 upward. Every
    // call advances the shared state, so adding or removing a call changes every later note and
    // the written bytes.
    auto next = [&s](int n) {
        s = s * 1103515245u + 12345u;
        return static_cast<int>((s >> 16) % static_cast<uint32_t>(n));
    };
    int degree = 0;
    for (int bar = 0; bar < bars; ++bar) {
        const auto& chord = tr.chords[bar % 4];
        const double t0 = bar * 4 * beat;
        for (int k = 0; k < 3; ++k) {
            // Each pad note lasts the bar minus 0.1 s, and its 0.1 s release ends on the next bar
            // line.
            Note pad = tone(t0, 4 * beat - 0.1, midi(tr.root + chord[k]), 0.07, Wave::Triangle);
            pad.attack = 0.2, pad.release = 0.1;
            b.add(pad);
        }
        for (int q = 0; q < 4; ++q) {
            const double t = t0 + q * beat;
            // Beats 0 and 2 play the chord's first tone an octave below the root; beats 1 and 3
            // play its third tone two octaves down. With root 60 and chord {0, 4, 7}, that gives
            // 48, then 43.
            Note bass = tone(t, beat * 0.6, midi(tr.root - 12 + chord[q % 2 == 0 ? 0 : 2] - (q % 2 ? 12 : 0)), 0.28, Wave::Triangle);
            b.add(bass);
            // A kick on every beat, louder on beats 0 and 2.
            Note kick = sweep(t, 0.08, 120, 45, q % 2 == 0 ? 0.5 : 0.25);
            kick.release = 0.04;
            b.add(kick);
            // An off-beat hi-hat whose seed follows the beat position.
            b.add(noise(t + beat / 2, 0.03, 9000, 0.09, 31 + q));
            // A snare on the second and fourth beats, with its seed following the bar.
            if (q % 2 == 1) b.add(noise(t, 0.08, 3000, 0.16, 37 + bar));
        }
        // The melody: eighth notes with rests, stepping along the scale.
        for (int e = 0; e < 8; ++e) {
            // In bars 3 and 7 the last two eighths are silent.
            if (bar % 4 == 3 && e >= 6) break;  // breathe before the turn
            // A draw of 0 out of 5 leaves this eighth as a rest.
            if (next(5) == 0) continue;
            // The melody moves by −2 to +2 degrees and is clamped to the scale's seven entries.
            degree = std::clamp(degree + next(5) - 2, 0, 6);
            // Eighths 0 and 4 play a random tone of the current chord instead of the scale degree.
            const bool onChord = e % 4 == 0;
            const int note = tr.root + 12 + (onChord ? chord[next(3)] : tr.melodyScale[degree]);
            Note lead = tone(t0 + e * beat / 2, beat / 2 * 0.8, midi(note), tr.lead, tr.leadWave);
            lead.vibrato = 0.08;
            b.add(lead);
        }
    }
    // The echo is added before filtering and normalising, so its repeats are filtered too and
    // count toward the peak.
    b.echo(beat * 0.75, 0.22);
    b.lowPass(4500);
    b.normalise(0.8);
    return b.samples();
}

// The low-time warning: two short high beeps per second, looped.
std::vector<float> lowTimer() {
    // The buffer is one second long, so when it is looped the two beeps repeat every second.
    Buffer b(1.0);
    b.add(tone(0, 0.07, 1760, 0.5, Wave::Square));
    b.add(tone(0.15, 0.07, 1760, 0.5, Wave::Square));
    b.lowPass(6000);
    b.normalise(0.7);
    return b.samples();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sound <data root>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    bool ok = true;
    int count = 0;
    // A failed file is reported and remembered, but the remaining files are still written.
    auto write = [&](const std::vector<float>& samples, float quality, const std::string& rel) {
        if (!writeOgg(samples, kRate, quality, root / rel)) {
            std::fprintf(stderr, "sound: cannot write %s\n", rel.c_str());
            ok = false;
        }
        // Failed files are counted as well; the count is printed only when every write succeeded.
        ++count;
    };
    for (const Effect& e : kEffects) {
        Buffer b(e.seconds);
        e.make(b);
        if (e.cutoff > 0) b.lowPass(e.cutoff);
        // Normalising last sets every effect's peak to 0.85, however loud its notes are.
        b.normalise(0.85);
        write(b.samples(), kEffectQuality, std::string("data/sfx/") + e.name + ".ogg");
    }
    write(lowTimer(), kEffectQuality, "data/sfx/jingles/low_timer.ogg");
    for (const Track& t : kTracks) write(music(t), kMusicQuality, t.file);
    // Exit code 1 means a write failed; 2 means the usage was wrong.
    if (!ok) return 1;
    std::printf("sound: %i files written\n", count);
    return 0;
}
