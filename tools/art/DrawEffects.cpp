// Effect pictures (short frame animations: pops, explosions, dust, shards)
// and every effect file the board and the scenes start, with their sounds.
#include <cmath>
#include <cstdio>
#include <sstream>

#include "Art.h"
#include "Shapes.h"

namespace art {

namespace {

// Draws the effect pictures and writes the effect files that play them. Each picture is a
// four-frame animation: burst and fireball paint a frame for a time t, and animation samples t at
// 0.25, 0.5, 0.75 and 1. It saves each frame as a PNG and then writes a sprite file that lists the
// frames. The Fx builder puts together one effect element from sounds, centred sprites and
// flights, and write saves it under data/effects/. pictures runs before the effect files, which
// refer to its sprite files by name.
const std::string kGfx = "data/gfx/effects/";
const std::string kFx = "data/effects/";
constexpr int kFrames = 4;

// --- pictures ----------------------------------------------------------------

// A burst of `count` particles flying out from the centre with a fading
// ring: frame i of kFrames (t from 0.25 to 1).
Canvas burst(int size, double t, RGBA colour, int count, double particle, bool ring, uint32_t seed) {
    // Every frame starts a new canvas and a new Scatter from the same seed. This lets a particle
    // keep its angle and speed while t moves it outwards.
    Canvas cv(size, size);
    const double c = size / 2.0, reach = size * 0.46;
    // Both the ring and the particles fade as t grows. At t=0.25 the factor is 1-0.75·0.0625≈0.95,
    // and at t=1 it is 0.25.
    const float fadeK = static_cast<float>(1.0 - 0.75 * t * t);
    if (ring) {
        // With size 64, reach is 29.44. The ring grows from 0.51·reach≈15 at t=0.25 to the full
        // reach at t=1, and its width shrinks from 0.95·3.2≈3 to 0.2·3.2≈0.6.
        const double r = reach * (0.35 + 0.65 * t);
        fill(cv, fade(lighter(colour, 0.5f), fadeK * 0.8f), Box{0, 0, size, size}, ringShape(c, c, r, size * 0.05 * (1.2 - t)));
    }
    Scatter sc{seed};
    for (int i = 0; i < count; ++i) {
        // Particle i sits in its own 2π/count sector, pushed forward by up to 0.6 of a sector.
        // This spreads particles evenly round the circle without a rigid pattern.
        const double a = (i + sc.next() * 0.6) * 2 * M_PI / count, speed = 0.55 + 0.45 * sc.next();
        // Distance grows from a quarter of reach·speed to all of it. The radius shrinks as t
        // rises, to 0.55× at t=1, and varies by 0.7–1.2 per particle.
        const double d = reach * speed * (0.25 + 0.75 * t), pr = particle * (1.15 - 0.6 * t) * (0.7 + 0.5 * sc.next());
        const double x = c + d * std::cos(a), y = c + d * std::sin(a);
        const Box b = boxAround(x, y, pr + 1);
        // Each particle is a darker disc with a smaller lighter disc set towards its upper left,
        // which reads as a highlight. The box bounds the fill to the particle.
        fill(cv, fade(darker(colour, 0.25f), fadeK), b, discShape(x, y, pr));
        fill(cv, fade(lighter(colour, 0.45f), fadeK), b, discShape(x - pr * 0.25, y - pr * 0.25, pr * 0.55));
    }
    // With t sampled at 0.25, 0.5, 0.75 and 1, only the first frame gets the white central flash.
    if (t < 0.3) fill(cv, RGBA{1, 1, 1, 0.8f}, Box{0, 0, size, size}, discShape(c, c, size * 0.16));
    return cv;
}

// A fireball growing into smoke.
Canvas fireball(int size, double t) {
    Canvas cv(size, size);
    const double c = size / 2.0;
    // The fixed seed gives every frame the same blob layout, so the fireball grows in place
    // instead of jumping about.
    Scatter sc{17};
    // The fire colour moves between the two hues as t rises. The smoke gets more opaque, with
    // alpha from 0.375 at t=0.25 to 0.75 at t=1.
    const RGBA fire = mix(rgb(0xFFEB3B), rgb(0xE65100), static_cast<float>(t));
    const RGBA smoke = rgb(0x424242, static_cast<float>(0.25 + 0.5 * t));
    for (int i = 0; i < 9; ++i) {
        const double a = i * 2 * M_PI / 9 + sc.next(), d = size * (0.1 + 0.22 * t) * (0.6 + 0.4 * sc.next());
        const double r = size * (0.14 + 0.14 * t) * (0.7 + 0.3 * sc.next());
        const double x = c + d * std::cos(a), y = c + d * std::sin(a);
        // Blobs mix towards smoke only past t=0.5. The frame at t=0.75 is a half-and-half mix, and
        // the frame at t=1 is pure smoke.
        fill(cv, t > 0.5 ? mix(fire, smoke, static_cast<float>((t - 0.5) * 2)) : fire, boxAround(x, y, r + 1), discShape(x, y, r));
    }
    if (t < 0.8) {
        // The hot core shrinks and fades as t rises. At size 96 and t=0.25 its radius is 14.4. It
        // is left out at t≥0.8, so only the first three frames have it.
        const double r = size * 0.2 * (1 - t);
        fill(cv, rgb(0xFFFDE7, static_cast<float>(1 - t)), boxAround(c, c, r + 1), discShape(c, c, r));
    }
    return cv;
}

// A small pictured animation: kFrames pictures and the sprite file naming them.
void animation(Output& out, const std::string& name, const std::function<Canvas(double)>& frame, int fps = 16) {
    std::vector<std::string> frames;
    int size = 0;
    for (int i = 1; i <= kFrames; ++i) {
        // t is i/kFrames, so the last frame is exactly t=1, the state at which burst and fireball
        // have fully faded.
        const Canvas cv = frame(static_cast<double>(i) / kFrames);
        // The sprite size comes from the last frame's width. All frames come from the same size
        // argument, so any frame would give the same value.
        size = cv.w;
        // Frames are numbered from 1, for example data/gfx/effects/pop3_1.png up to pop3_4.png.
        const std::string path = kGfx + name + "_" + std::to_string(i) + ".png";
        out.image(cv, path);
        frames.push_back(path);
    }
    // A single "default" animation lists the four frame paths in order at the given fps. The
    // default is 16 fps, and the slower effects pass 12.
    out.text(kGfx + name + ".sprite.xml", spriteFile(size, size, {{"default", frames, fps, false}}));
}

void pictures(Output& out) {
    // pop1 to pop6 use the ball colours 1–6, each with its own seed (12–17). The lambda captures
    // colour by reference, which holds only because animation calls it before the loop moves on.
    for (int colour = 1; colour <= 6; ++colour)
        animation(out, "pop" + std::to_string(colour),
                  [&](double t) { return burst(64, t, ballColour(colour), 8, 4.5, true, 11u + colour); });
    // pop0 is the neutral pop, which popColour returns for codes without a ball colour.
    animation(out, "pop0", [](double t) { return burst(64, t, rgb(0xECEFF1), 8, 4.5, true, 3); });
    animation(out, "sparkle", [](double t) { return burst(96, t, rgb(0xFFD54F), 12, 5, true, 5); });
    animation(out, "rainbow", [](double t) {
        // A white burst is the base, with six coloured discs circling over it.
        Canvas cv = burst(96, t, rgb(0xFFFFFF), 6, 3, true, 9);
        for (int colour = 1; colour <= 6; ++colour) {
            // The discs sit 60° apart and turn by t radians. They move out from 12 to 40 pixels
            // from the centre (48, 48) of the 96-pixel canvas as t goes to 1.
            const double a = colour * M_PI / 3 + t, d = 40 * (0.3 + 0.7 * t);
            const double x = 48 + d * std::cos(a), y = 48 + d * std::sin(a);
            fill(cv, fade(ballColour(colour), static_cast<float>(1 - 0.6 * t)), boxAround(x, y, 8), discShape(x, y, 6 * (1.2 - 0.5 * t)));
        }
        return cv;
    });
    animation(out, "explosion", [](double t) { return fireball(96, t); }, 12);
    // A count of zero draws no particles, so the shockwave is the expanding ring plus the
    // first-frame flash.
    animation(out, "shockwave", [](double t) { return burst(128, t, rgb(0xFFF8E1), 0, 0, true, 1); }, 12);
    // The dust, puff, leaves and coins bursts have no ring. They are only a spray of particles.
    animation(out, "dust_wood", [](double t) { return burst(64, t, rgb(0xA1887F), 10, 5, false, 21); }, 12);
    animation(out, "dust_stone", [](double t) { return burst(64, t, rgb(0x90A4AE), 10, 5.5, false, 23); }, 12);
    animation(out, "shards", [](double t) { return burst(64, t, rgb(0xB3E5FC), 9, 4, true, 25); });
    animation(out, "puff", [](double t) { return burst(64, t, rgb(0xFFFFFF), 7, 7, false, 27); }, 12);
    animation(out, "leaves", [](double t) { return burst(64, t, rgb(0x7CB342), 7, 4.5, false, 29); }, 12);
    animation(out, "metal", [](double t) { return burst(64, t, rgb(0xCFD8DC), 10, 3, true, 31); });
    animation(out, "coins", [](double t) { return burst(96, t, rgb(0xFFC107), 10, 6, false, 33); }, 12);
    // The remove-colour bolt: bright in the middle, soft at its sides.
    Canvas bolt(16, 64);
    // The whole 16×64 strip is filled. Alpha is 1-d² with d the distance from the centre column
    // over 8: 1 at x=8, 0.75 at x=4, and 0 at both edges.
    fillShaded(bolt, 0, 0, 16, 64, [](double, double) { return true; }, [](double x, double) {
        const double d = std::abs(x - 8) / 8;
        return RGBA{1, 1, 1, static_cast<float>(std::clamp(1.0 - d * d, 0.0, 1.0))};
    });
    out.image(bolt, kGfx + "bolt.png");
}

// --- effect files ------------------------------------------------------------

struct Fx {
    // The effect's XML is built up in this stream. The constructor opens the element, and str()
    // closes it.
    std::ostringstream s;
    explicit Fx(double duration = -1) {
        s << "<effect";
        // A negative duration, the default, leaves the attribute out. Only effects that pass a
        // duration get one.
        if (duration >= 0) s << " duration=\"" << duration << "\"";
        s << ">\n";
    }
    Fx& sound(const std::string& name, double delay = 0) {
        s << "  <sound file=\"data/sfx/" << name << ".ogg\"";
        // The delay attribute is written only for a positive delay, so a delay of 0 gives a bare
        // sound tag.
        if (delay > 0) s << " delay=\"" << delay << "\"";
        s << "/>\n";
        return *this;
    }
    // A one-shot animation of data/gfx/effects/<name>.sprite.xml, centred, size × size.
    Fx& sprite(const std::string& name, int size, int dx = 0, int dy = 0) {
        // x and y are offsets minus half the size, so the sprite is centred on (dx, dy). A size of
        // 72 with no offset gives x=y=-36.
        s << "  <sprite file=\"" << kGfx << name << ".sprite.xml\" x=\"" << dx - size / 2 << "\" y=\"" << dy - size / 2
          << "\" width=\"" << size << "\" height=\"" << size << "\"/>\n";
        return *this;
    }
    // A flight carrying a picture; its destination is set by the caller.
    Fx& fly(const std::string& image, int size, double time) {
        // The image is centred on the flight's origin the same way. The element is always named
        // "fly", and the caller sets where it goes.
        s << "  <fly name=\"fly\" flyTime=\"" << time << "\">\n    <image image=\"" << image << "\" x=\"" << -size / 2
          << "\" y=\"" << -size / 2 << "\" width=\"" << size << "\" height=\"" << size << "\"/>\n  </fly>\n";
        return *this;
    }
    Fx& raw(const std::string& text) {
        s << text;
        return *this;
    }
    // This appends the closing tag before returning the text, so it belongs at the end of a chain.
    std::string str() {
        s << "</effect>\n";
        return s.str();
    }
};

void write(Output& out, const std::string& name, Fx& fx) { out.text(kFx + name + ".xml", fx.str()); }
// A bare temporary such as Fx(0.05) is an rvalue and lands here, then goes on to the lvalue
// overload. Chained calls return Fx& and go straight to the first overload.
void write(Output& out, const std::string& name, Fx&& fx) { write(out, name, fx); }

// The colour whose pop a removed ball of this code shows (0: a neutral one).
int popColour(int code) {
    if (code >= 1 && code <= 6) return code;
    // Codes 101–506 whose last two digits are 1–6 use those digits as their colour: 305 gives 5,
    // 250 gives 0. Other codes, such as 16 or 66, get the neutral pop0.
    if (code >= 101 && code <= 506 && code % 100 >= 1 && code % 100 <= 6) return code % 100;
    return 0;
}

// Every type code the shipped content uses, for the removal effects.
std::vector<int> ballCodes() {
    // Code 0, 1–6 and the special codes are listed by hand. The loop then adds 101–106 up to
    // 501–506, for 56 codes in all.
    std::vector<int> codes = {0, 1, 2, 3, 4, 5, 6, 16, 52, 53, 56, 57, 58, 59, 66, 67, 68, 70, 71, 72, 73, 74, 75, 76, 77, 78};
    for (int kind = 1; kind <= 5; ++kind)
        for (int colour = 1; colour <= 6; ++colour) codes.push_back(kind * 100 + colour);
    return codes;
}

// The picture of a ball code for a task flight.
std::string ballPicture(int code) {
    char b[48];
    // A plain colour ball maps to its colour folder with a two-digit number, for example 3 gives
    // data/gfx/balls/03/01.png.
    if (code >= 1 && code <= 6) {
        std::snprintf(b, sizeof b, "data/gfx/balls/%02i/01.png", code);
        return b;
    }
    static const std::pair<int, const char*> kSpecial[] = {
        {16, "remcolor"}, {52, "bomb8"}, {53, "bomb4"}, {56, "rocket_d"}, {57, "rocket_a"}, {58, "rocket_h"},
        {59, "rocket_v"}, {66, "bad"}, {67, "lava"}, {68, "diamond"}, {70, "lock_gold"}, {71, "key_gold"},
        {72, "lock_silver"}, {73, "key_silver"}, {74, "acorn"}, {75, "mushroom"}, {76, "vase"}, {77, "coin"}, {78, "bell"}};
    for (const auto& [c, name] : kSpecial)
        if (c == code) return std::string("data/gfx/balls/special/") + name + ".png";
    // Other codes split into a colour (the last two digits) and a kind (the hundreds). Kind 1
    // gives bomb.png, and kind k>1 gives rocket(k-1).png, so 305 gives
    // data/gfx/balls/05/rocket2.png.
    const int colour = code % 100, kind = code / 100;
    std::snprintf(b, sizeof b, "data/gfx/balls/%02i/%s.png", colour,
                  kind == 1 ? "bomb" : ("rocket" + std::to_string(kind - 1)).c_str());
    return b;
}

void boardEffects(Output& out) {
    // These first effects carry only a duration and perhaps a sound, with no picture.
    write(out, "fall", Fx(0.05));
    write(out, "swap", Fx(0.3).sound("swap"));
    write(out, "swap_unres", Fx(0.4).sound("swap_bad"));
    write(out, "remove", Fx(0.5).sound("match"));
    write(out, "remove_target", Fx(0.5).sound("match"));
    write(out, "remove_big_sound", Fx(0.8).sound("match_big"));
    write(out, "remove_epic_sound", Fx(1.0).sound("match_epic"));
    write(out, "remove_big", Fx().sprite("sparkle", 110));
    write(out, "remove_epic", Fx().sprite("shockwave", 160).sprite("sparkle", 130));
    write(out, "remove_ice", Fx().sprite("shards", 80).sound("ice"));
    write(out, "remove_snow", Fx().sprite("puff", 80).sound("snow"));
    write(out, "ball_score",
          Fx(0.7).raw("  <text name=\"score\" x=\"-40\" y=\"-12\" width=\"80\" height=\"24\" size=\"18\" "
                      "color=\"#FFFFFFFF\" align=\"center\"/>\n"));
    for (int code : ballCodes()) {
        // Each ball code gets a plain removal effect, a pop in its colour at 72 pixels.
        write(out, "remove_ball" + std::to_string(code), Fx().sprite("pop" + std::to_string(popColour(code)), 72));
        // Code 0 gets no "_t" variant, so ballPicture is never asked for it. The variant adds a
        // 0.6 s flight of the ball's own 54-pixel picture.
        if (code != 0)
            write(out, "remove_ball" + std::to_string(code) + "_t",
                  Fx().sprite("pop" + std::to_string(popColour(code)), 72).fly(ballPicture(code), 54, 0.6));
    }
    write(out, "remove_plate1", Fx().sprite("sparkle", 72).fly("data/gfx/board/plate_task.png", 54, 0.6));
    write(out, "remove_score_t", Fx().fly("data/gfx/board/score_task.png", 30, 0.6));
    write(out, "explode", Fx().sprite("explosion", 120).sound("explode"));
    write(out, "explode_big", Fx().sprite("explosion", 180).sprite("shockwave", 170).sound("explode"));
    write(out, "explode_very_big", Fx().sprite("explosion", 300).sprite("shockwave", 320).sound("explode"));
    // Loaded into a bolt: the root's attributes give it its look.
    out.text(kFx + "pw_remove_color_step.xml",
             "<effect image=\"" + kGfx + "bolt.png\" color=\"#FFE0C8FF\" thickness=\"10\"/>\n");
    write(out, "lightning_sound", Fx(0.3).sound("lightning"));
    write(out, "pwr_bomb", Fx().sprite("explosion", 150).sound("explode"));
    write(out, "pwr_rocket", Fx().sprite("sparkle", 90).sound("rocket"));
    write(out, "remcolor", Fx().sprite("rainbow", 110).sound("powerup"));
    write(out, "unlock", Fx().sprite("metal", 72).sound("unlock"));
    write(out, "unlock2", Fx().sprite("metal", 90).sound("unlock"));
    write(out, "click", Fx(0.2).sound("click"));
    write(out, "click_lock", Fx(0.2).sound("click_lock"));
    write(out, "remove_crate_w", Fx().sprite("dust_wood", 84).sound("crate"));
    write(out, "remove_crate_s", Fx().sprite("dust_stone", 72).sound("stone"));
    write(out, "remove_crate_s2", Fx().sprite("dust_stone", 96).sound("stone"));
    write(out, "grow_vine", Fx().sprite("leaves", 64).sound("vine"));
    write(out, "remove_vine", Fx().sprite("leaves", 84).sound("vine"));
    write(out, "artefact_ready", Fx().sprite("sparkle", 140).sound("ready"));
    write(out, "activate_hammer", Fx().sprite("sparkle", 110).sound("button"));
    write(out, "activate_rocket", Fx().sprite("sparkle", 110).sound("button"));
    write(out, "activate_rc", Fx().sprite("rainbow", 110).sound("button"));
    write(out, "powerup_filled", Fx().sprite("sparkle", 120).sound("powerup"));
}

void sceneEffects(Output& out) {
    // Sprites are written in the order given here. The sparkle is raised 40 pixels, the two coin
    // sprays sit 250 pixels to either side and 60 below, and the shockwave is centred.
    write(out, "win", Fx(2.5)
                          .sprite("sparkle", 300, 0, -40)
                          .sprite("coins", 220, -250, 60)
                          .sprite("coins", 220, 250, 60)
                          .sprite("shockwave", 420)
                          .sound("win"));
    write(out, "lose", Fx(2.0).sprite("puff", 200).sound("lose"));
    write(out, "claim_reward", Fx().sprite("coins", 140).sound("coin"));
    // The coin burst grows with the day: 120 pixels on day 1 up to 170 on day 6.
    for (int n = 1; n <= 6; ++n) write(out, "daily_reward_" + std::to_string(n), Fx().sprite("coins", 110 + 10 * n).sound("coin"));
}

}  // namespace

// The pictures are drawn first, then the board and scene effect files that name them.
void drawEffects(Output& out) {
    pictures(out);
    boardEffects(out);
    sceneEffects(out);
}

}  // namespace art
