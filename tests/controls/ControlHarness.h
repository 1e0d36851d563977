// The control harness, shared by the tests of every control: a real data
// centre with one object of each type and the real engine over it, installed
// for the graphic objects; a fake host standing for the user-window view and
// the frame (invalidations recorded, the last mouse point and the client
// rectangle set by the test, window names); a fake pop-up input that answers
// the keypad and the keyboard from a script of answers; a fake main window
// that records the requests; the fixed test font; bitmap files and the
// record writer of the control tails.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/ByteStream.h"
#include "graphics/GraphTestSupport.h"
#include "controls/CtrlSupport.h"
#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/Surface.h"
#include "gdi/TextRenderer.h"
#include "graphics/DrawFactory.h"
#include "graphics/DrawObj.h"
#include "graphics/GraphReader.h"
#include "graphics/RunContext.h"
#include "graphics/ScopedGraphicsRun.h"
#include "os/Messages.h"
#include "rtdb/CenterData.h"
#include "script/BuiltinTable.h"
#include "script/CenterDataAccess.h"
#include "script/ScriptEngine.h"
#include "script/ScriptFlags.h"
#include "script/StandardBuiltins.h"
#include "support/ByteBuilder.h"
#include "support/CodeWords.h"
#include "support/DataCentreBuilder.h"
#include "support/GraphRecordWriter.h"
#include "widgets/PopupInput.h"

namespace ctltest {

// A view the controls only pass on to the host: its address is all they see.
inline CDrawView* FakeView() {
  static char tag;
  return reinterpret_cast<CDrawView*>(&tag);
}

// Put into the given run contexts for its life: the controls of the
// documents carrying them reach it.
class FakeHost : public IControlHost {
public:
  explicit FakeHost(std::initializer_list<CRunContext*> runs) : m_runs(runs) {
    for (CRunContext* run : m_runs) EXPECT_TRUE(run->faces.Set<IControlHost>(this));
  }
  ~FakeHost() override {
    for (CRunContext* run : m_runs)
      if (run->faces.Get<IControlHost>() == this) run->faces.Remove<IControlHost>();
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;
  void DocToClient(CDrawView*, RECT* pRect) override {
    pRect->left -= scroll.x;
    pRect->right -= scroll.x;
    pRect->top -= scroll.y;
    pRect->bottom -= scroll.y;
  }
  void InvalidateClient(CDrawView*, const RECT* pRect, BOOL bErase) override {
    invalidated.push_back(CRect(*pRect));
    erased.push_back(bErase != 0);
  }
  bool GetClientRect(CDrawView*, RECT* pRect) override {
    *pRect = client;
    return true;
  }
  bool GetLastMousePoint(CDrawView*, POINT* pPoint) override {
    *pPoint = mouse;
    return true;
  }
  HWND GetViewWindow(CDrawView*) override { return nullptr; }
  std::int32_t FindWindowIdByName(const CString& name) override {
    auto it = windows.find(name.str());
    return it == windows.end() ? -1 : it->second;
  }

  POINT scroll{0, 0};
  POINT mouse{0, 0};
  CRect client{0, 0, 640, 480};
  std::map<std::string, std::int32_t> windows;
  std::vector<CRect> invalidated;
  std::vector<bool> erased;

private:
  std::vector<CRunContext*> m_runs;
};

// Answers the keypad and keyboard in order; an empty script cancels. Put
// into the given run contexts for its life, as their pop-up input.
class FakePopupInput : public IPopupInput {
public:
  struct Answer {
    bool ok = false;
    std::string text;  // the keyboard's result
    double number = 0;  // the keypad's result
  };
  explicit FakePopupInput(std::initializer_list<CRunContext*> runs = {}) : m_runs(runs) {
    for (CRunContext* run : m_runs) run->pPopupInput = this;
  }
  ~FakePopupInput() override {
    for (CRunContext* run : m_runs)
      if (run->pPopupInput == this) run->pPopupInput = nullptr;
  }
  FakePopupInput(const FakePopupInput&) = delete;
  FakePopupInput& operator=(const FakePopupInput&) = delete;
  bool EditText(HWND, const CString& text, bool, CString& result) override {
    shownTexts.push_back(text.str());
    const Answer a = Next();
    if (a.ok) result = CString(a.text);
    return a.ok;
  }
  bool EditNumber(HWND, const CString& text, double& value) override {
    shownNumbers.push_back(text.str());
    const Answer a = Next();
    if (a.ok) value = a.number;
    return a.ok;
  }
  void Text(const std::string& t) { answers.push_back({true, t, 0}); }
  void Number(double n) { answers.push_back({true, "", n}); }
  void Cancel() { answers.push_back({false, "", 0}); }

