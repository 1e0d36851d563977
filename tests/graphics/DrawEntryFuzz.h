// Damaged window entries for the loaders of graphic objects. Valid object
// records (made with the record writers) are damaged at every byte offset
// with extreme 32-bit values, and by a seeded number of random byte changes
// and cuts; each damaged record is loaded as a window loads its objects, and
// whatever loads is driven as a window drives it: flattened into an object
// list, bound, drawn (with and without a clip DC, and scaled into extreme
// rectangles), updated, hit-tested, hidden and shown. The checks are that a
// refused record names its refusal and that nothing on the way misbehaves
// (the sanitized build stops on any overflow or bad access). Deterministic:
// the same seed damages the same bytes on every run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/ByteStream.h"
#include "gdi/Dc.h"
#include "gdi/FontTextRenderer.h"
#include "gdi/Region.h"
#include "gdi/Surface.h"
#include "graphics/DrawContainers.h"
#include "graphics/DrawFactory.h"
#include "graphics/DrawObj.h"
#include "graphics/DrawView.h"
#include "graphics/GraphReader.h"
#include "support/ByteBuilder.h"
#include "support/GraphRecordWriter.h"

namespace drawfuzz {

// One valid object record (type code first) to damage.
struct Seed {
  std::string name;
  CTestBytes record;
};

// What a run saw: records that loaded and records that were refused.
struct Tally {
  int loaded = 0;
  int refused = 0;
};

// A view that takes every call and does nothing.
class QuietView : public CDrawView {
public:
  void ClientToDoc(POINT*) const override {}
  void ClientToDocRect(RECT*) const override {}
  void DocToClient(RECT*) const override {}
  void OffsetByScroll(POINT*) const override {}
  void InvalidateObject(CDrawObj*) override {}
  void InvalidateClient(const RECT*, BOOL) override {}
  HWND GetViewWindow() const override { return nullptr; }
};

// The window's object list as the objects see it.
class FuzzDocument : public IDrawDocument {
public:
  // `run`: the run context handed to the objects (not owned; null: none).
  explicit FuzzDocument(CDrawView* view, const CRunContext* run = nullptr) : m_view(view), m_pRun(run) {}
  std::int32_t GetDrawObjectCount() const override { return static_cast<std::int32_t>(objects.size()); }
  CDrawObj* GetDrawObjectAt(std::int32_t index) const override {
    return index >= 0 && index < GetDrawObjectCount() ? objects[static_cast<size_t>(index)].get() : nullptr;
  }
  CDrawView* GetDrawView() const override { return m_view; }
  const CRunContext* GetRunContext() const override { return m_pRun; }
  CDrawObjArray objects;

private:
  CDrawView* m_view;
  const CRunContext* m_pRun;
};

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
// Written over every offset in turn.
constexpr std::int32_t kExtremes[] = {kMin, kMax, -1, 0x40000000};

// A group (0x503A) of the members with the rectangle; members are in design
// units of it.
inline CTestBytes Group(const std::vector<CTestBytes>& members, CRect rc, std::uint32_t code = 0x503A) {
  graphrec::Base base;
  base.Rect(rc.left, rc.top, rc.right, rc.bottom);
  base.brushWord = 1;
  return graphrec::Object(code, base, graphrec::Children(members));
}

// What a caller adds to a run: the document each record loads into (empty:
// a plain object list over the view) and more driving of each object after
// the common steps (empty: none).
struct Hooks {
  std::function<std::unique_ptr<FuzzDocument>(CDrawView*)> document;
  std::function<void(CDrawObj&, CDrawView*)> drive;
};

class Runner {
public:
  // `view` is what the document hands the objects; null for a quiet view.
  // Texts are drawn with the program's own renderer, as at run time (its
  // stock font is what a fresh device context has selected).
  explicit Runner(std::uint32_t seed, CDrawView* view = nullptr, Hooks hooks = {})
      : m_random(seed), m_pView(view ? view : &m_quiet), m_hooks(std::move(hooks)) {
    m_pOldText = GetTextRenderer();
    SetTextRenderer(GetFontTextRenderer());
  }
  ~Runner() { SetTextRenderer(m_pOldText); }
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Every seed must load whole; then it is damaged at every offset with each
  // extreme value, and `randomMutants` times at random.
  Tally Run(const std::vector<Seed>& seeds, int randomMutants) {
    Tally tally;
    for (const Seed& seed : seeds) {
      SCOPED_TRACE(seed.name);
      const std::vector<BYTE>& original = seed.record.vec();
      std::string fault;
      EXPECT_TRUE(LoadAndDrive(original, &fault)) << "the undamaged record does not load: " << fault;
      for (size_t at = 0; at < original.size(); ++at) {
        for (std::int32_t value : kExtremes) {
          std::vector<BYTE> damaged = original;
          Overwrite(damaged, at, value);
          Count(LoadAndDrive(damaged, &fault), tally);
        }
      }
      for (int i = 0; i < randomMutants; ++i) Count(LoadAndDrive(RandomMutant(original), &fault), tally);
      if (::testing::Test::HasFatalFailure()) break;
    }
    return tally;
  }

private:
  static void Count(bool loaded, Tally& tally) { ++(loaded ? tally.loaded : tally.refused); }

