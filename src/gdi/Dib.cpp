/*
 * Checks and decodes device-independent bitmaps and moves them between memory, files and archives.
 * ParseDibHeader turns raw header bytes into a CDibLayout, from which the later steps take their
 * offsets and sizes; DecodeDib then fills a surface row by row or through CRleDecoder.
 * COwnerBitmap holds one packed DIB in m_hDIB: ReadDIBFile collects the bytes and InitDIBInfo
 * accepts or frees them. After a successful load the size, palette and layout members describe
 * m_hDIB and m_decoded caches its pixels, so a change of the DIB must go through Clear or
 * InitDIBInfo.
 */
#include "gdi/Dib.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "gdi/Dc.h"
#include "os/Archive.h"
#include "os/File.h"
#include "gdi/Surface.h"

namespace {

// Assembled byte by byte, so neither the alignment of p nor the byte order of the host matters:
// the bytes 42 4D give 0x4D42.
WORD Le16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
DWORD Le32(const BYTE* p) {
  // Each byte is widened to DWORD before its shift; a plain BYTE would be promoted to int, and a
  // top byte of 0x80 or more would not fit after a shift by 24.
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}
LONG LeS32(const BYTE* p) { return static_cast<LONG>(Le32(p)); }
void PutLe16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
void PutLe32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// Headers of these sizes start with the same 40 bytes, which ParseInfo reads; from 52 bytes on,
// the three colour masks at offset 40 belong to the header itself.
bool IsInfoHeaderSize(DWORD size) { return size == 40 || size == 52 || size == 56 || size == 108 || size == 124; }

// One colour channel of a bit-field pixel.
struct CChannel {
  DWORD mask = 0;
  int shift = 0;
  int bits = 0;
};

// False for a mask whose bits are not contiguous or lie outside the pixel.
bool MakeChannel(DWORD mask, int bitCount, CChannel& ch) {
  ch = CChannel{};
  ch.mask = mask;
  if (mask == 0) return true;
  // At 32 bits the shift would be as wide as the type, which is undefined, so it is tested only
  // below that.
  if (bitCount < 32 && (mask >> bitCount) != 0) return false;
  while (((mask >> ch.shift) & 1u) == 0) ++ch.shift;
  DWORD rest = mask >> ch.shift;
  while (rest & 1u) {
    ++ch.bits;
    rest >>= 1;
  }
  return rest == 0;
}

// Scales a channel to 0..255. Wide channels keep their top 8 bits; narrow ones are rescaled with
// rounding, so a 5-bit 31 becomes 255 and 16 becomes (16 * 255 + 15) / 31 = 132.
BYTE ChannelValue(const CChannel& ch, DWORD pixel) {
  // An absent channel reads as 0; without this test max would be 0 and the division below would
  // fail.
  if (ch.bits == 0) return 0;
  const DWORD v = (pixel & ch.mask) >> ch.shift;
  if (ch.bits >= 8) return static_cast<BYTE>(v >> (ch.bits - 8));
  const DWORD max = (1u << ch.bits) - 1;
  return static_cast<BYTE>((v * 255 + max / 2) / max);
}

// Packs a pixel as 0x00RRGGBB, leaving the top byte 0.
std::uint32_t Native(BYTE r, BYTE g, BYTE b) {
  return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) | b;
}

// The colour table as native pixels; indices without an entry are black.
void BuildLookup(const CDibLayout& layout, const BYTE* info, std::uint32_t lut[256]) {
  std::fill(lut, lut + 256, 0u);
  // A header may state more than 256 entries; the extra ones count towards the offset of the bits
  // but no pixel index can reach them.
  const DWORD n = std::min<DWORD>(layout.colorCount, 256);
  const BYTE* e = info + layout.colorOffset;
  // Entries are stored blue, green, red. The step is 3 or 4 bytes, so the fourth byte of a longer
  // entry is skipped.
  for (DWORD i = 0; i < n; ++i, e += layout.colorEntrySize) lut[i] = Native(e[2], e[1], e[0]);
}

