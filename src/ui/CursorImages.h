// Our own pictures of the cursor resources that have no standard look on
// the screen: the four arrows of the history table's scroll buttons (209
// up, 210 down, 211 left, 212 right) and the scroll-bar cursors of the
// stored-data browser (218 and 219 double arrows for the thumb drags, 220 to
// 223 arrows left, right, up and down, 224, 226, 227 and 228 page arrows
// down, up, right and left behind a bar, 225 a four-way cross). A picture is 32 x 32 in two bit
// planes, a row of 4 bytes each, the leftmost pixel in the high bit: a pixel
// with its mask bit set shows black when its data bit is set, white when it
// is not; a pixel without its mask bit is see-through.
#pragma once

#include <cstdint>
#include <vector>

#include "os/WinTypes.h"

struct CursorImage {
  static constexpr int kSize = 32;
  int hotX = 0;
  int hotY = 0;
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> mask;

  // 1 black, 0 white, -1 see-through.
  int PixelAt(int x, int y) const;
};

// True with the picture of one of our own cursors; false for any other id.
bool GetOwnCursorImage(UINT id, CursorImage& out);
