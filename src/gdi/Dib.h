// Device-independent bitmaps: the stored header records, a decoder of our own
// that turns a DIB from project bytes into surface pixels, and COwnerBitmap,
// the one bitmap class of the runtime (bitmap shapes, the skin, the pictures
// of the controls).
//
// Every size and offset that a DIB states is checked against the bytes that
// are actually present before anything is read: a bad bitmap yields a status
// (and an empty COwnerBitmap), never a read outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "os/ArchiveClass.h"
#include "os/Collections.h"
#include "os/GdiTypes.h"
#include "os/WinTypes.h"

class CArchive;
class CSurface;
class CFile;
class CDC;

// ---------------------------------------------------------------------------
// Stored records (little-endian, laid out as in BMP files).

#pragma pack(push, 2)
struct BITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14, "BITMAPFILEHEADER is 14 bytes");

struct BITMAPCOREHEADER {
  DWORD bcSize;
  WORD bcWidth;
  WORD bcHeight;
  WORD bcPlanes;
  WORD bcBitCount;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12, "BITMAPCOREHEADER is 12 bytes");

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

struct CIEXYZ {
  LONG ciexyzX;
  LONG ciexyzY;
  LONG ciexyzZ;
};
struct CIEXYZTRIPLE {
  CIEXYZ ciexyzRed;
  CIEXYZ ciexyzGreen;
  CIEXYZ ciexyzBlue;
};

struct BITMAPV4HEADER {
  DWORD bV4Size;
  LONG bV4Width;
  LONG bV4Height;
  WORD bV4Planes;
  WORD bV4BitCount;
  DWORD bV4V4Compression;
  DWORD bV4SizeImage;
  LONG bV4XPelsPerMeter;
  LONG bV4YPelsPerMeter;
  DWORD bV4ClrUsed;
  DWORD bV4ClrImportant;
  DWORD bV4RedMask;
  DWORD bV4GreenMask;
  DWORD bV4BlueMask;
  DWORD bV4AlphaMask;
  DWORD bV4CSType;
  CIEXYZTRIPLE bV4Endpoints;
  DWORD bV4GammaRed;
  DWORD bV4GammaGreen;
  DWORD bV4GammaBlue;
};
static_assert(sizeof(BITMAPV4HEADER) == 108, "BITMAPV4HEADER is 108 bytes");

