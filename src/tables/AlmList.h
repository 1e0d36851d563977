// CAlmList: the list an alarm display shows: an owner-drawn list with seven
// fixed columns plus the alarm events it keeps (at most 301). It decides
// which event becomes a row, how its texts read, which raised alarm an end
// or acknowledgement belongs to, and how many rows it holds (the display's
// row limit, else 2001). The data centre's refill routine calls its
// AddAlarmRow with the centre's locks held: a row added there is only
// marked for repainting; the display invalidates its window afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rtdb/AlmEvent.h"
#include "rtdb/AlmEventQueue.h"
#include "tables/OwnerListCtrl.h"

class CDrawAlm;
class CDrawView;

// Display modes.
constexpr std::int32_t ALMLIST_ALL_EVENTS = 0;
constexpr std::int32_t ALMLIST_OPEN_ALARMS = 1;

class CAlmList : public COwnerListCtrl, public IAlarmEventList {
public:
  static constexpr int kColumnCount = 7;
  static constexpr int kMaxKeptEvents = 301;
  static constexpr int kMaxRows = 2001;
  static constexpr int kMaxRefillRows = 201;

  CAlmList() = default;
  ~CAlmList() override;

  void SetOwner(CDrawAlm* owner) { m_pOwner = owner; }
  using COwnerListCtrl::Create;
  // The list on the rectangle with the seven titles and the owner's stored
  // column widths, in the view's window; false without a view or when it
  // cannot be made.
  bool Create(const CRect& rc, CDrawView* pView);
  // Keeps a copy of the event and shows it by the display mode.
  void AddAlarmRow(const CAlmEvent& event, bool redraw);
  // One row for the event, trimmed to the row limit.
  void ShowRecord(const CAlmEvent& event, bool redraw);
  void SetDisplayMode(std::int32_t mode);
  std::int32_t GetDisplayMode() const { return m_nMode; }
  bool ResetContent();
  // Adds the events with redraw, scrolls to the last row and invalidates.
  void AddPendingRows(const std::vector<CAlmEvent>& events);
  // The cursor for a point in the owner's coordinates.
  HCURSOR GetCursor(std::int32_t x, std::int32_t y) const;

  void OnButtonDown(std::int32_t x, std::int32_t y) override;

  // The data centre's refill, with its locks held: rows are added with
  // redraw but only marked, and the layout waits for EndCollection. The
  // newest serial number it adds is noted.
  void AddAlarmRow(const CAlmEvent& event) override;
  // A collection starts (false) or ends (true): a start forgets the serial
  // number noted by the one before.
  void SetDone(bool done) override;
  // True when the last collection added the event of this serial number or
  // a later one: the event is on the list already (serial numbers grow by
  // one per event of the data centre, and wrap only at 32 bits).
  bool IsCollected(std::int32_t serial) const;
  // After a refill, outside the data centre's locks: lays out, scrolls to
  // the last row and invalidates.
  void EndCollection();

  std::int32_t GetKeptCount() const { return static_cast<std::int32_t>(m_events.size()); }
  const CAlmEvent& GetKept(std::int32_t i) const { return *m_events[static_cast<size_t>(i)]; }

  // The texts of the seven columns for an event.
  static std::vector<CString> RowTexts(const CAlmEvent& event);
  // The column titles.
  static std::vector<CString> Titles();

private:
  void Keep(const CAlmEvent& event, std::int32_t mark);
  void DeleteRowOfSerial(std::int32_t serial);

  std::vector<std::unique_ptr<CAlmEvent>> m_events;
  std::int32_t m_nMode = ALMLIST_ALL_EVENTS;
  CDrawAlm* m_pOwner = nullptr;
  // The newest serial number of the last collection; none before one added
  // an event.
  bool m_bCollected = false;
  std::int32_t m_nNewestCollected = 0;
};