  std::deque<Answer> answers;
  std::vector<std::string> shownTexts;
  std::vector<std::string> shownNumbers;

private:
  Answer Next() {
    if (answers.empty()) return {};
    Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::vector<CRunContext*> m_runs;
};

// The main window as the controls see it: every request with whether it
// was sent (handled at once) or posted (handled when pumped).
class FakeMainWindow : public CMessageTarget {
public:
  struct Seen {
    UINT message;
    WPARAM wParam;
    bool sent;
    bool operator==(const Seen& o) const { return message == o.message && wParam == o.wParam && sent == o.sent; }
  };
  FakeMainWindow() { SetMainWindowTarget(Create()); }
  ~FakeMainWindow() override {
    SetMainWindowTarget(nullptr);
    Destroy();
  }
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM) override {
    seen.push_back({message, wParam, !pumping});
    return 0;
  }
  std::vector<Seen> Pump() {
    pumping = true;
    PumpMessages(100);
    pumping = false;
    std::vector<Seen> out;
    out.swap(seen);
    return out;
  }
  std::vector<Seen> seen;
  bool pumping = false;
};

inline void PrintTo(const FakeMainWindow::Seen& s, std::ostream* os) {
  *os << "{0x" << std::hex << s.message << std::dec << ", " << s.wParam << (s.sent ? ", sent}" : ", posted}");
}

// The fixed test font: every byte of a text is a cell |lfHeight| / 2 wide
// (at least 1) and |lfHeight| high (12 without a font), drawn as a solid
// block in the text colour. DrawText places the line by its flags, so that
// text positions are exact pixels.
class FixedTestFont : public ITextRenderer {
public:
  FixedTestFont() { SetTextRenderer(this); }
  ~FixedTestFont() override { SetTextRenderer(nullptr); }

  struct Call {
    std::string text;
    CRect rect;
    unsigned format;
    COLORREF color;
  };

  static SIZE Cell(const CDC& dc) {
    std::int32_t h = 12;
    if (auto* font = dynamic_cast<CFont*>(dc.GetCurrentFont())) {
      LOGFONT lf{};
      if (font->GetLogFont(&lf) && lf.lfHeight != 0) h = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    }
    return SIZE{h / 2 > 0 ? h / 2 : 1, h};
  }
  bool TextOut(CDC& dc, int x, int y, const char*, int length) override {
    const SIZE c = Cell(dc);
    dc.FillSolidRect(x, y, c.cx * length, c.cy, dc.GetTextColor());
    return true;
  }
  int DrawText(CDC& dc, const char* text, int length, RECT* rect, unsigned format) override {
    if (length < 0) length = static_cast<int>(std::string(text).size());
    calls.push_back({std::string(text, static_cast<size_t>(length)), CRect(*rect), format, dc.GetTextColor()});
    const SIZE c = Cell(dc);
    const int w = c.cx * length;
    int x = rect->left, y = rect->top;
    if (format & DT_CENTER) x = rect->left + (rect->right - rect->left - w) / 2;
    if (format & DT_RIGHT) x = rect->right - w;
    if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - c.cy) / 2;
    if (format & DT_BOTTOM) y = rect->bottom - c.cy;
    if (format & DT_CALCRECT) {
      rect->right = rect->left + w;
      rect->bottom = rect->top + c.cy;
      return c.cy;
    }
    const int saved = dc.SaveDC();
    if (!(format & DT_NOCLIP)) dc.IntersectClipRect(rect);
    for (int i = 0; i < length; ++i) dc.FillSolidRect(x + i * c.cx, y, c.cx - (c.cx > 1 ? 1 : 0), c.cy, dc.GetTextColor());
    dc.RestoreDC(saved);
    return c.cy;
  }
  SIZE GetTextExtent(const CDC& dc, const char*, int length) override {
    const SIZE c = Cell(dc);
    return SIZE{c.cx * length, c.cy};
  }
  bool GetTextMetrics(const CDC& dc, TEXTMETRIC* m) override {
    const SIZE c = Cell(dc);
    *m = TEXTMETRIC{};
    m->tmHeight = c.cy;
    m->tmAscent = c.cy;
    m->tmAveCharWidth = c.cx;
    m->tmMaxCharWidth = c.cx;
    return true;
  }
  // The system font, 12 high, as a real renderer answers one: a DC's first
  // font selection then has a font to select back.
  CGdiObject* GetStockFont(int index) override {
    if (index != SYSTEM_FONT) return nullptr;
    if (!m_system) {
      LOGFONT lf{};
      lf.lfHeight = 12;
      m_system = CFont::MakeStock(lf);
    }
    return m_system.get();
  }
  std::vector<Call> calls;

private:
  std::unique_ptr<CFont> m_system;
};

// A bottom-up 24-bit BMP file of w x h pixels, each coloured (COLORREF) by
// the function of its column and row (rows counted top-down).
template <class ColorOf>
inline std::vector<BYTE> PatternBmp(int w, int h, ColorOf colorOf) {
  std::vector<BYTE> v{'B', 'M'};
  auto put32 = [&v](std::uint32_t x) {
    for (int s = 0; s < 32; s += 8) v.push_back(static_cast<BYTE>(x >> s));
  };
  auto put16 = [&v](std::uint16_t x) {
    v.push_back(static_cast<BYTE>(x));
    v.push_back(static_cast<BYTE>(x >> 8));
  };
  const int stride = (w * 3 + 3) & ~3;
  put32(static_cast<std::uint32_t>(54 + stride * h));
  put32(0);
  put32(54);
  put32(40);
  put32(static_cast<std::uint32_t>(w));
  put32(static_cast<std::uint32_t>(h));
  put16(1);
  put16(24);
  for (int i = 0; i < 6; ++i) put32(0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const COLORREF color = colorOf(x, y);
      v.push_back(static_cast<BYTE>(color >> 16));
      v.push_back(static_cast<BYTE>(color >> 8));
      v.push_back(static_cast<BYTE>(color));
    }
    for (int p = w * 3; p < stride; ++p) v.push_back(0);
  }
  return v;
}

