// Text through SDL2_ttf with the engine's one font (DejaVu Sans from the
// system's font folders, or data/fonts/ of the game). Without a font, text
// draws nothing and measures zero; the missing font is logged once. The font
// file is read once; every size opens from memory.
#pragma once

#include <string>

#include "vask/core/QZGeometry.h"
#include "vask/scene/QZRenderer.h"

// White text with the glyph coverage in alpha, `pixelSize` pixels high (em);
// kept in a cache by text and size. None for empty text or without a font.
QZRef<QZImageData> QZRenderTextImage(const std::string& utf8, int pixelSize);
// The size of the text at a size in points (one point per pixel).
CGSize QZMeasureText(const std::string& utf8, float pointSize);
// Can the font draw the character? (False without a font.)
bool QZFontHasGlyph(char32_t c);
// The font file in use, empty when none was found.
std::string QZFontPath();
// Drops the cached text pictures (a back end going away frees its textures).
void QZClearTextCache();