struct CMasks {
  CChannel r, g, b;
};

// The 12-byte header has unsigned 16-bit dimensions and no compression, image size or colour
// count. Such a DIB is therefore always bottom-up and uncompressed, and up to 8 bits per pixel its
// table is always full, 3 bytes an entry.
DibStatus ParseCore(const BYTE* info, size_t infoSize, CDibLayout& layout) {
  if (infoSize < 12) return DibStatus::truncated;
  layout.core = true;
  layout.width = Le16(info + 4);
  layout.height = Le16(info + 6);
  layout.bitCount = Le16(info + 10);
  layout.compression = BI_RGB;
  layout.colorEntrySize = 3;
  layout.colorOffset = 12;
  const int bc = layout.bitCount;
  if (bc != 1 && bc != 4 && bc != 8 && bc != 24) return DibStatus::badHeader;
  if (layout.width == 0 || layout.height == 0) return DibStatus::badHeader;
  layout.colorCount = bc <= 8 ? (1u << bc) : 0;
  return DibStatus::ok;
}

// Reads the fields shared by all headers of 40 bytes or more. The caller has already stored
// headerSize in the layout, and colorEntrySize keeps its default of 4.
DibStatus ParseInfo(const BYTE* info, size_t infoSize, CDibLayout& layout) {
  const DWORD hs = layout.headerSize;
  if (infoSize < hs) return DibStatus::truncated;
  const LONG w = LeS32(info + 4);
  const LONG h = LeS32(info + 8);
  layout.bitCount = Le16(info + 14);
  layout.compression = Le32(info + 16);
  layout.imageSize = Le32(info + 20);
  const DWORD clrUsed = Le32(info + 32);
  if (layout.compression > BI_BITFIELDS) return DibStatus::unsupported;
  // The most negative LONG has no positive counterpart, so it must be refused before the negation
  // below.
  if (w <= 0 || h == 0 || h == std::numeric_limits<LONG>::min()) return DibStatus::badHeader;
  layout.width = w;
  layout.topDown = h < 0;
  layout.height = h < 0 ? -h : h;
  const int bc = layout.bitCount;
  if (bc != 1 && bc != 4 && bc != 8 && bc != 16 && bc != 24 && bc != 32) return DibStatus::badHeader;
  switch (layout.compression) {
    case BI_RLE8:
      if (bc != 8 || layout.topDown) return DibStatus::badHeader;
      break;
    case BI_RLE4:
      if (bc != 4 || layout.topDown) return DibStatus::badHeader;
      break;
    case BI_BITFIELDS:
      if (bc != 16 && bc != 32) return DibStatus::badHeader;
      if (hs == 40) {
        // A plain info header keeps its three masks right after itself.
        if (infoSize < 52) return DibStatus::truncated;
        layout.maskBytes = 12;
      }
      // The masks sit at offset 40 in both cases: inside a longer header, or directly behind a
      // 40-byte one, where maskBytes then moves the colour table on to offset 52.
      for (int i = 0; i < 3; ++i) layout.masks[i] = Le32(info + 40 + 4 * i);
      break;
    default:
      break;
  }
  // Uncompressed pixels without stored masks get the fixed ones: 5-5-5 for 16 bits, 8-8-8 above
  // that.
  if (layout.compression == BI_RGB) {
    if (bc == 16) {
      layout.masks[0] = 0x7C00;
      layout.masks[1] = 0x03E0;
      layout.masks[2] = 0x001F;
    } else if (bc >= 24) {
      layout.masks[0] = 0xFF0000;
      layout.masks[1] = 0x00FF00;
      layout.masks[2] = 0x0000FF;
    }
  }
  CChannel ch;
  // Checked here once, which is why DecodeDib can ignore the result when it builds the same
  // channels again.
  for (DWORD m : layout.masks) {
    if (!MakeChannel(m, bc, ch)) return DibStatus::badHeader;
  }
  layout.colorOffset = hs + layout.maskBytes;
  // A stated count is taken as it is, even for true-colour bitmaps, because the bits start after
  // the whole table. A count of 0 means a full table up to 8 bits per pixel and none above.
  layout.colorCount = clrUsed != 0 ? clrUsed : (bc <= 8 ? (1u << bc) : 0);
  return DibStatus::ok;
}

