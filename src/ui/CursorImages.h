// Our own pictures of the cursor resources that have no standard look on
// the screen: the four arrows of the history table's scroll buttons (209
// up, 210 down, 211 left, 212 right). A picture is 32 x 32 in two bit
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