// A bottom-up 24-bit BMP file of one colour (COLORREF).
inline std::vector<BYTE> SolidBmp(int w, int h, COLORREF color) {
  return PatternBmp(w, h, [color](int, int) { return color; });
}

// The picture's stream form: byte count and the file bytes.
inline CTestBytes Picture(const std::vector<BYTE>& file) {
  CTestBytes b;
  b.I32(static_cast<std::int32_t>(file.size())).Raw(file);
  return b;
}

inline CTestBytes Block(const CByteArray& bytes) {
  CTestBytes b;
  b.I32(bytes.GetSize());
  for (int i = 0; i < bytes.GetSize(); ++i) b.Byte(bytes[i]);
  return b;
}

// A 60-byte LOGFONT with a height and a face name.
inline CTestBytes Font(std::int32_t height, const std::string& face = "Arial") {
  CTestBytes b;
  b.I32(height).Fill(0, 24);
  std::string f = face;
  f.resize(32, '\0');
  b.Raw(f);
  return b;
}

struct Loaded {
  std::unique_ptr<CDrawObj> obj;
  std::string fault;
  std::int32_t position = 0;
  std::int32_t size = 0;
};

// Loads one record (type code, base part, tail) through the factory.
inline Loaded LoadControl(const CTestBytes& bytes, IDrawDocument* doc = nullptr) {
  EXPECT_TRUE(RegisterControlClasses());
  auto stream = ReadingStream(bytes);
  CGraphReader in(*stream);
  Loaded r;
  r.obj = LoadDrawObject(in, doc);
  r.fault = in.Fault();
  r.position = stream->GetPosition();
  r.size = static_cast<std::int32_t>(bytes.size());
  return r;
}

template <class T>
T* AsControl(const Loaded& r) {
  return dynamic_cast<T*>(r.obj.get());
}

// Loads a record that must load whole and be of class T.
template <class T>
std::unique_ptr<T> LoadAs(const CTestBytes& bytes, IDrawDocument* doc = nullptr) {
  Loaded l = LoadControl(bytes, doc);
  EXPECT_EQ("", l.fault);
  EXPECT_EQ(l.size, l.position);
  T* p = AsControl<T>(l);
  if (!p) return nullptr;
  l.obj.release();
  return std::unique_ptr<T>(p);
}

