/*
 * Add and Remove run the same tree walk, so taking out an object undoes its filing as long as its
 * children did not change in between.
 */
#include "tables/AlarmDisplayList.h"

#include <algorithm>

#include "graphics/DrawContainers.h"
#include "tables/DrawAlm.h"

namespace {

// A display ends the descent at itself; null pointers and objects of other classes are passed
// over.
template <class Visit>
void ForEachDisplay(CDrawObj* obj, const Visit& visit) {
  if (obj == nullptr) return;
  const CDrawObjArray* children = nullptr;
  if (auto* display = dynamic_cast<CDrawAlm*>(obj)) {
    visit(display);
  } else if (auto* unit = dynamic_cast<CDrawUnit*>(obj)) {
    children = &unit->m_arrChildren;
  } else if (auto* cell = dynamic_cast<CDrawCell*>(obj)) {
    children = &cell->m_arrChildren;
  }
  if (children == nullptr) return;
  for (const auto& child : *children) ForEachDisplay(child.get(), visit);
}

}  // namespace

void CAlarmDisplayList::Add(CDrawObj* obj) {
  ForEachDisplay(obj, [this](CDrawAlm* display) { m_displays.push_back(display); });
}

// Each display found loses one entry, and one not on the list is ignored. The object must still
// exist, since the walk casts it.
void CAlarmDisplayList::Remove(CDrawObj* obj) {
  ForEachDisplay(obj, [this](CDrawAlm* display) {
    auto it = std::find(m_displays.begin(), m_displays.end(), display);
    if (it != m_displays.end()) m_displays.erase(it);
  });
}

void CAlarmDisplayList::Offer(std::int32_t serial, std::int32_t dataId) const {
  for (CDrawAlm* display : m_displays) display->OfferAlarm(serial, dataId);
}
