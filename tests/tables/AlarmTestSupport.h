// Helpers of the alarm list and alarm display tests: alarm events, a fake
// data face with a queue of events and group members, a fake user-window
// view and document around a test window, and the display's stream form.
#pragma once

#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "graphics/DrawObj.h"
#include "graphics/DrawView.h"
#include "graphics/RunContext.h"
#include "os/Encoding.h"
#include "rtdb/AlmEvent.h"
#include "rtdb/AlmEventQueue.h"
#include "support/ByteBuilder.h"
#include "support/GraphRecordWriter.h"
#include "tables/TableTestSupport.h"
#include "ui/Window.h"
#include "ui/WindowTestSupport.h"

namespace almtest {

// Seconds since 1970 of a UTC moment.
inline std::int32_t Utc(int year, int month, int day, int hour, int minute, int second) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<std::int32_t>(timegm(&t));
}

// Local time is UTC for the duration.
class ScopedUtc {
public:
  ScopedUtc() {
    const char* old = std::getenv("TZ");
    if (old) m_old = old, m_had = true;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~ScopedUtc() {
    if (m_had) {
      setenv("TZ", m_old.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

private:
  std::string m_old;
  bool m_had = false;
};

inline CAlmEvent Event(std::int32_t serial, const char* name, std::uint32_t kind, std::int32_t state,
                       std::int32_t dataId = 5) {
  CAlmEvent e;
  e.serial = serial;
  e.dataId = dataId;
  e.dataType = 2;
  e.time = Utc(2026, 1, 5, 8, 3, 9);
  e.alarmName = name;
  e.kind = kind;
  e.state = state;
  return e;
}

// A data face whose queue is a map of events by serial, with group members
// and a count of refills.
class FakeAlarmData : public FakeTableData {
public:
  std::uint32_t IsGroupMember(std::int32_t groupId, std::int32_t memberId, std::int32_t& flag) override {
    if (groupId != group) return 2;
    flag = members.count(memberId) ? 1 : 0;
    return 0;
  }
  std::uint32_t FindAlarmBySerial(CAlmEvent& event) override {
    auto it = queue.find(event.serial);
    if (it == queue.end()) return static_cast<std::uint32_t>(CAlmEventQueue::kNotFound);
    event = it->second;
    return 0;
  }
  void CollectRecentAlarms(IAlarmEventList& list, std::int32_t id, std::int32_t groupMode) override {
    ++refills;
    lastGroupMode = groupMode;
    list.SetDone(false);
    for (const auto& entry : queue) {
      const CAlmEvent& e = entry.second;
      if (groupMode == 1 ? members.count(e.dataId) != 0 : e.dataId == id) list.AddAlarmRow(e);
    }
    list.SetDone(true);
  }
  std::map<std::int32_t, CAlmEvent> queue;
  std::int32_t group = -100;
  std::set<std::int32_t> members;
  int refills = 0;
  int lastGroupMode = -1;
};

// A view over a test window with a scroll position.
class FakeView : public CDrawView {
public:
  explicit FakeView(HWND hwnd) : m_hwnd(hwnd) {}
  void ClientToDoc(POINT* p) const override {
    p->x += scroll.x;
    p->y += scroll.y;
  }
  void ClientToDocRect(RECT* r) const override {
    r->left += scroll.x;
    r->right += scroll.x;
    r->top += scroll.y;
    r->bottom += scroll.y;
  }
  void DocToClient(RECT* r) const override {
    r->left -= scroll.x;
    r->right -= scroll.x;
    r->top -= scroll.y;
    r->bottom -= scroll.y;
  }
  void OffsetByScroll(POINT* p) const override {
    p->x -= scroll.x;
    p->y -= scroll.y;
  }
  void InvalidateObject(CDrawObj*) override {}
  void InvalidateClient(const RECT* r, BOOL erase) override { ::InvalidateRect(m_hwnd, r, erase); }
  HWND GetViewWindow() const override { return m_hwnd; }
  POINT scroll;

private:
  HWND m_hwnd;
};

// A document of objects that are not owned, shown by a view (or none), in
// a run context (no run unless a test puts an engine in).
class FakeDocument : public IDrawDocument {
public:
  std::int32_t GetDrawObjectCount() const override { return static_cast<std::int32_t>(objects.size()); }
  CDrawObj* GetDrawObjectAt(std::int32_t i) const override { return objects[static_cast<size_t>(i)]; }
  CDrawView* GetDrawView() const override { return view; }
  const CRunContext* GetRunContext() const override { return &run; }
  std::vector<CDrawObj*> objects;
  CDrawView* view = nullptr;
  CRunContext run;
};

// The display's own fields in the byte-stream form.
struct AlarmTail {
  std::int32_t dataId = 5;
  std::int32_t groupFlag = 0;
  std::int32_t colors[3] = {0x0000FF, 0x00FF00, 0xFF0000};
  std::string dropped1;
  std::int32_t resizable = 1;
  std::int32_t rowLimit = 0;
  std::string dropped2;
  std::int32_t invert = 0;
  std::vector<std::uint8_t> code;
  std::vector<std::int32_t> widths;
  std::vector<std::string> texts;

  CTestBytes Bytes() const {
    CTestBytes b;
    b.I32(dataId).I32(groupFlag).I32(colors[0]).I32(colors[1]).I32(colors[2]).Str(dropped1);
    b.I32(resizable).I32(rowLimit).Str(dropped2).I32(invert);
    b.I32(static_cast<std::int32_t>(code.size()));
    for (std::uint8_t c : code) b.Byte(c);
    b.I32(static_cast<std::int32_t>(widths.size()));
    for (std::int32_t w : widths) b.I32(w);
    b.I32(static_cast<std::int32_t>(texts.size()));
    for (const std::string& t : texts) b.Str(t);
    return b;
  }
};

}  // namespace almtest