// Writes the pixels of one RLE stream; returns ok, or badRle for an escape or
// absolute run that is cut off by the end of the data.
class CRleDecoder {
public:
  // With no surface the data is only walked and checked.
  CRleDecoder(const CDibLayout& layout, const std::uint32_t* lut, CSurface* out, std::vector<BYTE>* coverage)
      : m_layout(layout), m_lut(lut), m_out(out), m_coverage(coverage) {}

  // Walks the stream in byte pairs: a non-zero count repeats the value, a zero count makes the
  // second byte an escape. Decoding also ends with ok when the rows are used up or fewer than two
  // bytes remain, so a missing end-of-bitmap mark is no error.
  DibStatus Run(const BYTE* data, size_t size) {
    const bool four = m_layout.compression == BI_RLE4;
    size_t i = 0;
    while (m_y < m_layout.height && i + 2 <= size) {
      const BYTE count = data[i];
      const BYTE value = data[i + 1];
      i += 2;
      if (count > 0) {
        // In RLE4 the two nibbles alternate, high one first: count 5 with value 0x3A gives 3, A,
        // 3, A, 3. A run never wraps; only an escape changes the row.
        for (int k = 0; k < count; ++k) Put(four ? ((k & 1) ? (value & 0x0F) : (value >> 4)) : value);
        continue;
      }
      switch (value) {
        case 0:  // end of line
          m_x = 0;
          ++m_y;
          break;
        case 1:  // end of bitmap
          return DibStatus::ok;
        case 2:  // delta
          if (i + 2 > size) return DibStatus::badRle;
          // The delta moves right and up from the current position; the pixels passed over are not
          // written and keep a coverage of 0.
          m_x += data[i];
          m_y += data[i + 1];
          i += 2;
          break;
        default: {  // absolute run of `value` pixels, padded to a word
          // The value is at least 3 here. In RLE4 two pixels share a byte, rounded up: 5 pixels
          // take 3 bytes, and the padding below makes that 4.
          const size_t bytes = four ? (static_cast<size_t>(value) + 1) / 2 : value;
          if (i + bytes > size) return DibStatus::badRle;
          for (int k = 0; k < value; ++k) {
            const BYTE b = data[i + (four ? k / 2 : k)];
            Put(four ? ((k & 1) ? (b & 0x0F) : (b >> 4)) : b);
          }
          // The pad byte is not part of the size check above, so i may end one past size; the loop
          // condition then stops the walk.
          i += bytes + (bytes & 1);
          break;
        }
      }
    }
    return DibStatus::ok;
  }

private:
  // A pixel at or beyond the width or height is dropped, but m_x still advances. m_out is tested
  // first, so the check-only walk never touches the null lookup table.
  void Put(int index) {
    if (m_out && m_x < m_layout.width && m_y < m_layout.height) {
      const int row = m_layout.height - 1 - m_y;  // RLE bitmaps are bottom-up
      m_out->Row(row)[m_x] = m_lut[index];
      if (m_coverage) (*m_coverage)[static_cast<size_t>(row) * static_cast<size_t>(m_layout.width) + m_x] = 1;
    }
    ++m_x;
  }

  // Held by reference, so the layout must outlive the decoder.
  const CDibLayout& m_layout;
  const std::uint32_t* m_lut;
  CSurface* m_out;
  std::vector<BYTE>* m_coverage;
  int m_x = 0;
  // Counts rows from the bottom of the picture.
  int m_y = 0;
};