struct BITMAPV5HEADER {
  DWORD bV5Size;
  LONG bV5Width;
  LONG bV5Height;
  WORD bV5Planes;
  WORD bV5BitCount;
  DWORD bV5Compression;
  DWORD bV5SizeImage;
  LONG bV5XPelsPerMeter;
  LONG bV5YPelsPerMeter;
  DWORD bV5ClrUsed;
  DWORD bV5ClrImportant;
  DWORD bV5RedMask;
  DWORD bV5GreenMask;
  DWORD bV5BlueMask;
  DWORD bV5AlphaMask;
  DWORD bV5CSType;
  CIEXYZTRIPLE bV5Endpoints;
  DWORD bV5GammaRed;
  DWORD bV5GammaGreen;
  DWORD bV5GammaBlue;
  DWORD bV5Intent;
  DWORD bV5ProfileData;
  DWORD bV5ProfileSize;
  DWORD bV5Reserved;
};
static_assert(sizeof(BITMAPV5HEADER) == 124, "BITMAPV5HEADER is 124 bytes");

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
struct RGBTRIPLE {
  BYTE rgbtBlue;
  BYTE rgbtGreen;
  BYTE rgbtRed;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;

constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;

constexpr WORD kBitmapFileType = 0x4D42;  // "BM"

// ---------------------------------------------------------------------------
// Decoding.

enum class DibStatus {
  ok,
  truncated,    // a header, colour table or the bits end before their stated size
  badHeader,    // a field holds an impossible value (size 0, bad bit count, ...)
  unsupported,  // a header kind or compression that this decoder does not read
  tooLarge,     // more pixels than a picture of the runtime may have
  badRle,       // an RLE escape or absolute run reaches past the end of the bits
  noMemory,     // the bytes of a bitmap file could not be had (out of memory)
};
const char* DibStatusText(DibStatus status);

// What a DIB's header says, after every field was checked against the bytes.
struct CDibLayout {
  DWORD headerSize = 0;
  bool core = false;             // BITMAPCOREHEADER: 3-byte colour entries
  int width = 0;
  int height = 0;                // always positive
  bool topDown = false;          // the header's height was negative
  int bitCount = 0;
  DWORD compression = BI_RGB;
  DWORD masks[3] = {0, 0, 0};    // red, green, blue for 16 and 32 bits per pixel
  size_t maskBytes = 0;          // masks stored after a 40-byte header (BI_BITFIELDS)
  size_t colorOffset = 0;        // offset of the colour table from the header start
  DWORD colorCount = 0;          // entries in the colour table
  size_t colorEntrySize = 4;     // 4 (RGBQUAD) or 3 (RGBTRIPLE)
  size_t bitsOffset = 0;         // header + masks + colour table (packed DIB)
  size_t stride = 0;             // bytes per row of uncompressed bits
  size_t imageSize = 0;          // bytes of bits the picture needs (RLE: the data size)
};

// Upper bound of the pixels of one decoded picture (a 256 MB surface).
constexpr std::uint64_t kMaxDibPixels = std::uint64_t(1) << 26;

// Reads and checks the header, masks and colour table at `info` (infoSize
// bytes present). For uncompressed bits, imageSize is the size they need; for
// RLE, biSizeImage as stored (0 when it is 0).
DibStatus ParseDibHeader(const BYTE* info, size_t infoSize, CDibLayout& layout);

// The same for a packed DIB (header, colour table, bits in one block of
// `size` bytes): additionally checks that the bits are present. For RLE with
// biSizeImage 0, imageSize becomes the bytes that follow the colour table.
DibStatus ParseDibLayout(const BYTE* dib, size_t size, CDibLayout& layout);

// Decodes into `out` (width x height pixels, rows top-down). `bits` holds
// bitsSize bytes. When `coverage` is given it receives one byte per pixel,
// 1 where the bits set the pixel: RLE escapes (end of line, delta, end of
// bitmap) skip pixels, which a copy to a device leaves untouched. Skipped
// pixels are black in `out`. On failure `out` is left empty.
DibStatus DecodeDib(const BYTE* info, size_t infoSize, const BYTE* bits, size_t bitsSize, CSurface& out,
                    std::vector<BYTE>* coverage = nullptr);
DibStatus DecodePackedDib(const BYTE* dib, size_t size, CSurface& out, std::vector<BYTE>* coverage = nullptr);

// ---------------------------------------------------------------------------
// Byte sources and sinks through which COwnerBitmap reads and writes its
// forms; thin adapters below fit files, archives and byte streams to them.

class IDibSource {
public:
  virtual ~IDibSource() = default;
  // Reads up to count bytes; fewer only at the end. Returns the number read.
  virtual size_t ReadBytes(void* dest, size_t count) = 0;
};

class IDibSink {
public:
  virtual ~IDibSink() = default;
  // Writes all bytes or throws (the file's own exception).
  virtual void WriteBytes(const void* data, size_t count) = 0;
};

class CDibMemorySource : public IDibSource {
public:
  CDibMemorySource(const BYTE* data, size_t size) : m_data(data), m_size(size) {}
  size_t ReadBytes(void* dest, size_t count) override;
  size_t Position() const { return m_pos; }

private:
  const BYTE* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

class CDibMemorySink : public IDibSink {
public:
  void WriteBytes(const void* data, size_t count) override;
  std::vector<BYTE>& Bytes() { return m_bytes; }

private:
  std::vector<BYTE> m_bytes;
};

// Any object with `unsigned Read(void*, unsigned)` and
// `void Write(const void*, unsigned)`: CFile and archives.
template <class T>
class CDibFileSource : public IDibSource {
public:
  explicit CDibFileSource(T& file) : m_file(file) {}
  size_t ReadBytes(void* dest, size_t count) override {
    return static_cast<size_t>(m_file.Read(dest, static_cast<unsigned>(count)));
  }

private:
  T& m_file;
};

template <class T>
class CDibFileSink : public IDibSink {
public:
  explicit CDibFileSink(T& file) : m_file(file) {}
  void WriteBytes(const void* data, size_t count) override { m_file.Write(data, static_cast<unsigned>(count)); }

private:
  T& m_file;
};

// An archive that knows the bytes it has left (GetBytesLeft, and Read that
// refuses a read past its end): the source hands out what is left and
// remembers whether it was asked for more, so that a form cut by the end of
// the archive reads what is there and the cut is reported afterwards.
template <class Archive>
class CDibBoundedSource : public IDibSource {
public:
  explicit CDibBoundedSource(Archive& ar) : m_ar(ar) {}
  size_t ReadBytes(void* dest, size_t count) override {
    const size_t left = static_cast<size_t>(m_ar.GetBytesLeft());
    const size_t n = count < left ? count : left;
    if (n > 0) m_ar.Read(dest, n);
    if (n < count) m_short = true;
    return n;
  }
  bool RanShort() const { return m_short; }

private:
  Archive& m_ar;
  bool m_short = false;
};

// ---------------------------------------------------------------------------

// A packed DIB with the palette made from its colour table. Empty after
// construction and after Clear. Reads and writes the BMP file form, the
// project stream form (int32 byte count + file form) and the archive form.
// As an object of the archive (an element of a control's picture array) it
// is created by its class name and its fields are the archive form.
class COwnerBitmap : public CObject {
public:
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  // The archive form; loading throws endOfFile when the archive ends inside
  // it (what was read stays).
  void Serialize(CArchive& ar) override;

