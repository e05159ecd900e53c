// Tiny sounds for tests: a mono 8-bit WAV of a square tone. The mixer reads
// a sound by its content, so a test may store it under any name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>

inline void qzWriteTestWav(const std::filesystem::path& path, int ms) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    const uint32_t rate = 22050, samples = rate * static_cast<uint32_t>(ms) / 1000;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + samples);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate);  // bytes per second
    u16(1);     // block align
    u16(8);     // bits
    out.write("data", 4);
    u32(samples);
    for (uint32_t i = 0; i < samples; ++i) out.put(static_cast<char>((i / 50) % 2 ? 0xA0 : 0x60));
}