// Converts one uncompressed row; src must hold layout.stride bytes and dst layout.width pixels.
// The lookup table serves up to 8 bits per pixel, the masks 16 and 32.
void DecodeRow(const CDibLayout& layout, const std::uint32_t* lut, const CMasks& masks, const BYTE* src,
               std::uint32_t* dst) {
  const int w = layout.width;
  switch (layout.bitCount) {
    case 1:
      // The leftmost pixel is the highest bit of its byte: x = 10 reads bit 5 of src[1].
      for (int x = 0; x < w; ++x) dst[x] = lut[(src[x >> 3] >> (7 - (x & 7))) & 1];
      break;
    case 4:
      for (int x = 0; x < w; ++x) dst[x] = lut[(x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4)];
      break;
    case 8:
      for (int x = 0; x < w; ++x) dst[x] = lut[src[x]];
      break;
    case 16:
      for (int x = 0; x < w; ++x) {
        const DWORD p = Le16(src + 2 * x);
        dst[x] = Native(ChannelValue(masks.r, p), ChannelValue(masks.g, p), ChannelValue(masks.b, p));
      }
      break;
    case 24:
      for (int x = 0; x < w; ++x) dst[x] = Native(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
      break;
    case 32:
      for (int x = 0; x < w; ++x) {
        const DWORD p = Le32(src + 4 * x);
        dst[x] = Native(ChannelValue(masks.r, p), ChannelValue(masks.g, p), ChannelValue(masks.b, p));
      }
      break;
    default:
      break;
  }
}

// Repeats the read until count bytes have arrived or the source returns 0, so a result below count
// means that the source has ended.
size_t ReadFully(IDibSource& source, BYTE* dest, size_t count) {
  size_t done = 0;
  while (done < count) {
    const size_t got = source.ReadBytes(dest + done, count - done);
    if (got == 0) break;
    done += got;
  }
  return done;
}

void WriteInt32(IDibSink& sink, std::int32_t value) {
  BYTE b[4];
  PutLe32(b, static_cast<DWORD>(value));
  sink.WriteBytes(b, 4);
}

bool ReadInt32(IDibSource& source, std::int32_t& value) {
  BYTE b[4];
  if (ReadFully(source, b, 4) < 4) return false;
  value = LeS32(b);
  return true;
}

}  // namespace

// The final return is reached only by a value outside the enumeration.
const char* DibStatusText(DibStatus status) {
  switch (status) {
    case DibStatus::ok: return "ok";
    case DibStatus::truncated: return "bitmap data ends early";
    case DibStatus::badHeader: return "bad bitmap header";
    case DibStatus::unsupported: return "unsupported bitmap kind";
    case DibStatus::tooLarge: return "bitmap too large";
    case DibStatus::badRle: return "bad RLE data";
    case DibStatus::noMemory: return "out of memory";
  }
  return "unknown";
}

// The leading size field selects the parser; the checks common to both kinds follow. The layout is
// reset first, so nothing from an earlier parse survives, but after a failure it may be partly
// filled and must not be used.
DibStatus ParseDibHeader(const BYTE* info, size_t infoSize, CDibLayout& layout) {
  layout = CDibLayout{};
  if (!info || infoSize < 4) return DibStatus::truncated;
  layout.headerSize = Le32(info);
  DibStatus st;
  if (layout.headerSize == 12)
    st = ParseCore(info, infoSize, layout);
  else if (IsInfoHeaderSize(layout.headerSize))
    st = ParseInfo(info, infoSize, layout);
  else
    st = DibStatus::unsupported;
  if (st != DibStatus::ok) return st;

  // The products are formed in 64 bits, so large header values cannot wrap around and slip under
  // the limits.
  const std::uint64_t pixels = static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.height);
  if (pixels > kMaxDibPixels) return DibStatus::tooLarge;
  const std::uint64_t table = static_cast<std::uint64_t>(layout.colorCount) * layout.colorEntrySize;
  const std::uint64_t bitsOffset = layout.colorOffset + table;
  if (bitsOffset > infoSize) return DibStatus::truncated;
  layout.bitsOffset = static_cast<size_t>(bitsOffset);
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 gives 16
  // bytes.
  const std::uint64_t stride = (static_cast<std::uint64_t>(layout.width) * layout.bitCount + 31) / 32 * 4;
  layout.stride = static_cast<size_t>(stride);
  // For uncompressed bits the stored image size is replaced by the computed one, so a wrong value
  // in the header has no effect.
  if (layout.compression != BI_RLE8 && layout.compression != BI_RLE4)
    layout.imageSize = static_cast<size_t>(stride * static_cast<std::uint64_t>(layout.height));
  return DibStatus::ok;
}