  // A readable BMP file form is at most this long; longer counts are refused
  // before anything is allocated.
  static constexpr size_t kMaxFileBytes = size_t(1) << 28;

  COwnerBitmap();
  ~COwnerBitmap() override;
  COwnerBitmap(const COwnerBitmap&) = delete;
  COwnerBitmap& operator=(const COwnerBitmap&) = delete;

  void Clear();
  SIZE GetSize() const { return m_sizeDIB; }
  bool IsEmpty() const { return m_hDIB.empty(); }

  // The packed DIB (header, colour table, bits) and its checked layout.
  const std::vector<BYTE>& GetDib() const { return m_hDIB; }
  const CDibLayout& GetLayout() const { return m_layout; }
  // The palette entries; empty when the DIB has no colour table.
  const std::vector<PALETTEENTRY>& GetPalette() const { return m_pPalette; }
  // The status of the last read (ok when a DIB was taken).
  DibStatus GetLastStatus() const { return m_lastStatus; }

  // Decodes the DIB into surface pixels (rows top-down); false when empty.
  bool Decode(CSurface& out) const;

  // Stretches the whole DIB into *prc (stretch mode COLORONCOLOR, SRCCOPY)
  // and answers what StretchDIBits answers; 0 when empty. The colours come
  // from the colour table: the surfaces are true-colour, so the palette
  // needs no selecting.
  int Draw(const RECT* prc, CDC* pDC);
  // The same without scaling: the source is the DIB's part of prc's size at
  // the DIB's origin, which for these bottom-up DIBs is the lower-left
  // corner, as DIB source rectangles are counted.
  void DrawUnscaled(CDC* pDC, const RECT* prc);

  // Project stream form. Reading: clear, an int32 count n, and for n > 0 the
  // n bytes of the BMP file form. Always true; a bitmap that fails to read
  // stays empty. Writing: the count and the file form; 0 for an empty bitmap.
  template <class Stream>
  bool LoadFromStream(Stream* stream);
  template <class Stream>
  bool SaveToStream(Stream* stream);

  // BMP file form from the file's current position to its end; true when a
  // DIB was read. Writing: false when empty or the header cannot be written.
  bool ReadFromFile(CFile* file);
  bool WriteToFile(CFile* file);