// A document of one view and a plain object list; with an engine its
// objects see a run on it, on the data centre given.
class OneViewDocument : public IDrawDocument {
public:
  explicit OneViewDocument(const CScriptEngine* engine = nullptr, CCenterData* centre = nullptr) {
    run.pEngine = engine;
    run.pCenterData = centre;
  }
  std::int32_t GetDrawObjectCount() const override { return 0; }
  CDrawObj* GetDrawObjectAt(std::int32_t) const override { return nullptr; }
  CDrawView* GetDrawView() const override { return FakeView(); }
  const CRunContext* GetRunContext() const override { return &run; }
  CRunContext run;
};

// The run: a real data centre with an integer, a float, a string and an
// event object (and a second float), the real engine in a run context; the
// controls the fixture loads without a document of their own get the run's.
class ControlRunTest : public ::testing::Test {
protected:
  ControlRunTest() : access(centre), engine(access, builtins) {
    RegisterStandardBuiltins(builtins);
    g_bStopScripts = 0;
    DataCentreBuilder b;
    i = b.AddInteger("i", 0);
    f = b.AddFloat("f", 0.0f);
    s = b.AddString("s", "");
    e = b.AddEvent("e", "");
    g = b.AddFloat("g", 0.0f);
    b.Build(centre);
    run = std::make_unique<ScopedGraphicsRun>(centre, engine);
    EXPECT_TRUE(RegisterControlClasses());
  }
  ~ControlRunTest() override {
    run.reset();
  }

  std::int32_t Int(std::int32_t id) {
    std::int32_t v = -12345;
    EXPECT_EQ(0u, centre.GetIntValue(id, v));
    return v;
  }
  float Float(std::int32_t id) {
    float v = -12345.0f;
    EXPECT_EQ(0u, centre.GetFloatValue(id, v));
    return v;
  }
  std::string Text(std::int32_t id) {
    CString v;
    EXPECT_EQ(0u, centre.GetStringValue(id, v));
    return v.str();
  }
  // A handler of event 8 that sets g to 1, and whether it ran since the
  // last look (g is put back to 0).
  graphrec::Handler SetsGOnValueChanged() const {
    graphrec::Handler changed;
    changed.event = kEventValueChanged;
    const CByteArray script = Statements(Code().PushF(1.0f).StoreFloat(g));
    changed.script.assign(script.GetData(), script.GetData() + script.GetSize());
    return changed;
  }
  bool ValueChangedRan() {
    const bool ran = Float(g) == 1.0f;
    EXPECT_EQ(0u, centre.SetFloatValue(g, 0.0f));
    return ran;
  }
  // Loads into the given document, or into the run's.
  Loaded LoadControl(const CTestBytes& bytes, IDrawDocument* doc = nullptr) {
    return ctltest::LoadControl(bytes, doc != nullptr ? doc : &*run);
  }
  template <class T>
  std::unique_ptr<T> LoadAs(const CTestBytes& bytes, IDrawDocument* doc = nullptr) {
    return ctltest::LoadAs<T>(bytes, doc != nullptr ? doc : &*run);
  }

  // A float expression reading a float object.
  static CByteArray ReadsFloat(std::int32_t id) { return FloatExpr(Code().ReadFloat(id)); }
  static CByteArray Constant(float v) { return FloatExpr(Code().PushF(v)); }

  CCenterData centre;
  CCenterDataAccess access;
  CBuiltinTable builtins;
  CScriptEngine engine;
  std::unique_ptr<ScopedGraphicsRun> run;
  std::int32_t i = 0, f = 0, s = 0, e = 0, g = 0;
};

inline ::testing::AssertionResult RectIs(const CRect& a, CRect b) {
  if (a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.left << ", " << a.top << ", " << a.right << ", " << a.bottom
                                       << ") instead of (" << b.left << ", " << b.top << ", " << b.right << ", "
                                       << b.bottom << ")";
}

// The bounding box of the pixels of one colour in a surface region; empty
// when there are none.
inline CRect BoxOf(const CDC& dc, COLORREF color, int w, int h) {
  CRect box(w, h, 0, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (dc.GetPixel(x, y) == color) {
        if (x < box.left) box.left = x;
        if (y < box.top) box.top = y;
        if (x + 1 > box.right) box.right = x + 1;
        if (y + 1 > box.bottom) box.bottom = y + 1;
      }
  return box.IsRectEmpty() ? CRect() : box;
}

inline int CountOf(const CDC& dc, COLORREF color, int w, int h) {
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (dc.GetPixel(x, y) == color) ++n;
  return n;
}

}  // namespace ctltest