DibStatus ParseDibLayout(const BYTE* dib, size_t size, CDibLayout& layout) {
  const DibStatus st = ParseDibHeader(dib, size, layout);
  if (st != DibStatus::ok) return st;
  // Cannot go below zero, since ParseDibHeader has made sure that bitsOffset lies within size.
  const size_t remaining = size - layout.bitsOffset;
  const bool rle = layout.compression == BI_RLE8 || layout.compression == BI_RLE4;
  if (rle && layout.imageSize == 0) layout.imageSize = remaining;
  if (layout.imageSize > remaining) return DibStatus::truncated;
  return DibStatus::ok;
}

// Header and bits may lie in separate blocks. The outputs are emptied before the first check, so
// every early return leaves them empty.
DibStatus DecodeDib(const BYTE* info, size_t infoSize, const BYTE* bits, size_t bitsSize, CSurface& out,
                    std::vector<BYTE>* coverage) {
  out.Resize(0, 0);
  if (coverage) coverage->clear();
  CDibLayout layout;
  DibStatus st = ParseDibHeader(info, infoSize, layout);
  if (st != DibStatus::ok) return st;
  const bool rle = layout.compression == BI_RLE8 || layout.compression == BI_RLE4;
  size_t dataSize = layout.imageSize;
  if (rle && dataSize == 0) dataSize = bitsSize;
  if (!bits || dataSize > bitsSize) return DibStatus::truncated;

  std::uint32_t lut[256];
  BuildLookup(layout, info, lut);
  CMasks masks;
  MakeChannel(layout.masks[0], layout.bitCount, masks.r);
  MakeChannel(layout.masks[1], layout.bitCount, masks.g);
  MakeChannel(layout.masks[2], layout.bitCount, masks.b);

  out.Resize(layout.width, layout.height, 0);
  const size_t pixels = static_cast<size_t>(layout.width) * static_cast<size_t>(layout.height);
  // Uncompressed rows set every pixel, so they are marked at once; for RLE the decoder marks the
  // pixels it writes.
  if (coverage) coverage->assign(pixels, rle ? 0 : 1);
  if (rle) {
    st = CRleDecoder(layout, lut, &out, coverage).Run(bits, dataSize);
    if (st != DibStatus::ok) {
      // The decoder may have written part of the picture before it met the error; that part is
      // dropped.
      out.Resize(0, 0);
      if (coverage) coverage->clear();
    }
    return st;
  }
  for (int r = 0; r < layout.height; ++r) {
    // Stored rows run bottom-up unless the height was negative: with 3 rows, stored row 0 becomes
    // surface row 2.
    const int y = layout.topDown ? r : layout.height - 1 - r;
    DecodeRow(layout, lut, masks, bits + static_cast<size_t>(r) * layout.stride, out.Row(y));
  }
  return DibStatus::ok;
}

// Splits the block at bitsOffset and leaves the rest to DecodeDib, which parses the header a
// second time. A failure here returns before DecodeDib, so the outputs have to be emptied here
// too.
DibStatus DecodePackedDib(const BYTE* dib, size_t size, CSurface& out, std::vector<BYTE>* coverage) {
  CDibLayout layout;
  const DibStatus st = ParseDibLayout(dib, size, layout);
  if (st != DibStatus::ok) {
    out.Resize(0, 0);
    if (coverage) coverage->clear();
    return st;
  }
  return DecodeDib(dib, layout.bitsOffset, dib + layout.bitsOffset, size - layout.bitsOffset, out, coverage);
}

