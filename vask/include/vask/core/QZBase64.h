// Base64 (the standard alphabet with "=" padding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The Base64 text of the bytes: one line, padded with "=".
std::string QZBase64Encode(const uint8_t* bytes, std::size_t length);
inline std::string QZBase64Encode(const std::vector<uint8_t>& bytes) {
    return QZBase64Encode(bytes.data(), bytes.size());
}

// Decodes the text into out. Blanks, tabs and line breaks anywhere are
// ignored. Strict otherwise: false (out left empty) on any other character
// outside the alphabet, on a length that is not a multiple of four, on
// padding anywhere but at the end, or on set bits that the padding drops.
bool QZBase64Decode(std::string_view text, std::vector<uint8_t>& out);
