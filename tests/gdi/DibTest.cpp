// Device-independent bitmaps decoded from hand-written bytes of every kind,
// bad ones rejected, and the forms of COwnerBitmap.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gdi/Dc.h"
#include "gdi/Dib.h"
#include "os/File.h"
#include "os/Path.h"
#include "gdi/Surface.h"
#include "support/ScopedTempDir.h"

namespace {

using Bytes = std::vector<BYTE>;

// Little-endian field writer for hand-written headers.
struct B {
  Bytes v;
  B& u8(unsigned x) { v.push_back(static_cast<BYTE>(x)); return *this; }
  // The low byte goes first, so 0x4D42 is stored as 42 4D, the letters "BM".
  B& u16(unsigned x) { return u8(x & 0xFF).u8((x >> 8) & 0xFF); }
  B& u32(std::uint32_t x) { return u16(x & 0xFFFF).u16(x >> 16); }
  B& bytes(std::initializer_list<unsigned> xs) { for (unsigned x : xs) u8(x); return *this; }
  B& zeros(size_t n) { v.insert(v.end(), n, 0); return *this; }
  // Arguments come as red, green, blue but are stored blue first with a zero fourth byte, the
  // order of a DIB colour table entry.
  B& quad(unsigned r, unsigned g, unsigned b) { return u8(b).u8(g).u8(r).u8(0); }
};

// A 40-byte info header.
B Info(std::int32_t w, std::int32_t h, unsigned bits, unsigned compression = BI_RGB, std::uint32_t sizeImage = 0,
       std::uint32_t clrUsed = 0) {
  B b;
  // The casts keep the two's complement bits, so a height of -2 is stored as FE FF FF FF and marks
  // a top-down bitmap.
  b.u32(40).u32(static_cast<std::uint32_t>(w)).u32(static_cast<std::uint32_t>(h)).u16(1).u16(bits);
  b.u32(compression).u32(sizeImage).u32(2835).u32(2835).u32(clrUsed).u32(0);
  return b;
}

// Puts the 14-byte file header in front of a packed DIB. offBits counts from the start of the
// file, so a caller adds 14, the info header and the colour table: 54 for a 40-byte header without
// a table. The value is written as given, not checked against dib.
Bytes FileForm(const Bytes& dib, std::uint32_t offBits) {
  B f;
  f.u16(0x4D42).u32(static_cast<std::uint32_t>(14 + dib.size())).u16(0).u16(0).u32(offBits);
  f.v.insert(f.v.end(), dib.begin(), dib.end());
  return f.v;
}

COLORREF Px(const CSurface& s, int x, int y) { return s.GetPixel(x, y); }

// Coverage stays null unless a test needs to know which pixels an RLE stream actually wrote.
DibStatus Decode(const Bytes& dib, CSurface& out, std::vector<BYTE>* coverage = nullptr) {
  return DecodePackedDib(dib.data(), dib.size(), out, coverage);
}

TEST(DibDecode, OneBitBottomUpUsesTheColourTableAndFlipsRows) {
  // 3 x 2, colours red and blue; bottom row 1,0,1 ; top row 0,1,1.
  B d = Info(3, 2, 1);
  d.quad(255, 0, 0).quad(0, 0, 255);
  // 0xA0 is 1010 0000 and the leftmost pixel is the highest bit, giving indices 1, 0, 1. Three
  // bits still take four bytes, because rows are padded to a 32-bit boundary.
  d.bytes({0xA0, 0, 0, 0});  // stored first: bottom row
  d.bytes({0x60, 0, 0, 0});
  CSurface s;
  ASSERT_EQ(Decode(d.v, s), DibStatus::ok);
  ASSERT_EQ(s.Width(), 3);
  ASSERT_EQ(s.Height(), 2);
  EXPECT_EQ(Px(s, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(Px(s, 1, 0), RGB(0, 0, 255));
  EXPECT_EQ(Px(s, 2, 0), RGB(0, 0, 255));
  EXPECT_EQ(Px(s, 0, 1), RGB(0, 0, 255));
  EXPECT_EQ(Px(s, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(Px(s, 2, 1), RGB(0, 0, 255));
}

TEST(DibDecode, FourBitWithShortTableMapsMissingIndicesToBlack) {
  B d = Info(3, 1, 4, BI_RGB, 0, 2);
  d.quad(10, 20, 30).quad(40, 50, 60);
  // The high nibble is the left pixel, so these bytes hold indices 0, 1 and 5. The table has two
  // entries, and index 5 has to become black instead of reading past it.
  d.bytes({0x01, 0x50, 0, 0});
  CSurface s;
  ASSERT_EQ(Decode(d.v, s), DibStatus::ok);
  EXPECT_EQ(Px(s, 0, 0), RGB(10, 20, 30));
  EXPECT_EQ(Px(s, 1, 0), RGB(40, 50, 60));
  EXPECT_EQ(Px(s, 2, 0), RGB(0, 0, 0));
}

TEST(DibDecode, EightBitWithoutClrUsedHasAFullTable) {
  B d = Info(2, 1, 8);
  // With clrUsed left at 0 the table holds 2^8 entries. Each entry differs from the others, so
  // index 0xC8 = 200 can only give (200, 55, 7) if the pixels are taken from behind all 256.
  for (int i = 0; i < 256; ++i) d.quad(i, 255 - i, 7);
  d.bytes({0x00, 0xC8, 0, 0});
  CSurface s;
  ASSERT_EQ(Decode(d.v, s), DibStatus::ok);
  EXPECT_EQ(Px(s, 0, 0), RGB(0, 255, 7));
  EXPECT_EQ(Px(s, 1, 0), RGB(200, 55, 7));
}

TEST(DibDecode, SixteenBitDefaultsTo555) {
  B d = Info(2, 1, 16);
  // In 5-5-5 the red field is bits 10 to 14, so 0x7C00 is full red. 0x03FF fills the ten bits of
  // green and blue. A full field of 31 must widen to 255, not to 248.
  d.u16(0x7C00).u16(0x03FF);  // red; green + blue
  CSurface s;
  ASSERT_EQ(Decode(d.v, s), DibStatus::ok);
  EXPECT_EQ(Px(s, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(Px(s, 1, 0), RGB(0, 255, 255));
}

TEST(DibDecode, SixteenBitFieldsAfterAnInfoHeader) {
  B d = Info(3, 1, 16, BI_BITFIELDS);
  // With a plain 40-byte header the three masks lie between the header and the pixels, so the
  // decoder has to step over 12 bytes before the first row.
  d.u32(0xF800).u32(0x07E0).u32(0x001F);
  d.u16(0xF800).u16(0x07E0).u16(0x0010).u16(0);  // row padded to 8 bytes
  CSurface s;
  ASSERT_EQ(Decode(d.v, s), DibStatus::ok);
  EXPECT_EQ(Px(s, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(Px(s, 1, 0), RGB(0, 255, 0));
  // 16 * 255 / 31 is 131.6, so the expected 132 is the rounded value; plain truncation would give
  // 131.
  EXPECT_EQ(Px(s, 2, 0), RGB(0, 0, 132));  // 16 of 31
}

TEST(DibDecode, TwentyFourBitTopDownKeepsRowOrderAndPadding) {
  B d = Info(1, -2, 24);
  // Each row is one pixel of three bytes, blue first, plus one byte of padding. The negative
  // height makes the first stored row the top one.
  d.bytes({0x01, 0x02, 0x03, 0}).bytes({0x04, 0x05, 0x06, 0});
  CSurface s;
  ASSERT_EQ(Decode(d.v, s), DibStatus::ok);
  EXPECT_EQ(Px(s, 0, 0), RGB(3, 2, 1));
  EXPECT_EQ(Px(s, 0, 1), RGB(6, 5, 4));
}

TEST(DibDecode, ThirtyTwoBitRgbIgnoresTheFourthByte) {
  B d = Info(1, 1, 32);
  // The fourth byte is 0xFF so that a decoder mixing it into a colour channel would show.
  d.bytes({0x10, 0x20, 0x30, 0xFF});
  CSurface s;
  ASSERT_EQ(Decode(d.v, s), DibStatus::ok);
  EXPECT_EQ(Px(s, 0, 0), RGB(0x30, 0x20, 0x10));
}

TEST(DibDecode, V5HeaderCarriesItsOwnMasks) {
  B d;
  // Writes the first 40 bytes of a 124-byte header by hand. The image size of 8 is two pixels of
  // four bytes.
  d.u32(124).u32(2).u32(1).u16(1).u16(32).u32(BI_BITFIELDS).u32(8).u32(0).u32(0).u32(0).u32(0);
  d.u32(0x000000FF).u32(0x0000FF00).u32(0x00FF0000).u32(0xFF000000);  // R in the low byte
  // The fields so far and the four masks take 40 + 16 = 56 bytes; the rest of the header is zero.
  d.zeros(124 - 56);
  // Because the red mask covers the low byte, the bytes read as R, G, B, the reverse of the
  // default 32-bit order.
  d.bytes({0x11, 0x22, 0x33, 0x00, 0xAA, 0xBB, 0xCC, 0x00});
  // Guards the hand-counted header: one field too many or too few would shift the pixels and blur
  // what the colour checks mean.
  ASSERT_EQ(d.v.size(), 124u + 8u);
  CSurface s;
  ASSERT_EQ(Decode(d.v, s), DibStatus::ok);
  EXPECT_EQ(Px(s, 0, 0), RGB(0x11, 0x22, 0x33));
  EXPECT_EQ(Px(s, 1, 0), RGB(0xAA, 0xBB, 0xCC));
}

TEST(DibDecode, V4HeaderSixteenBits) {
  B d;
  d.u32(108).u32(1).u32(1).u16(1).u16(16).u32(BI_BITFIELDS).u32(0).u32(0).u32(0).u32(0).u32(0);
  d.u32(0x0F00).u32(0x00F0).u32(0x000F).u32(0xF000);  // 4-4-4-4
  d.zeros(108 - 56);
  // 0x0F80 splits into red 15, green 8 and blue 0. A 4-bit value widens by 17, so green becomes
  // 136. The second word only pads the row to four bytes.
  d.u16(0x0F80).u16(0);
  CSurface s;
  ASSERT_EQ(Decode(d.v, s), DibStatus::ok);
  EXPECT_EQ(Px(s, 0, 0), RGB(255, 136, 0));
}

TEST(DibDecode, CoreHeaderUsesThreeByteEntries) {
  B d;
  // The 12-byte core header has 16-bit width, height, planes and bit count, and no colour count,
  // so a 1-bit bitmap always brings two entries.
  d.u32(12).u16(2).u16(1).u16(1).u16(1);
  d.bytes({0x00, 0x00, 0xFF}).bytes({0xFF, 0x00, 0x00});  // red, blue (B, G, R)
  // 0x40 is 0100 0000, so the pixels are indices 0 and 1.
  d.bytes({0x40, 0, 0, 0});
  CSurface s;
  ASSERT_EQ(Decode(d.v, s), DibStatus::ok);
  EXPECT_EQ(Px(s, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(Px(s, 1, 0), RGB(0, 0, 255));
}

// RLE8: 6 x 3. Bottom row: run of 3 x index 1, absolute 1,2,3 (padded);
// EOL; delta (2, 0) then run 2 x index 2; EOL; top row stops with EOB.
TEST(DibDecode, Rle8RunsAbsoluteDeltaEndOfLineAndEndOfBitmap) {
  B d = Info(6, 3, 8, BI_RLE8, 0, 4);
  d.quad(0, 0, 0).quad(255, 0, 0).quad(0, 255, 0).quad(0, 0, 255);
  // The absolute run has three index bytes, an odd number, so a zero pads it to a 16-bit boundary.
  // Without skipping that pad the decoder would misread the end-of-line pair that follows.
  d.bytes({3, 1, 0, 3, 1, 2, 3, 0, 0, 0});
  d.bytes({0, 2, 2, 0, 2, 2, 0, 0});
  d.bytes({1, 3, 0, 1});
  std::vector<BYTE> coverage;
  CSurface s;
  ASSERT_EQ(Decode(d.v, s, &coverage), DibStatus::ok);
  const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255);
  const COLORREF bottom[6] = {red, red, red, red, green, blue};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(Px(s, x, 2), bottom[x]) << x;
  EXPECT_EQ(Px(s, 2, 1), green);
  EXPECT_EQ(Px(s, 3, 1), green);
  // Coverage holds one byte per pixel, indexed y * width + x with row 0 at the top like the
  // surface, although RLE data starts with the bottom row.
  EXPECT_EQ(coverage[1 * 6 + 0], 0);  // skipped by the delta
  EXPECT_EQ(coverage[1 * 6 + 2], 1);
  // The run ended at column 3 and the line was closed there, so the rest of the row counts as not
  // written.
  EXPECT_EQ(coverage[1 * 6 + 5], 0);
  EXPECT_EQ(Px(s, 0, 0), blue);
  EXPECT_EQ(coverage[0 * 6 + 1], 0);  // after end of bitmap
}

TEST(DibDecode, Rle8RunPastTheRowIsClipped) {
  B d = Info(2, 1, 8, BI_RLE8, 0, 2);
  d.quad(0, 0, 0).quad(9, 9, 9);
  // A run of 200 in a row of two pixels is cut at the row's end and the bitmap still decodes; the
  // excess is not an error.
  d.bytes({200, 1, 0, 1});
  CSurface s;
  ASSERT_EQ(Decode(d.v, s), DibStatus::ok);
  EXPECT_EQ(Px(s, 1, 0), RGB(9, 9, 9));
}

// RLE4: 5 x 1: run of 3 alternating 1,2; absolute 3 nibbles 3,1,2 (2 bytes,
// no pad needed); EOB.
TEST(DibDecode, Rle4AlternatesNibbles) {
  B d = Info(6, 1, 4, BI_RLE4, 0, 4);
  d.quad(0, 0, 0).quad(255, 0, 0).quad(0, 255, 0).quad(0, 0, 255);
  // The run of 3 with 0x12 gives 1, 2, 1, and the absolute part takes 3, 1, 2 from 0x31 0x20,
  // leaving the last low nibble unused. Together they fill the six columns.
  d.bytes({3, 0x12, 0, 3, 0x31, 0x20, 0, 1});
  CSurface s;
  ASSERT_EQ(Decode(d.v, s), DibStatus::ok);
  const COLORREF expect[6] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 0, 0),
                              RGB(0, 0, 255), RGB(255, 0, 0), RGB(0, 255, 0)};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(Px(s, x, 0), expect[x]) << x;
}

TEST(DibDecode, Rle4AbsoluteRunIsPaddedToAWord) {
  // 5 nibbles take 3 bytes plus one byte of padding, then a run of 1.
  B d = Info(6, 1, 4, BI_RLE4, 0, 3);
  d.quad(0, 0, 0).quad(255, 0, 0).quad(0, 255, 0);
  // 0xEE is the pad byte. Read as a run count it would pair with the following 1 and fill column 5
  // with index 0, so the green expected there proves the pad was skipped.
  d.bytes({0, 5, 0x12, 0x12, 0x10, 0xEE, 1, 0x20, 0, 1});
  CSurface s;
  ASSERT_EQ(Decode(d.v, s), DibStatus::ok);
  EXPECT_EQ(Px(s, 4, 0), RGB(255, 0, 0));
  EXPECT_EQ(Px(s, 5, 0), RGB(0, 255, 0));
}

// One malformed packed DIB with the status the decoder must report. The list serves both the
// decoder test and the COwnerBitmap test; name only labels failures.
struct BadCase {
  const char* name;
  Bytes dib;
  DibStatus status;
};

std::vector<BadCase> BadCases() {
  std::vector<BadCase> c;
  c.push_back({"empty", {}, DibStatus::truncated});
  c.push_back({"header cut", [] { Bytes h = Info(1, 1, 24).v; h.resize(30); return h; }(), DibStatus::truncated});
  // The four zero bytes would be enough for a one-pixel row, so this and the next two cases fail
  // on the dimension and not on missing data.
  c.push_back({"zero width", (Info(0, 1, 24).zeros(4)).v, DibStatus::badHeader});
  c.push_back({"negative width", (Info(-1, 1, 24).zeros(4)).v, DibStatus::badHeader});
  c.push_back({"zero height", (Info(1, 0, 24).zeros(4)).v, DibStatus::badHeader});
  c.push_back({"bit count 7", (Info(1, 1, 7).zeros(64)).v, DibStatus::badHeader});
  // A compression the decoder does not handle is reported as unsupported, apart from a header that
  // contradicts itself, even though the bit count is 0 here.
  c.push_back({"jpeg", (Info(1, 1, 0, 4).zeros(64)).v, DibStatus::unsupported});
  // Changes only the low byte of the header size, from 40 to 64, and adds enough bytes that the
  // size itself is the reason for the refusal.
  c.push_back({"header size 64", [] { B b = Info(1, 1, 24); b.v[0] = 64; b.zeros(64); return b.v; }(),
               DibStatus::unsupported});
  c.push_back({"rle8 at 4 bits", (Info(1, 1, 4, BI_RLE8).zeros(64)).v, DibStatus::badHeader});
  // RLE data can only be stored bottom-up, so a negative height together with RLE is a bad header.
  c.push_back({"rle4 top-down", (Info(1, -1, 4, BI_RLE4).zeros(64)).v, DibStatus::badHeader});
  c.push_back({"bitfields at 24 bits", (Info(1, 1, 24, BI_BITFIELDS).zeros(64)).v, DibStatus::badHeader});
  // Three masks need 12 bytes and only 4 follow the header.
  c.push_back({"masks missing", (Info(1, 1, 16, BI_BITFIELDS).zeros(4)).v, DibStatus::truncated});
  // 0x0505 is 0000 0101 0000 0101 in binary: its set bits are not contiguous, so it describes no
  // single colour field.
  c.push_back({"mask with a gap", (Info(1, 1, 16, BI_BITFIELDS).u32(0x0505).u32(0x00F0).u32(0x000F).zeros(4)).v,
               DibStatus::badHeader});
  c.push_back({"mask beyond 16 bits", (Info(1, 1, 16, BI_BITFIELDS).u32(0x1F0000).u32(0xF0).u32(0xF).zeros(4)).v,
               DibStatus::badHeader});
  // Four bytes for each of 0x40000001 entries is 0x100000004, which wraps to 4 in 32 bits. A table
  // size computed that way would seem to fit in the 64 bytes given.
  c.push_back({"huge colour count", (Info(1, 1, 8, BI_RGB, 0, 0x40000001).zeros(64)).v, DibStatus::truncated});
  // A full 8-bit table takes 1024 bytes, 24 more than are present.
  c.push_back({"table cut", (Info(1, 1, 8).zeros(1000)).v, DibStatus::truncated});
  // Four rows of 12 bytes need 48, so exactly one byte is missing.
  c.push_back({"bits cut", (Info(4, 4, 24).zeros(47)).v, DibStatus::truncated});
  // The header claims 100 bytes of RLE data but only two follow, so the declared size has to be
  // checked against what is really there.
  c.push_back({"rle size beyond data", (Info(2, 2, 8, BI_RLE8, 100, 1).zeros(4).bytes({0, 1})).v,
               DibStatus::truncated});
  // No image size is declared, so header and table pass and the fault is found only inside the
  // stream: a run of six indices with two left. That is badRle, not truncated.
  c.push_back({"rle absolute run cut", (Info(8, 1, 8, BI_RLE8, 0, 1).zeros(4).bytes({0, 6, 1, 1})).v,
               DibStatus::badRle});
  c.push_back({"rle delta cut", (Info(8, 1, 8, BI_RLE8, 0, 1).zeros(4).bytes({0, 2, 1})).v, DibStatus::badRle});
  // An RLE stream of two bytes can claim any dimensions, so the data length cannot limit the
  // allocation. 900 million pixels must be refused by a limit on the size itself.
  c.push_back({"too many pixels", (Info(30000, 30000, 8, BI_RLE8, 0, 1).zeros(4).bytes({0, 1})).v,
               DibStatus::tooLarge});
  c.push_back({"core bit count 16", [] { B b; b.u32(12).u16(1).u16(1).u16(1).u16(16).zeros(4); return b.v; }(),
               DibStatus::badHeader});
  // A core table has three bytes per entry, so 8 bits need 768 bytes.
  c.push_back({"core table cut", [] { B b; b.u32(12).u16(1).u16(1).u16(1).u16(8).zeros(100); return b.v; }(),
               DibStatus::truncated});
  return c;
}

TEST(DibDecode, MalformedBitmapsAreRejectedWithTheirCause) {
  for (const BadCase& c : BadCases()) {
    // Both outputs start with old contents, so the checks below show that a failed decode clears
    // them and does not just leave them alone.
    CSurface s(3, 3);
    std::vector<BYTE> coverage(5, 1);
    EXPECT_EQ(Decode(c.dib, s, &coverage), c.status) << c.name;
    EXPECT_EQ(s.Width(), 0) << c.name;
    EXPECT_TRUE(coverage.empty()) << c.name;
    // Every cut of a bad bitmap fails cleanly as well.
    for (size_t n = 0; n < c.dib.size(); n += 7) {
      CSurface t;
      Bytes cut(c.dib.begin(), c.dib.begin() + static_cast<std::ptrdiff_t>(n));
      // Only failure is required here, since a shorter cut may stop at an earlier check and report
      // another cause than the full case.
      EXPECT_NE(Decode(cut, t), DibStatus::ok) << c.name << " cut at " << n;
    }
  }
}

TEST(DibDecode, SplitHeaderAndBitsAreCheckedSeparately) {
  B info = Info(2, 2, 8, BI_RGB, 0, 1);
  info.quad(1, 2, 3);
  // Two 8-bit pixels pad to four bytes, so two rows need eight bytes; the calls below take one
  // byte away from each buffer in turn.
  const Bytes bits(8, 0);
  CSurface s;
  EXPECT_EQ(DecodeDib(info.v.data(), info.v.size(), bits.data(), bits.size(), s), DibStatus::ok);
  EXPECT_EQ(Px(s, 1, 1), RGB(1, 2, 3));
  EXPECT_EQ(DecodeDib(info.v.data(), info.v.size(), bits.data(), 7, s), DibStatus::truncated);
  // The last byte of the info block belongs to the single colour entry. Whole pixel data must not
  // make up for the cut table.
  EXPECT_EQ(DecodeDib(info.v.data(), info.v.size() - 1, bits.data(), 8, s), DibStatus::truncated);
}

// ---------------------------------------------------------------------------

// A reading stream with the primitive reads and writes of the project stream.
class FakeStream {
public:
  bool ReadInt32(std::int32_t& v) {
    // Reads succeed whole or fail without moving pos, so a test can tell from pos exactly what was
    // consumed.
    if (pos + 4 > data.size()) return false;
    std::memcpy(&v, data.data() + pos, 4);
    pos += 4;
    return true;
  }
  bool Read(void* dest, std::int32_t n) {
    // A negative count is refused before the cast, which would turn it into a huge size_t and
    // could wrap the sum.
    if (n < 0 || pos + static_cast<size_t>(n) > data.size()) return false;
    std::memcpy(dest, data.data() + pos, static_cast<size_t>(n));
    pos += static_cast<size_t>(n);
    return true;
  }
  // Writes append at the end and leave pos alone, so a stream just written can be read back from
  // its start without a rewind. Bytes are in host order, which matches B on a little-endian
  // machine.
  bool WriteInt32(std::int32_t v) {
    const BYTE* p = reinterpret_cast<const BYTE*>(&v);
    data.insert(data.end(), p, p + 4);
    return true;
  }
  bool Write(const void* src, std::int32_t n) {
    const BYTE* p = static_cast<const BYTE*>(src);
    data.insert(data.end(), p, p + n);
    return true;
  }
  Bytes data;
  size_t pos = 0;
};

// An archive over a byte vector.
class FakeArchive {
public:
  explicit FakeArchive(bool storing) : storing(storing) {}
  bool IsStoring() const { return storing; }
  unsigned Read(void* dest, unsigned n) {
    // Unlike FakeStream, a read past the end hands over what is left and returns the shorter
    // count. pos never passes the end, so the subtraction cannot wrap.
    const size_t k = std::min<size_t>(n, data.size() - pos);
    std::memcpy(dest, data.data() + pos, k);
    pos += k;
    return static_cast<unsigned>(k);
  }
  void Write(const void* src, unsigned n) {
    const BYTE* p = static_cast<const BYTE*>(src);
    data.insert(data.end(), p, p + n);
  }
  // Only counts calls, so that a test can see whether the archive was flushed before its file was
  // used.
  void Flush() { ++flushes; }
  struct FileLength {
    std::uint64_t length;
    std::uint64_t GetLength() const { return length; }
  };
  FileLength* GetFile() {
    // The length is taken at the time of the call because tests replace data after construction.
    // The returned pointer refers to a member and lives as long as the archive.
    file.length = data.size();
    return &file;
  }
  bool storing;
  Bytes data;
  size_t pos = 0;
  int flushes = 0;
  FileLength file{0};
};

// The 4-bit, 2 x 2 info-header DIB of the stream round trip: biSizeImage 0.
Bytes FourBitDib() {
  B d = Info(2, 2, 4, BI_RGB, 0, 2);
  d.quad(255, 255, 255).quad(0, 0, 0);
  // The bottom row comes first and holds indices 1, 0; the top row holds 0, 1. With 40 bytes of
  // header and 8 of table the DIB has 56 bytes.
  d.bytes({0x10, 0, 0, 0}).bytes({0x01, 0, 0, 0});
  return d.v;
}

// The stream form is a 32-bit byte count followed by the complete file form.
FakeStream StreamWith(const Bytes& file) {
  FakeStream s;
  s.WriteInt32(static_cast<std::int32_t>(file.size()));
  s.Write(file.data(), static_cast<std::int32_t>(file.size()));
  return s;
}

TEST(OwnerBitmap, StartsEmpty) {
  COwnerBitmap bmp;
  EXPECT_TRUE(bmp.IsEmpty());
  EXPECT_EQ(bmp.GetSize().cx, 0);
  EXPECT_EQ(bmp.GetSize().cy, 0);
  EXPECT_TRUE(bmp.GetPalette().empty());
  CSurface s;
  EXPECT_FALSE(bmp.Decode(s));
}

TEST(OwnerBitmap, ZeroOrNegativeCountGivesAnEmptyBitmapAndConsumesOnlyTheCount) {
  for (std::int32_t n : {0, -5}) {
    FakeStream s;
    s.WriteInt32(n);
    // A value that must stay unread: with a count of zero or less nothing belongs to the bitmap,
    // and the next reader of the stream expects to start here.
    s.WriteInt32(0x12345678);
    COwnerBitmap bmp;
    EXPECT_TRUE(bmp.LoadFromStream(&s));
    EXPECT_TRUE(bmp.IsEmpty());
    EXPECT_EQ(s.pos, 4u);
  }
}

TEST(OwnerBitmap, StreamRoundTripFillsInTheImageSize) {
  const Bytes dib = FourBitDib();
  FakeStream in = StreamWith(FileForm(dib, 14 + 40 + 8));
  COwnerBitmap bmp;
  ASSERT_TRUE(bmp.LoadFromStream(&in));
  ASSERT_FALSE(bmp.IsEmpty());
  EXPECT_EQ(bmp.GetSize().cx, 2);
  EXPECT_EQ(bmp.GetSize().cy, 2);
  ASSERT_EQ(bmp.GetPalette().size(), 2u);
  EXPECT_EQ(bmp.GetPalette()[0].peRed, 255);
  EXPECT_EQ(bmp.GetPalette()[1].peRed, 0);

  FakeStream out;
  ASSERT_TRUE(bmp.SaveToStream(&out));
  // count, then "BM", size 14 + 40 + 8 + 8, reserved, offset 62.
  B expect;
  expect.u32(70).u16(0x4D42).u32(70).u16(0).u16(0).u32(62);
  Bytes want = expect.v;
  Bytes header(dib.begin(), dib.begin() + 40);
  // biSizeImage lies at offset 20 of the info header. Two rows of four bytes make 8, so setting
  // the low byte is enough.
  header[20] = 8;  // biSizeImage filled in
  want.insert(want.end(), header.begin(), header.end());
  want.insert(want.end(), dib.begin() + 40, dib.end());
  EXPECT_EQ(out.data, want);

  COwnerBitmap again;
  ASSERT_TRUE(again.LoadFromStream(&out));
  // Skips the 4-byte count and the 14-byte file header: GetDib returns the packed DIB alone, now
  // with the image size that saving filled in.
  EXPECT_EQ(again.GetDib(), Bytes(want.begin() + 18, want.end()));
}

TEST(OwnerBitmap, TwentyFourBitHasNoPaletteAndEightBitGetsTwoHundredFiftySix) {
  B d24 = Info(1, 1, 24);
  d24.bytes({1, 2, 3, 0});
  COwnerBitmap a;
  const Bytes f24 = FileForm(d24.v, 54);
  ASSERT_TRUE(a.LoadFileForm(f24.data(), f24.size()));
  EXPECT_TRUE(a.GetPalette().empty());

  B d8 = Info(1, 1, 8);
  for (int i = 0; i < 256; ++i) d8.quad(i, i, i);
  d8.bytes({5, 0, 0, 0});
  COwnerBitmap b;
  // The pixels begin after 14 + 40 bytes of headers and 256 entries of four bytes.
  const Bytes f8 = FileForm(d8.v, 54 + 1024);
  ASSERT_TRUE(b.LoadFileForm(f8.data(), f8.size()));
  EXPECT_EQ(b.GetPalette().size(), 256u);
  CSurface s;
  ASSERT_TRUE(b.Decode(s));
  EXPECT_EQ(Px(s, 0, 0), RGB(5, 5, 5));
}

TEST(OwnerBitmap, NotABitmapOrCutShortStaysEmpty) {
  const Bytes good = FileForm(FourBitDib(), 62);
  Bytes notBm = good;
  notBm[0] = 'X';
  COwnerBitmap bmp;
  EXPECT_FALSE(bmp.LoadFileForm(notBm.data(), notBm.size()));
  EXPECT_TRUE(bmp.IsEmpty());
  for (size_t n = 0; n < good.size(); ++n) {
    FakeStream s;
    s.WriteInt32(static_cast<std::int32_t>(good.size()));
    // The count promises the whole file but only n bytes follow. LoadFromStream still returns
    // true, so a caller has to ask IsEmpty; LoadFileForm reports the same kind of failure as
    // false.
    s.Write(good.data(), static_cast<std::int32_t>(n));
    EXPECT_TRUE(bmp.LoadFromStream(&s));
    EXPECT_TRUE(bmp.IsEmpty()) << n;
  }
}

TEST(OwnerBitmap, FalseHugeCountIsRefusedWithoutReading) {
  FakeStream s;
  s.WriteInt32(0x7FFFFFFF);
  s.WriteInt32(0);
  COwnerBitmap bmp;
  EXPECT_TRUE(bmp.LoadFromStream(&s));
  EXPECT_TRUE(bmp.IsEmpty());
  // The status is tooLarge and not truncated, so the count itself was judged before the few bytes
  // behind it mattered.
  EXPECT_EQ(bmp.GetLastStatus(), DibStatus::tooLarge);
}

TEST(OwnerBitmap, TopDownAndMalformedDibsAreDiscarded) {
  B top = Info(1, -1, 24);
  top.bytes({1, 2, 3, 0});
  COwnerBitmap bmp;
  const Bytes f = FileForm(top.v, 54);
  // The decoder accepts top-down DIBs, as an earlier test shows, but COwnerBitmap takes bottom-up
  // ones only.
  EXPECT_FALSE(bmp.LoadFileForm(f.data(), f.size()));
  EXPECT_TRUE(bmp.IsEmpty());
  EXPECT_EQ(bmp.GetSize().cy, 0);

  for (const BadCase& c : BadCases()) {
    const Bytes bad = FileForm(c.dib, 54);
    EXPECT_FALSE(bmp.LoadFileForm(bad.data(), bad.size())) << c.name;
    EXPECT_TRUE(bmp.IsEmpty()) << c.name;
  }
}

TEST(OwnerBitmap, RleDibWithoutImageSizeIsWrittenWithItsData) {
  B d = Info(2, 1, 8, BI_RLE8, 0, 2);
  d.quad(0, 0, 0).quad(1, 1, 1);
  d.bytes({2, 1, 0, 1});
  COwnerBitmap bmp;
  // The offset is 14 + 40 plus two table entries of four bytes.
  const Bytes f = FileForm(d.v, 62);
  ASSERT_TRUE(bmp.LoadFileForm(f.data(), f.size()));
  Bytes out;
  ASSERT_TRUE(bmp.GetFileForm(out));
  ASSERT_EQ(out.size(), f.size());
  // RLE size cannot be worked out from width and height, so it has to come from the length of the
  // data held. Byte 34 is the low byte of the field.
  EXPECT_EQ(out[14 + 20], 4);  // biSizeImage = the 4 bytes of data
  EXPECT_TRUE(std::equal(out.begin() + 14 + 40, out.end(), f.begin() + 14 + 40));
}

TEST(OwnerBitmap, CoreHeaderIsReadAndDrawnButNotWritten) {
  B d;
  d.u32(12).u16(1).u16(1).u16(1).u16(24).bytes({9, 8, 7, 0});
  COwnerBitmap bmp;
  // The pixels follow 14 + 12 bytes of headers; 24-bit pixels need no table.
  const Bytes f = FileForm(d.v, 26);
  ASSERT_TRUE(bmp.LoadFileForm(f.data(), f.size()));
  CSurface s;
  ASSERT_TRUE(bmp.Decode(s));
  EXPECT_EQ(Px(s, 0, 0), RGB(7, 8, 9));
  Bytes out;
  EXPECT_FALSE(bmp.GetFileForm(out));
  FakeStream st;
  bmp.SaveToStream(&st);
  // The refused save still writes a count of zero, so the stream stays in step and reads back as
  // an empty bitmap.
  EXPECT_EQ(st.data, Bytes(4, 0));
}

TEST(OwnerBitmap, ArchiveFormRoundTripsAndEmptyFormIsFlagsThree) {
  COwnerBitmap empty;
  FakeArchive ar(true);
  empty.Serialize(ar);
  B three;
  // An empty bitmap is stored as the flags value 3 followed by a zero width and height.
  three.u32(3).u32(0).u32(0);
  EXPECT_EQ(ar.data, three.v);
  FakeArchive back(false);
  back.data = ar.data;
  COwnerBitmap e2;
  EXPECT_FALSE(e2.Read(back, true));
  // Read returns false because there is no picture, yet it must take all 12 bytes so that whatever
  // follows in the archive is read from the right place.
  EXPECT_EQ(back.pos, 12u);

  const Bytes f = FileForm(FourBitDib(), 62);
  COwnerBitmap bmp;
  ASSERT_TRUE(bmp.LoadFileForm(f.data(), f.size()));
  FakeArchive store(true);
  bmp.Serialize(store);
  FakeArchive load(false);
  load.data = store.data;
  load.data.push_back(0xEE);  // what follows stays unread
  COwnerBitmap copy;
  copy.Serialize(load);
  EXPECT_EQ(copy.GetDib(), bmp.GetDib());
  EXPECT_EQ(load.pos, load.data.size() - 1);
}

TEST(OwnerBitmap, ArchiveInFileFormReadsTheWholeFile) {
  const Bytes f = FileForm(FourBitDib(), 62);
  FakeArchive load(false);
  load.data = f;
  COwnerBitmap bmp;
  // With false as second argument the archive holds the bare file form without flags in front.
  ASSERT_TRUE(bmp.Read(load, false));
  EXPECT_EQ(load.flushes, 1);
  EXPECT_EQ(bmp.GetSize().cx, 2);
  FakeArchive store(true);
  EXPECT_TRUE(bmp.Write(store, false));
  EXPECT_EQ(store.data.size(), f.size());

  FakeArchive none(false);
  COwnerBitmap empty;
  EXPECT_FALSE(empty.Read(none, false));
}

TEST(OwnerBitmap, ArchiveFlagsWithoutABitmap) {
  FakeArchive sized(false);
  B b;
  // Flags 1 brings a width and height but no picture: the size is kept, while Read returns false
  // and the bitmap stays empty.
  b.u32(1).u32(30).u32(40);
  sized.data = b.v;
  COwnerBitmap bmp;
  EXPECT_FALSE(bmp.Read(sized, true));
  EXPECT_EQ(bmp.GetSize().cx, 30);
  EXPECT_EQ(bmp.GetSize().cy, 40);
  EXPECT_TRUE(bmp.IsEmpty());

  FakeArchive other(false);
  B o;
  // Flags 4 is followed by nothing of the bitmap's own, so the 99 must stay unread and Read
  // reports success.
  o.u32(4).u32(99);
  other.data = o.v;
  COwnerBitmap bmp2;
  EXPECT_TRUE(bmp2.Read(other, true));
  EXPECT_EQ(other.pos, 4u);
}

// 2 x 2, 24 bits, bottom-up: top row red, green; bottom row blue, white.
Bytes QuadrantFile() {
  B d = Info(2, 2, 24);
  // Two pixels take six bytes, blue first, and two bytes of padding.
  d.bytes({0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0});  // bottom row first
  d.bytes({0, 0, 0xFF, 0, 0xFF, 0, 0, 0});
  return FileForm(d.v, 54);
}

TEST(OwnerBitmap, DrawStretchesTheWholePictureIntoTheRectangle) {
  const Bytes f = QuadrantFile();
  COwnerBitmap bmp;
  ASSERT_TRUE(bmp.LoadFileForm(f.data(), f.size()));
  CSurface surface(20, 20, RGB(9, 9, 9));
  CDC dc(&surface);
  // Right and bottom are exclusive, so this is a 4 x 4 area and every source pixel covers a 2 x 2
  // block.
  const RECT rc{10, 10, 14, 14};
  // The result is 2, the number of source rows, not the four rows painted.
  EXPECT_EQ(bmp.Draw(&rc, &dc), 2);
  EXPECT_EQ(dc.GetStretchBltMode(), COLORONCOLOR);
  const COLORREF expect[2][2] = {{RGB(255, 0, 0), RGB(0, 255, 0)}, {RGB(0, 0, 255), RGB(255, 255, 255)}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(surface.GetPixel(10 + x, 10 + y), expect[y / 2][x / 2]) << x << "," << y;
  EXPECT_EQ(surface.GetPixel(14, 10), RGB(9, 9, 9));
  EXPECT_EQ(surface.GetPixel(10, 14), RGB(9, 9, 9));
}

TEST(OwnerBitmap, DrawUnscaledCopiesFromTheDibOrigin) {
  const Bytes f = QuadrantFile();
  COwnerBitmap bmp;
  ASSERT_TRUE(bmp.LoadFileForm(f.data(), f.size()));
  CSurface surface(10, 10, RGB(9, 9, 9));
  CDC dc(&surface);
  const RECT same{3, 4, 5, 6};
  bmp.DrawUnscaled(&dc, &same);
  EXPECT_EQ(surface.GetPixel(3, 4), RGB(255, 0, 0));
  EXPECT_EQ(surface.GetPixel(4, 5), RGB(255, 255, 255));
  // A smaller rectangle takes the part at the origin of the bottom-up DIB:
  // its lower-left pixel.
  const RECT one{7, 7, 8, 8};
  bmp.DrawUnscaled(&dc, &one);
  // Blue is the lower-left pixel. Copying from the top-left corner instead would give red.
  EXPECT_EQ(surface.GetPixel(7, 7), RGB(0, 0, 255));
  EXPECT_EQ(surface.GetPixel(8, 7), RGB(9, 9, 9));
  // A larger rectangle reaches past the picture: what lies on it is copied.
  CSurface big(10, 10, RGB(9, 9, 9));
  CDC bigDc(&big);
  const RECT large{0, 0, 4, 4};
  // The picture's lower-left corner is laid on that of the rectangle, so the two picture rows land
  // on rows 2 and 3 of the four.
  bmp.DrawUnscaled(&bigDc, &large);
  EXPECT_EQ(big.GetPixel(0, 2), RGB(255, 0, 0));
  EXPECT_EQ(big.GetPixel(1, 3), RGB(255, 255, 255));
}

TEST(OwnerBitmap, EmptyBitmapDrawsNothing) {
  COwnerBitmap bmp;
  CSurface surface(4, 4, RGB(9, 9, 9));
  CDC dc(&surface);
  const RECT rc{0, 0, 4, 4};
  EXPECT_EQ(bmp.Draw(&rc, &dc), 0);
  bmp.DrawUnscaled(&dc, &rc);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(surface.GetPixel(x, y), RGB(9, 9, 9));
}

TEST(OwnerBitmap, RleBitmapDrawsThroughTheDc) {
  B d = Info(4, 2, 8, BI_RLE8, 0, 2);
  d.quad(0, 0, 0).quad(0, 128, 255);
  // The delta 0, 2, 2, 0 moves two columns right on the top row before the run of two.
  d.bytes({4, 1, 0, 0, 2, 0, 2, 1, 0, 1});  // bottom row all 1, top row 0 0 1 1
  const Bytes f = FileForm(d.v, 62);
  COwnerBitmap bmp;
  ASSERT_TRUE(bmp.LoadFileForm(f.data(), f.size()));
  CSurface surface(4, 2, RGB(9, 9, 9));
  CDC dc(&surface);
  const RECT rc{0, 0, 4, 2};
  EXPECT_EQ(bmp.Draw(&rc, &dc), 2);
  EXPECT_EQ(surface.GetPixel(0, 1), RGB(0, 128, 255));
  EXPECT_EQ(surface.GetPixel(3, 0), RGB(0, 128, 255));
  // The pixels skipped by the delta are painted black; the surface's own colour does not show
  // through.
  EXPECT_EQ(surface.GetPixel(0, 0), RGB(0, 0, 0));
}

TEST(OwnerBitmap, FileRoundTrip) {
  const ScopedTempDir dir("dibtest.");
  const CString path = ToSystemPath(dir.String() + "/pic.bmp");
  const Bytes f = FileForm(FourBitDib(), 62);
  COwnerBitmap bmp;
  ASSERT_TRUE(bmp.LoadFileForm(f.data(), f.size()));
  {
    // The block ends the writer's lifetime before the same path is opened for reading.
    CFile out(path, CFile::modeCreate | CFile::modeWrite);
    EXPECT_TRUE(bmp.WriteToFile(&out));
  }
  CFile in(path, CFile::modeRead);
  COwnerBitmap back;
  ASSERT_TRUE(back.ReadFromFile(&in));
  EXPECT_EQ(back.GetDib(), bmp.GetDib());
  EXPECT_EQ(back.GetSize().cx, 2);
}

}  // namespace