// ---------------------------------------------------------------------------

size_t CDibMemorySource::ReadBytes(void* dest, size_t count) {
  // m_pos never passes m_size, so the difference cannot wrap; at the end n is 0 and the caller
  // sees the end of the data.
  const size_t n = std::min(count, m_size - m_pos);
  if (n > 0) std::memcpy(dest, m_data + m_pos, n);
  m_pos += n;
  return n;
}

void CDibMemorySink::WriteBytes(const void* data, size_t count) {
  const BYTE* p = static_cast<const BYTE*>(data);
  m_bytes.insert(m_bytes.end(), p, p + count);
}

// ---------------------------------------------------------------------------

const CRuntimeClass COwnerBitmap::kClass{"COwnerBitmap", 0, &CObject::kClass, CreateObjectOf<COwnerBitmap>};

// Constructor and destructor are defined here because the unique_ptr member needs the complete
// CSurface, which the header only declares.
COwnerBitmap::COwnerBitmap() = default;
COwnerBitmap::~COwnerBitmap() { Clear(); }

void COwnerBitmap::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    CDibFileSink<CArchive> sink(ar);
    WriteArchiveForm(sink);
    return;
  }
  // Throws only when the archive ran out of bytes. A bitmap that was refused for its content loads
  // as empty without an exception.
  if (!ReadArchiveFormWhole(ar)) ThrowArchiveEndOfFile();
}

// Leaves m_lastStatus alone, so a failed read can clear the bitmap and still report its reason.
void COwnerBitmap::Clear() {
  m_decoded.reset();
  m_arrRaw.RemoveAll();
  m_sizeDIB = SIZE{};
  // Swapping with a temporary releases the memory, which clear() would not have to do.
  std::vector<BYTE>().swap(m_hDIB);
  m_pPalette.clear();
  m_layout = CDibLayout{};
}

// Writes m_lastStatus only on failure; ReadDIBFile sets it to ok beforehand.
void COwnerBitmap::InitDIBInfo() {
  m_pPalette.clear();
  m_decoded.reset();
  if (m_hDIB.empty()) return;
  CDibLayout layout;
  DibStatus st = ParseDibLayout(m_hDIB.data(), m_hDIB.size(), layout);
  if (st == DibStatus::ok && (layout.compression == BI_RLE8 || layout.compression == BI_RLE4))
    st = CRleDecoder(layout, nullptr, nullptr, nullptr).Run(m_hDIB.data() + layout.bitsOffset, layout.imageSize);
  // A top-down DIB is not kept (its negative height is no valid size here).
  if (st == DibStatus::ok && layout.topDown) st = DibStatus::unsupported;
  if (st != DibStatus::ok) {
    m_lastStatus = st;
    std::vector<BYTE>().swap(m_hDIB);
    m_sizeDIB = SIZE{};
    m_layout = CDibLayout{};
    return;
  }
  m_layout = layout;
  m_sizeDIB.cx = layout.width;
  m_sizeDIB.cy = layout.height;
  m_pPalette.resize(layout.colorCount);
  const BYTE* e = m_hDIB.data() + layout.colorOffset;
  for (DWORD i = 0; i < layout.colorCount; ++i, e += layout.colorEntrySize)
    m_pPalette[i] = PALETTEENTRY{e[2], e[1], e[0], 0};
}

