/*
 * Turns the skin's ini file into a window size, a view rectangle and hot zones, and turns mouse
 * positions over the panel into requests to the frame. Load reads the rectangles first and then
 * LoadSkinBitmap, which takes the window size from the picture or falls back to a default panel.
 * CSkinDrag receives the mouse events: while dragging it moves the window, otherwise it passes
 * moves on to the zones. CreateSkinRegion separately cuts the window's shape out of the picture by
 * a key colour.
 */
#include "shell/Skin.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "common/IniFile.h"
#include "gdi/Dib.h"
#include "os/Exceptions.h"
#include "os/File.h"
#include "os/FileSystem.h"
#include "os/Path.h"
#include "os/PtInRect.h"
#include "gdi/Region.h"
#include "gdi/Surface.h"
#include "ui/Window.h"

namespace {

// An empty rectangle, so no point lies in it; its negative left edge is also how NoteLoadProblem
// recognises a zone that is not set.
constexpr RECT kNoZone{-1, -1, -1, -1};
constexpr RECT kDefaultRect{0, 0, 640, 480};

CString InProgramDirectory(const CString& name) {
  CString full = GetProgramDirectory();
  full += "\\";
  full += name;
  return full;
}

// The system's reason why a file cannot be opened for reading, or that it
// is no file (a folder) when it can.
std::string WhyUnreadable(const CString& full) {
  CFile file;
  CFileException error;
  if (file.Open(full, CFile::modeRead, &error)) return "it is not a file";
  return error.m_lOsError > 0 ? std::strerror(static_cast<int>(error.m_lOsError)) : "it cannot be opened";
}

std::string Quoted(const CString& full) { return "\"" + ToNativePath(full) + "\""; }

}  // namespace

// The hot rectangle starts all zero, unlike the zones: that is the value OnZoneHover uses for a
// pointer over no zone.
CSkinInfo::CSkinInfo()
    : m_rcView(kDefaultRect),
      m_rcWindow(kDefaultRect),
      m_rcShutDown(kNoZone),
      m_rcResetContext(kNoZone),
      m_rcRun(kNoZone),
      m_rcStop(kNoZone),
      m_rcHot{0, 0, 0, 0} {}

CSkinInfo::~CSkinInfo() = default;

void CSkinInfo::ResetZones() {
  m_rcShutDown = kNoZone;
  m_rcResetContext = kNoZone;
  m_rcRun = kNoZone;
  m_rcStop = kNoZone;
}

// Works on four numbers of which the last two are sizes: "10x20x100x50" gives 10, 20, 100, 50 and
// so the rectangle (10, 20, 110, 70). The first three must each be followed by an X. A part
// without leading digits counts as 0, as atol has it.
void CSkinInfo::ParseRect(const CString& text, RECT* out) {
  CString rest = text;
  rest.MakeUpper();
  rest.Trim();
  long numbers[4] = {0, 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    if (rest.IsEmpty()) return;
    numbers[i] = std::atol(rest.c_str());
    const int x = rest.Find('X');
    if (x < 0) return;
    rest = rest.Mid(x + 1);
    rest.Trim();
  }
  if (rest.IsEmpty()) return;
  numbers[3] = std::atol(rest.c_str());
  out->left = static_cast<std::int32_t>(numbers[0]);
  out->top = static_cast<std::int32_t>(numbers[1]);
  out->right = static_cast<std::int32_t>(numbers[0] + numbers[2]);
  out->bottom = static_cast<std::int32_t>(numbers[1] + numbers[3]);
}

// Describes m_rcWindow and the zones as they stand at the call, so a caller that falls back to
// defaults must set them first.
void CSkinInfo::NoteLoadProblem(const std::string& what, const std::string& reason) {
  const bool zones = m_rcRun.left >= 0 || m_rcStop.left >= 0 || m_rcShutDown.left >= 0;
  m_strLoadProblem = what + " cannot be read (" + reason + "): the window is a plain " +
                     std::to_string(m_rcWindow.right - m_rcWindow.left) + " x " +
                     std::to_string(m_rcWindow.bottom - m_rcWindow.top) + " panel without its picture" +
                     (zones ? "" : " and without Run, Stop and ShutDown zones (runs start and stop over the host link)");
}

