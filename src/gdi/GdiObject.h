// CGdiObject: the common base of everything that can be selected into a
// device context (pens, brushes, fonts, bitmaps, regions). An object is
// either empty (never created or deleted) or created; only created objects
// can be selected. Stock objects are created once and ignore DeleteObject.
#pragma once

// Object kinds as the system's code tests them.
constexpr int OBJ_PEN = 1;
constexpr int OBJ_BRUSH = 2;
constexpr int OBJ_DC = 3;
constexpr int OBJ_FONT = 6;
constexpr int OBJ_BITMAP = 7;
constexpr int OBJ_REGION = 8;

class CGdiObject {
public:
  CGdiObject() = default;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  virtual ~CGdiObject() = default;

  virtual int GetObjectType() const = 0;

  // Non-null while the object is created, like the handle test of the
  // system's code ("when the region has a handle").
  const void* GetSafeHandle() const { return m_bCreated ? this : nullptr; }
  bool IsCreated() const { return m_bCreated; }
  bool IsStock() const { return m_bStock; }

  // Releases what the object holds and leaves it empty; stock objects stay.
  bool DeleteObject() {
    if (!m_bCreated || m_bStock) return false;
    OnDelete();
    m_bCreated = false;
    return true;
  }

protected:
  void MarkCreated() { m_bCreated = true; }
  void MarkStock() { m_bStock = true; m_bCreated = true; }
  // Frees the object's contents; called by DeleteObject.
  virtual void OnDelete() {}

private:
  bool m_bCreated = false;
  bool m_bStock = false;
};