// n counts the 14-byte file header too. Only the type field of that header is used; the position
// of the bits comes from the DIB's own header.
bool COwnerBitmap::ReadDIBFile(IDibSource& source, size_t n) {
  m_lastStatus = DibStatus::ok;
  BYTE header[sizeof(BITMAPFILEHEADER)];
  if (ReadFully(source, header, sizeof header) < sizeof header) {
    m_lastStatus = DibStatus::truncated;
    return false;
  }
  if (Le16(header) != kBitmapFileType) {
    m_lastStatus = DibStatus::badHeader;
    return false;
  }
  if (n <= sizeof header || n > kMaxFileBytes) {
    m_lastStatus = n <= sizeof header ? DibStatus::truncated : DibStatus::tooLarge;
    Clear();
    return false;
  }
  try {
    // Grown piece by piece as the bytes arrive, so that a false length in
    // the project data cannot make us allocate more than it holds.
    std::vector<BYTE> dib;
    const size_t want = n - sizeof header;
    while (dib.size() < want) {
      const size_t at = dib.size();
      const size_t piece = std::min<size_t>(want - at, 65536);
      dib.resize(at + piece);
      if (ReadFully(source, dib.data() + at, piece) < piece) {
        m_lastStatus = DibStatus::truncated;
        Clear();
        return false;
      }
    }
    // The DIB replaces the old one only once all its bytes have arrived.
    m_hDIB.swap(dib);
  } catch (const std::bad_alloc&) {
    m_lastStatus = DibStatus::noMemory;
    Clear();
    return false;
  }
  InitDIBInfo();
  // InitDIBInfo frees a DIB that it refuses, so emptiness tells whether the load failed.
  return !m_hDIB.empty();
}

bool COwnerBitmap::GetFileForm(std::vector<BYTE>& out) {
  CDibMemorySink sink;
  if (!WriteDIB(sink)) return false;
  out.swap(sink.Bytes());
  return true;
}

// A DIB with the 12-byte header is refused because it has no image size field to fill in. The
// field is patched in m_hDIB itself, so the method cannot be const.
bool COwnerBitmap::WriteDIB(IDibSink& sink) {
  if (m_hDIB.empty() || m_layout.core) return false;
  // The image size goes back into the header: computed for uncompressed
  // bits, the data size for RLE (also when the header stated 0).
  const size_t imageSize = m_layout.imageSize;
  PutLe32(m_hDIB.data() + 20, static_cast<DWORD>(imageSize));
  // Example: 2 x 2 pixels of 8 bits with 256 colours have bitsOffset 40 + 1024 = 1064, so offBits
  // is 1078; two rows of 4 bytes make fileSize 1086.
  const size_t offBits = sizeof(BITMAPFILEHEADER) + m_layout.bitsOffset;
  const size_t fileSize = offBits + imageSize;
  if (fileSize > std::numeric_limits<DWORD>::max()) return false;
  BYTE header[sizeof(BITMAPFILEHEADER)] = {};
  PutLe16(header, kBitmapFileType);
  PutLe32(header + 2, static_cast<DWORD>(fileSize));
  PutLe32(header + 10, static_cast<DWORD>(offBits));
  sink.WriteBytes(header, sizeof header);
  // This is bitsOffset plus imageSize; bytes that m_hDIB holds beyond the picture are not written.
  sink.WriteBytes(m_hDIB.data(), fileSize - sizeof header);
  return true;
}

bool COwnerBitmap::LoadFileForm(const BYTE* data, size_t size) {
  Clear();
  if (!data || size == 0) return false;
  CDibMemorySource source(data, size);
  return ReadDIBFile(source, size);
}

bool COwnerBitmap::ReadFromFile(CFile* file) {
  Clear();
  const std::uint64_t length = file->GetLength();
  const std::uint64_t pos = file->GetPosition();
  const std::uint64_t n = length > pos ? length - pos : 0;
  CDibFileSource<CFile> source(*file);
  // Capping at one above the limit keeps the cast to size_t from cutting off high bits, while an
  // oversized file is still refused as tooLarge.
  return ReadDIBFile(source, static_cast<size_t>(std::min<std::uint64_t>(n, kMaxFileBytes + 1)));
}

bool COwnerBitmap::WriteToFile(CFile* file) {
  CDibFileSink<CFile> sink(*file);
  return WriteDIB(sink);
}