  // Either form through an archive (Read/Write of raw bytes, IsStoring, and
  // for the file form Flush and GetFile).
  template <class Archive>
  bool Read(Archive& ar, bool bArchiveForm);
  template <class Archive>
  bool Write(Archive& ar, bool bArchiveForm);
  template <class Archive>
  void Serialize(Archive& ar) {
    if (ar.IsStoring()) {
      CDibFileSink<Archive> sink(ar);
      WriteArchiveForm(sink);
    } else {
      CDibFileSource<Archive> source(ar);
      ReadArchiveForm(source);
    }
  }

  // The archive form from an archive of the objects' archive forms (see
  // CDibBoundedSource): false when the archive ended inside it.
  template <class Archive>
  bool ReadArchiveFormWhole(Archive& ar) {
    CDibBoundedSource<Archive> source(ar);
    ReadArchiveForm(source);
    return !source.RanShort();
  }

  // The forms over plain byte sources and sinks.
  // Reads the 14-byte file header and the DIB of a file form n bytes long.
  bool ReadDIBFile(IDibSource& source, size_t n);
  bool WriteDIB(IDibSink& sink);
  bool ReadArchiveForm(IDibSource& source);
  bool WriteArchiveForm(IDibSink& sink);
  // The file form in memory.
  bool LoadFileForm(const BYTE* data, size_t size);
  bool GetFileForm(std::vector<BYTE>& out);

  // After a new DIB was set: checks it, sets the size and builds the palette;
  // a DIB that fails the checks, or a top-down one, is freed.
  void InitDIBInfo();

private:
  CByteArray m_arrRaw;                  // emptied by Clear; nothing fills it
  std::vector<PALETTEENTRY> m_pPalette;  // from the colour table
  SIZE m_sizeDIB;
  std::vector<BYTE> m_hDIB;             // the packed DIB; empty when none
  CDibLayout m_layout;
  DibStatus m_lastStatus = DibStatus::ok;
  // The decoded pixels, made on the first draw and dropped with the DIB.
  std::unique_ptr<CSurface> m_decoded;

  const CSurface* Decoded();
  int StretchTo(CDC* pDC, const RECT* prc, int srcWidth, int srcHeight);
};

template <class Stream>
bool COwnerBitmap::LoadFromStream(Stream* stream) {
  Clear();
  m_lastStatus = DibStatus::ok;
  std::int32_t n = 0;
  if (!stream->ReadInt32(n) || n <= 0) return true;
  if (static_cast<size_t>(n) > kMaxFileBytes) {
    m_lastStatus = DibStatus::tooLarge;
    return true;
  }
  // Read in pieces so that a false count cannot make us allocate far more
  // than the stream holds.
  std::vector<BYTE> bytes;
  size_t left = static_cast<size_t>(n);
  while (left > 0) {
    const size_t piece = left < 65536 ? left : 65536;
    const size_t at = bytes.size();
    bytes.resize(at + piece);
    if (!stream->Read(bytes.data() + at, static_cast<std::int32_t>(piece))) {
      m_lastStatus = DibStatus::truncated;
      return true;
    }
    left -= piece;
  }
  LoadFileForm(bytes.data(), bytes.size());
  return true;
}

template <class Stream>
bool COwnerBitmap::SaveToStream(Stream* stream) {
  std::vector<BYTE> form;
  if (!GetFileForm(form)) form.clear();
  stream->WriteInt32(static_cast<std::int32_t>(form.size()));
  if (!form.empty()) stream->Write(form.data(), static_cast<std::int32_t>(form.size()));
  return true;
}

template <class Archive>
bool COwnerBitmap::Read(Archive& ar, bool bArchiveForm) {
  CDibFileSource<Archive> source(ar);
  if (bArchiveForm) return ReadArchiveForm(source);
  ar.Flush();
  const std::uint64_t length = ar.GetFile()->GetLength();
  if (length == 0) return false;
  return ReadDIBFile(source, static_cast<size_t>(length));
}

template <class Archive>
bool COwnerBitmap::Write(Archive& ar, bool bArchiveForm) {
  CDibFileSink<Archive> sink(ar);
  if (bArchiveForm) return WriteArchiveForm(sink);
  return WriteDIB(sink);
}