  static void Overwrite(std::vector<BYTE>& bytes, size_t at, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (size_t k = 0; k < 4 && at + k < bytes.size(); ++k) bytes[at + k] = static_cast<BYTE>(u >> (8 * k));
  }

  std::uint32_t Below(std::uint32_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(m_random() % n); }

  std::vector<BYTE> RandomMutant(const std::vector<BYTE>& original) {
    std::vector<BYTE> bytes = original;
    const std::uint32_t changes = 1 + Below(4);
    for (std::uint32_t c = 0; c < changes && !bytes.empty(); ++c) {
      const size_t at = Below(static_cast<std::uint32_t>(bytes.size()));
      if (Below(2) == 0)
        Overwrite(bytes, at, kExtremes[Below(sizeof kExtremes / sizeof kExtremes[0])]);
      else
        bytes[at] = static_cast<BYTE>(m_random());
    }
    if (Below(8) == 0) bytes.resize(Below(static_cast<std::uint32_t>(bytes.size())));
    return bytes;
  }

  // Loads the bytes as one object of a window; true when it loaded (and was
  // driven), false when it was refused.
  bool LoadAndDrive(const std::vector<BYTE>& bytes, std::string* fault) {
    CByteStream stream(1);
    if (!bytes.empty()) stream.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    stream.Finish();
    stream.SetMode(0);
    std::unique_ptr<FuzzDocument> owned =
        m_hooks.document ? m_hooks.document(m_pView) : std::make_unique<FuzzDocument>(m_pView);
    FuzzDocument& doc = *owned;
    std::unique_ptr<CDrawObj> obj;
    {
      CGraphReader in(stream);
      obj = LoadDrawObject(in, &doc);
      *fault = in.Fault();
    }
    if (!obj) {
      EXPECT_FALSE(fault->empty()) << "a refused record without a refusal";
      return false;
    }
    EXPECT_LE(stream.GetPosition(), static_cast<std::int32_t>(bytes.size()));
    AppendFlattened(std::move(obj), doc.objects);
    for (auto& o : doc.objects) {
      o->BindConnections();
      o->SetVisible(1);
    }
    for (auto& o : doc.objects) Drive(*o);
    // Hidden and shown again: the covering walks the document's list.
    for (auto& o : doc.objects) o->SetVisible(0);
    for (auto& o : doc.objects) o->SetVisible(1);
    return true;
  }

  void Drive(CDrawObj& obj) {
    CSurface surface(24, 24);
    CDC dc(&surface);
    CSurface clipSurface(24, 24);
    CDC clip(&clipSurface);
    obj.Draw(&dc, nullptr);
    obj.Draw(&dc, &clip);
    obj.Update(m_pView, 0);
    // Hit test at the centre and at a far corner of the object's rectangle.
    CRect rc;
    obj.GetRect(&rc);
    const CRect n = rc.Normalized();
    const POINT centre{static_cast<LONG>((static_cast<std::int64_t>(n.left) + n.right) / 2),
                       static_cast<LONG>((static_cast<std::int64_t>(n.top) + n.bottom) / 2)};
    for (POINT pt : {centre, POINT{n.right, n.bottom}}) {
      if (n.PtInRect(pt)) obj.GetCursor(pt.x, pt.y);
      obj.OnMouseMove(m_pView, 0, pt.x, pt.y);
    }
    CRgn rgn;
    obj.GetRegion(&rgn);
    // Drawn scaled into rectangles as a cell draws its children.
    for (const CRect& target : {CRect(kMax, kMax, kMin, kMin), CRect(2, 2, 20, 20)})
      obj.DrawInRect(&dc, nullptr, target);
    if (m_hooks.drive) m_hooks.drive(obj, m_pView);
  }

  std::mt19937 m_random;
  QuietView m_quiet;
  CDrawView* m_pView;
  Hooks m_hooks;
  ITextRenderer* m_pOldText = nullptr;
};

// Damages one record (its classes registered) and expects both loads and
// refusals among the damaged copies.
inline void FuzzOneRecord(const std::string& name, const CTestBytes& record, std::uint32_t seed,
                          int randomMutants, Hooks hooks = {}) {
  Runner runner(seed, nullptr, std::move(hooks));
  const Tally tally = runner.Run({{name, record}}, randomMutants);
  EXPECT_GT(tally.loaded, 0) << name;
  EXPECT_GT(tally.refused, 0) << name;
}

}  // namespace drawfuzz