void CSkinInfo::Load(const char* path) {
  m_strLoadProblem.clear();
  CIniFile ini;
  const CString full = InProgramDirectory(CString(path));
  if (!ini.Load(full)) {
    NoteLoadProblem("the skin file " + Quoted(full), WhyUnreadable(full));
    return;
  }

  bool fullScreen = false;
  CString value;
  if (ini.FindSection("BackGround") >= 0 && ini.GetString("BackGround", "ViewRectange", value)) {
    ParseRect(value, &m_rcView);
    // The edges are compared, not the size: a view of "0X0X1920X1080" on a 1024 x 768 screen has
    // right = 1920 > 1024 and switches to full screen.
    if (m_rcView.right > GetSystemMetrics(SM_CXSCREEN) || m_rcView.bottom > GetSystemMetrics(SM_CYSCREEN)) {
      fullScreen = true;
      RECT work{0, 0, 0, 0};
      GetWorkArea(&work);
      m_rcView = work;
      m_rcWindow = work;
    }
  }

  // LoadSkinBitmap must not run here: it would replace the work area in m_rcWindow by the
  // picture's size or the default.
  if (fullScreen) {
    ResetZones();
    return;
  }
  if (ini.GetString("BackGround", "BitmapFile", value)) m_strBitmapFile = value;
  if (ini.FindSection("Buttons") >= 0) {
    const struct {
      const char* key;
      RECT* zone;
    } zones[] = {{"ShutDown", &m_rcShutDown}, {"Run", &m_rcRun}, {"Stop", &m_rcStop},
                 {"ResetContext", &m_rcResetContext}};
    for (const auto& z : zones) {
      // A missing key or an incomplete text leaves the zone as it was.
      if (ini.GetString("Buttons", z.key, value)) ParseRect(value, z.zone);
    }
  }
  LoadSkinBitmap();
}

void CSkinInfo::LoadSkinBitmap() {
  const CString full = InProgramDirectory(m_strBitmapFile);
  Clear();
  CFile file;
  if (m_strBitmapFile.IsEmpty() || !FileExists(full) || !file.Open(full, CFile::modeRead)) {
    // Without a picture file the layout read from the ini file is dropped too. This comes before
    // NoteLoadProblem, which reports the resulting size and zones.
    m_rcView = kDefaultRect;
    m_rcWindow = kDefaultRect;
    ResetZones();
    if (m_strBitmapFile.IsEmpty()) {
      NoteLoadProblem("the skin's picture", "the skin file names none: no key BitmapFile in [BackGround]");
    } else {
      NoteLoadProblem("the skin picture " + Quoted(full), WhyUnreadable(full));
    }
    return;
  }
  const bool read = ReadFromFile(&file);
  const SIZE size = GetSize();
  // From here on the window follows the picture, while the view and the zones keep what the ini
  // file gave.
  m_rcWindow = RECT{0, 0, size.cx, size.cy};
  if (read && !IsEmpty()) return;
  const DibStatus status = GetLastStatus();
  // A start short of memory ends as such, not with a window of no size.
  if (status == DibStatus::noMemory) throw std::bad_alloc();
  NoteLoadProblem("the skin picture " + Quoted(full),
                  std::string("it is no BMP file this program reads: ") +
                      (status == DibStatus::ok ? "no picture in it" : DibStatusText(status)));
}

void CSkinInfo::OnZoneRelease(ISkinFrame& frame, UINT /*flags*/, std::int32_t x, std::int32_t y) {
  if (m_bClosing) return;
  const POINT pt{x, y};
  // The zones are tried in the same order as in OnZoneHover, so where two overlap, the one
  // highlighted is the one that acts.
  if (PtInRect(m_rcShutDown, pt)) {
    frame.PostCloseRequest();
  } else if (PtInRect(m_rcResetContext, pt)) {
    // The reset zone shows its cursor and has no action.
  } else if (PtInRect(m_rcRun, pt)) {
    frame.RequestStartRun();
  } else if (PtInRect(m_rcStop, pt)) {
    frame.RequestStopRun();
  }
}

void CSkinInfo::OnZoneHover(ISkinFrame& frame, UINT /*flags*/, std::int32_t x, std::int32_t y) {
  if (m_bClosing) return;
  const POINT pt{x, y};
  RECT hot{0, 0, 0, 0};
  for (const RECT* zone : {&m_rcShutDown, &m_rcResetContext, &m_rcRun, &m_rcStop}) {
    if (PtInRect(*zone, pt)) {
      hot = *zone;
      break;
    }
  }
  const bool overZone = !(hot == RECT{0, 0, 0, 0});
  frame.SetZoneCursor(overZone);
  // Repaints only when the pointer enters or leaves a zone or changes between two; otherwise each
  // mouse move would redraw the window.
  if (!(hot == m_rcHot)) {
    m_rcHot = hot;
    frame.InvalidateWindow();
  }
}

