// Writes mono float samples as an OGG Vorbis file. The stream serial number
// is fixed, so the same samples always give the same bytes.
#pragma once

#include <filesystem>
#include <vector>

bool writeOgg(const std::vector<float>& samples, int rate, float quality, const std::filesystem::path& path);
