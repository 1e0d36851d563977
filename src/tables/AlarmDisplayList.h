// CAlarmDisplayList: the alarm displays of a user window, found once while
// the window files its objects (a display itself, or one inside a group or
// a composite cell, at any depth), so that an alarm offered to the window
// reaches its displays alone, with no look at its other objects. The list
// does not own the displays; the window takes an object's displays out when
// it removes the object.
#pragma once

#include <cstdint>
#include <vector>

class CDrawAlm;
class CDrawObj;

class CAlarmDisplayList {
public:
  // Adds the displays that the object is or holds.
  void Add(CDrawObj* obj);
  // Takes out the displays that the object is or holds.
  void Remove(CDrawObj* obj);
  void Clear() { m_displays.clear(); }
  // Offers the alarm event to every display of the list, in filing order.
  void Offer(std::int32_t serial, std::int32_t dataId) const;
  const std::vector<CDrawAlm*>& GetDisplays() const { return m_displays; }

private:
  std::vector<CDrawAlm*> m_displays;
};