// Reads the flags first. With bit 0 set only a size follows and no DIB, and the result is false;
// with only bits 1 to 3 nothing more is read. False therefore does not mean that the source ended.
bool COwnerBitmap::ReadArchiveForm(IDibSource& source) {
  std::int32_t flags = 0;
  if (!ReadInt32(source, flags)) return false;
  if (flags & 1) {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    if (ReadInt32(source, cx) && ReadInt32(source, cy)) m_sizeDIB = SIZE{cx, cy};
    return false;
  }
  if (flags & 0x0E) return true;
  std::int32_t cx = 0;
  std::int32_t cy = 0;
  std::int32_t n = 0;
  if (!ReadInt32(source, cx) || !ReadInt32(source, cy) || !ReadInt32(source, n) || n <= 0) return false;
  // cx and cy had to be read to reach the length but are not kept: InitDIBInfo takes the size from
  // the DIB header.
  return ReadDIBFile(source, static_cast<size_t>(n));
}

// The file form is built in memory first because its length goes out ahead of it. A DIB that has
// no file form is stored as an empty record.
bool COwnerBitmap::WriteArchiveForm(IDibSink& sink) {
  std::vector<BYTE> form;
  if (!m_hDIB.empty() && (m_sizeDIB.cx != 0 || m_sizeDIB.cy != 0) && GetFileForm(form)) {
    // Written in the form the reader takes back: flags 0, the size, the
    // length and the file form.
    WriteInt32(sink, 0);
    WriteInt32(sink, m_sizeDIB.cx);
    WriteInt32(sink, m_sizeDIB.cy);
    WriteInt32(sink, static_cast<std::int32_t>(form.size()));
    sink.WriteBytes(form.data(), form.size());
    return true;
  }
  // Flags 3 has bit 0 set, so ReadArchiveForm takes the two zeros as the size and stops, in step
  // with the 12 bytes written.
  WriteInt32(sink, 3);
  WriteInt32(sink, 0);
  WriteInt32(sink, 0);
  return false;
}

bool COwnerBitmap::Decode(CSurface& out) const {
  if (m_hDIB.empty()) {
    out.Resize(0, 0);
    return false;
  }
  return DecodePackedDib(m_hDIB.data(), m_hDIB.size(), out) == DibStatus::ok;
}

// Decodes on first use and keeps the surface. The pointer belongs to m_decoded and is valid until
// Clear or InitDIBInfo drops it; a failed decode is not remembered and is tried again next time.
const CSurface* COwnerBitmap::Decoded() {
  if (m_hDIB.empty()) return nullptr;
  if (!m_decoded) {
    auto surface = std::make_unique<CSurface>();
    if (DecodePackedDib(m_hDIB.data(), m_hDIB.size(), *surface) != DibStatus::ok) return nullptr;
    m_decoded = std::move(surface);
  }
  return m_decoded.get();
}

int COwnerBitmap::StretchTo(CDC* pDC, const RECT* prc, int srcWidth, int srcHeight) {
  const CSurface* bits = pDC && prc ? Decoded() : nullptr;
  if (!bits) return 0;
  pDC->SetStretchBltMode(COLORONCOLOR);
  // DIB source rows count from the bottom; the decoded rows run top-down.
  const int ySrc = m_sizeDIB.cy - srcHeight;
  return pDC->StretchDIBits(prc->left, prc->top, prc->right - prc->left, prc->bottom - prc->top, 0, ySrc, srcWidth,
                            srcHeight, *bits, SRCCOPY);
}

int COwnerBitmap::Draw(const RECT* prc, CDC* pDC) { return StretchTo(pDC, prc, m_sizeDIB.cx, m_sizeDIB.cy); }

void COwnerBitmap::DrawUnscaled(CDC* pDC, const RECT* prc) {
  if (!prc) return;
  StretchTo(pDC, prc, prc->right - prc->left, prc->bottom - prc->top);
}
