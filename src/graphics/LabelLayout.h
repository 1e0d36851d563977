// The layout of a label's text: its lines and the rectangles they are drawn
// in, apart from the drawing so that both can be checked on their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/DrawRect.h"

// The sample whose extent gives every label its line height.
constexpr const char* kLabelSampleText = "MMHHSS1234567890";
// Columns left free on each side of the text.
constexpr std::int32_t kLabelInset = 3;

// Lines end at each CR LF pair (the pair is dropped); a lone CR or LF stays
// in its line, and the text after the last pair is always a line.
std::vector<std::string> SplitLabelLines(const char* text, int length);

// The rectangles of the lines that are drawn, in order: the text area is
// the rectangle narrowed by the inset, the block of lines is centred in it
// but never starts above its top, each rectangle is cut at the bottom, and
// a line that would start below the bottom is left out.
std::vector<CRect> LabelLineRects(const CRect& rcPos, std::int32_t lineHeight, std::int32_t lineCount);

// The DrawText flags of an alignment value: centre for 1, right for 2,
// left for any other, always with vertical centring and no prefixes.
unsigned LabelTextFlags(std::int32_t align);