namespace {

// Each step clears the lowest set bit, so the loop runs once per set bit: 0x07E0 gives 6.
int MaskBits(DWORD mask) {
  int n = 0;
  for (; mask; mask &= mask - 1) ++n;
  return n;
}

// The key as the bitmap can hold it: for 16 bits per pixel each channel is
// cut to the precision of the bitmap's masks (5-5-5 unless it says 5-6-5),
// so that a pure red border is recognised in either 16-bit layout.
std::uint32_t QuantiseForDepth(std::uint32_t rgb, int bitCount, const DWORD masks[3]) {
  if (bitCount != 16) return rgb & 0x00FFFFFFu;
  int bits[3] = {5, 5, 5};
  if (masks[0] && masks[1] && masks[2]) {
    for (int i = 0; i < 3; ++i) bits[i] = MaskBits(masks[i]);
  }
  std::uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    const int shift = 16 - 8 * i;
    const std::uint32_t channel = (rgb >> shift) & 0xFF;
    const int keep = bits[i] > 8 ? 8 : bits[i];
    // Keeps the channel's top bits, at the low end of its byte: with 5 bits both 0xFF and 0xF8
    // become 31 and compare equal. The result is fit for comparing with another quantised colour,
    // not for display.
    const std::uint32_t cut = keep > 0 ? channel >> (8 - keep) : 0;
    out |= cut << shift;
  }
  return out;
}

}  // namespace

bool CreateSkinRegion(const COwnerBitmap& bitmap, COLORREF key, CRgn& out, int& width, int& height) {
  const SIZE size = bitmap.GetSize();
  width = size.cx;
  height = size.cy;
  const int depth = bitmap.GetLayout().bitCount;
  const bool counted = depth == 8 || depth == 16 || depth == 24 || depth == 32;

  std::vector<CBandedRegion::Span> spans;
  CSurface pixels;
  if (counted && !bitmap.IsEmpty() && bitmap.Decode(pixels)) {
    const DWORD* masks = bitmap.GetLayout().masks;
    const std::uint32_t keyRgb = QuantiseForDepth(CSurface::ToNative(key), depth, masks);
    spans.reserve(static_cast<size_t>(pixels.Height()));
    for (int y = 0; y < pixels.Height(); ++y) {
      const std::uint32_t* row = pixels.Row(y);
      // The start of the open run, -1 for none. Ends are exclusive: in a row 8 wide with the key
      // colour at 0, 1 and 5, the runs are 2 to 5 and 6 to 8.
      int start = -1;
      for (int x = 0; x < pixels.Width(); ++x) {
        const bool opaque = QuantiseForDepth(row[x], depth, masks) != keyRgb;
        if (opaque && start < 0) start = x;
        if (!opaque && start >= 0) {
          spans.push_back({y, start, x});
          start = -1;
        }
      }
      // A run that reaches the right edge meets no key pixel to close it.
      if (start >= 0) spans.push_back({y, start, pixels.Width()});
    }
  }

  std::vector<RECT> rects;
  rects.reserve(spans.size());
  for (const auto& s : spans) rects.push_back(RECT{s.x0, s.y, s.x1, s.y + 1});
  // Region data: a 32-byte header and the rectangles.
  std::vector<std::uint8_t> data(32 + rects.size() * sizeof(RECT), 0);
  const auto put32 = [&data](size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + static_cast<size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  // Header fields not written here stay zero from the vector's fill. Two rectangles make 32 + 2 *
  // 16 = 64 bytes, the second starting at 48.
  put32(0, 32);
  put32(4, RDH_RECTANGLES);
  put32(8, static_cast<std::uint32_t>(rects.size()));
  size_t at = 32;
  for (const RECT& rc : rects) {
    put32(at, static_cast<std::uint32_t>(rc.left));
    put32(at + 4, static_cast<std::uint32_t>(rc.top));
    put32(at + 8, static_cast<std::uint32_t>(rc.right));
    put32(at + 12, static_cast<std::uint32_t>(rc.bottom));
    at += 16;
  }
  return out.CreateFromData(data.data(), data.size());
}

void CSkinDrag::OnLButtonDown(IWindow& window, POINT point) {
  // A second press during a drag must not move the anchor or capture the mouse again.
  if (IsDragging()) return;
  m_ptDragStart = point;
  m_dwFlags |= 1u;
  window.SetCapture();
}

void CSkinDrag::OnLButtonUp(IWindow& window, CSkinInfo& skin, ISkinFrame& frame, UINT flags, POINT point) {
  if (IsDragging()) {
    m_dwFlags &= ~1u;
    window.ReleaseCapture();
  }
  // Runs after a drag as well: a press on a zone also starts a drag, so skipping this would leave
  // the zones without clicks.
  skin.OnZoneRelease(frame, flags, point.x, point.y);
}

void CSkinDrag::OnMouseMove(IWindow& window, CSkinInfo& skin, ISkinFrame& frame, UINT flags, POINT point) {
  if (IsDragging()) {
    const POINT topLeft = window.GetScreenTopLeft();
    // The point is relative to the window, so the anchor stays valid as the window moves: top left
    // (100, 50), anchor (10, 10) and point (15, 12) give (105, 52), which puts the anchor under
    // the pointer again.
    window.MoveTo(POINT{topLeft.x + point.x - m_ptDragStart.x, topLeft.y + point.y - m_ptDragStart.y});
    window.SetDragCursor();
    return;
  }
  skin.OnZoneHover(frame, flags, point.x, point.y);
}
