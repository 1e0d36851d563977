// Hand-written archives for the archive loaders' fuzzing (the fuzz target's
// seeds and the deterministic fuzz test): a user window holding shapes,
// groups, cells, connections and handlers with its extension, a control
// document with a menu bar, its items and a sub-menu, and single objects
// (among them a multi-state display with its pictures); each prefixed with
// the byte that chooses its loader (ArchiveLoader.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "DrawArchiveBytes.h"

namespace archive_bytes {

struct ArchiveSeed {
  std::string name;
  Bytes input;  // the loader byte, then the archive
};

// Connections of every archive class, each in its class's own fields.
inline Bytes SeedConnections() {
  const Bytes code = Cat({Long(0xFF000010u), Long(0xFF000036u)});
  return Cat({Count(6), NewClass("CAniVisible"), ConnectionBase(code, "a"), Long(1), NewClass("CAniBrush"),
              ConnectionBase(code), LongArray({0x3F800000u, 0x40000000u}), LongArray({0xFF, 0xFF00}),
              NewClass("CAniHMove"), ConnectionBase(code), Long(0), Long(50), Long(0), Long(0x42C80000u),
              NewClass("CAniClick"), ConnectionBase({}), TextArray({"", "x"}), LongArray({1, 0}), LongArray({2, 3}),
              Long(0x41), Long(1), NewClass("CAniInput"), ConnectionBase({}), Long(1), ShortText("p"),
              ShortText("a"), ShortText("b"), Long(0), Long(0x42C80000u), Long(5), Long(0), Long(0), Long(0),
              NewClass("CAniOutput"), ConnectionBase(code), ShortText("off"), ShortText("on"), Long(0), Long(2),
              Long(6), Long(0)});
}

inline DrawBaseFields SeedBase(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
  DrawBaseFields f;
  f.left = l;
  f.top = t;
  f.right = r;
  f.bottom = b;
  f.usePen = 1;
  f.penColor = 0x102030;
  f.useBrush = 1;
  f.brushColor = 0x405060;
  f.listFlags = 0x03;
  return f;
}

// In the window, the combo box is class 1 and the rectangle class 3.
inline std::vector<ArchiveSeed> ArchiveSeeds() {
  EventFields handler;
  handler.event = 3;
  handler.script = Cat({Long(0), Long(0xFF000036u)});
  const Bytes handlers = Cat({Count(1), NewClass("CEventDispatch"), handler.Build()});
  DrawBaseFields named = SeedBase(10, 10, 110, 60);
  named.flags = 0x8000;
  named.name = "Tank";
  named.code = NestedHandlers(handlers, 1, 2);
  DrawBaseFields animated = SeedBase(20, 20, 200, 100);
  animated.connections = SeedConnections();
  Bytes font(60, 0);
  font[0] = 16;
  const Bytes objects =
      Cat({Count(8), NewClass("CDrawComboBox"), SeedBase(400, 10, 500, 30).Build(), Word(2), ShortText("one"),
           ShortText("two"), ShortText("n1"), ShortText("n2"), Long(0), Long(3), Long(0x00FFFF), Long(0x0000FF), Long(4),
           Bytes(60, 0), NewClass("CDrawRect"), named.Build(), NewClass("CDrawLabel"), animated.Build(), ShortText("Label"),
           Long(0xFF), Word(1), font, NewClass("CDrawPoly"), SeedBase(0, 0, 50, 50).Build(), Word(3), Word(3), Word(1),
           Long(0), Long(0), Long(50), Long(0), Long(25), Long(50), NewClass("CDrawGuan"),
           SeedBase(0, 0, 100, 20).Build(), Word(4), Word(2), Long(0), Long(10), Long(100), Long(10),
           NewClass("CDrawPipe3"), SeedBase(0, 0, 40, 40).Build(), Word(1), Long(0), Long(5),
           NewClass("CDrawUnit"), SeedBase(100, 100, 300, 200).Build(), Count(2), ClassRef(3),
           SeedBase(0, 0, 5000, 5000).Build(), NewClass("CDrawEllipse"), SeedBase(5000, 5000, 10000, 10000).Build(),
           NewClass("CDrawCell"), SeedBase(300, 300, 400, 400).Build(), Count(2), NewClass("CDrawCross"),
           SeedBase(0, 0, 10000, 10000).Build(), Long(30), NewClass("CDrawArc"), SeedBase(0, 0, 10000, 10000).Build(),
           Long(0), Long(0), Long(100), Long(100)});
  std::vector<Bytes> props;
  for (std::uint32_t i = 0; i < 21; ++i)
    props.push_back(i >= 1 && i <= 3 ? VariantText("w") : VariantLong(i == 13 ? 0x101u : i == 6 ? 320u : 50u + i));
  const Bytes extension = Cat({ShortText(""), ShortText(""), Long(500), ShortText(""), Long(0), Long(0), Long(0),
                               ShortText(""), ShortText(""), ShortText(""), ByteArray({}), ByteArray({}), ByteArray({}),
                               ByteArray(Cat({handlers, ByteArray({})})), ByteArray({}), ByteArray({})});
  const Bytes window = Cat({DocumentHead(), objects, VariantArray(props), extension});

  // The menus and their sub-items are held by value: each item's fields in
  // place, no tag. The bar "File" holds "Open" and the sub-menu "More" with
  // "Close".
  const Bytes menu = Cat({LongArray({1}), Count(0), TextArray({""}), LongArray({1}), Long(0), ShortText("Open"),
                          Long(0x00010002u), Long(0x41), Long(0), ShortText(""), ShortText(""), ByteArray({})});
  const Bytes close = Cat({LongArray({0, 0, 1}), Count(0), TextArray({}), LongArray({0, 0, 1}), Long(0),
                           ShortText("Close"), Long(0x00000002u), Long(0), Long(0), ShortText(""), ShortText(""),
                           ByteArray({})});
  const Bytes more = Cat({LongArray({}), Count(1), close, TextArray({}), LongArray({}), Long(0), ShortText("More"),
                          Long(0x00000002u), Long(0), Long(0), ShortText(""), ShortText(""), ByteArray({})});
  const Bytes menus = Cat({Count(1), LongArray({}), Count(2), menu, more, TextArray({}), LongArray({}), Long(0),
                           ShortText("File"), Long(0x00000001u), Long(0), Long(0), ShortText(""), ShortText(""),
                           ByteArray({})});
  std::vector<Bytes> ctrlProps;
  for (std::uint32_t i = 0; i < 25; ++i) ctrlProps.push_back(i >= 1 && i <= 5 ? VariantText("12ab") : VariantLong(i));
  const Bytes control = Cat({DocumentHead(), menus, TextArray({"main"}), LongArray({1}), TextArray({}), LongArray({}),
                             VariantArray(ctrlProps)});

  // A multi-state display whose pictures are objects: a 1 x 1 picture (24
  // bits per pixel) naming the bitmap class (index 3, after the display's
  // class and the display), an empty slot, and an empty bitmap by the class
  // index (flags 3, size 0 x 0).
  const Bytes pixelFile = Cat({Word(0x4D42), Long(58), Long(0), Long(54), Long(40), Long(1), Long(1), Word(1), Word(24),
                               Long(0), Long(4), Long(0), Long(0), Long(0), Long(0), Bytes{0x00, 0x00, 0xFF, 0x00}});
  const Bytes pictures = Cat({Count(3), NewClass("COwnerBitmap"), Long(0), Long(1), Long(1), Long(58), pixelFile,
                              Word(0), ClassRef(3), Long(3), Long(0), Long(0)});
  const Bytes multiState = Cat({NewClass("CDrawMulDis"), SeedBase(0, 0, 1, 1).Build(), ByteArray({}), ByteArray({}),
                                Count(3), Long(0), Long(0x3F800000u), Long(0x40000000u), pictures, ShortText(""),
                                Long(0), Long(0), Long(0), ShortText(""), Long(0)});

  DrawBaseFields shaded = SeedBase(0, 0, 60, 20);
  shaded.brushStyle = 0;
  return {
      {"window", Cat({{0}, window})},
      {"control", Cat({{1}, control})},
      {"pipe", Cat({{2}, NewClass("CDrawPipe1"), shaded.Build(), Long(1)})},
      {"label", Cat({{2}, NewClass("CDrawLabel"), named.Build(), ShortText("x"), Long(0), Word(0xFFFF), font})},
      {"group", Cat({{2}, NewClass("CDrawUnit"), animated.Build(), Count(1), NewClass("CDrawRect"),
                     SeedBase(0, 0, 1, 1).Build()})},
      {"pictures", Cat({{2}, multiState})},
  };
}

}  // namespace archive_bytes
