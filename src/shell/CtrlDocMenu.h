// CMenuObj: one item of the project's run-time menu tree as the control entry
// stores it. The control document holds the top-level items; each item holds
// its sub-items by value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/ClassRecord.h"
#include "os/Collections.h"
#include "os/CString.h"
#include "os/WinTypes.h"

class CArchive;
class CByteStream;

// What a menu item needs of the main frame to run: the current user's
// rights, the data centre's script engine and data objects, and the main
// window's queue.
class IMenuHost {
public:
  virtual ~IMenuHost() = default;
  // True when the current user holds the rights mask (0: everyone).
  virtual bool HoldsRight(std::uint32_t rights) = 0;
  // Runs a compiled script from its second word on; false when the engine
  // reports a failure.
  virtual bool RunScript(const CByteArray& script) = 0;
  virtual void PostToMain(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // Sent: returns when the main window has handled it.
  virtual void SendToMain(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // The data centre's value access: 0 on success.
  virtual std::uint32_t SetIntValue(std::int32_t id, std::int32_t value) = 0;
  virtual std::uint32_t SetFloatValue(std::int32_t id, float value) = 0;
  virtual std::uint32_t GetIntValue(std::int32_t id, std::int32_t& value) = 0;
  virtual std::uint32_t GetFloatValue(std::int32_t id, float& value) = 0;
};

// The numbering of menu items while an archive is read: the archive's
// document gives each item read the next number (a parent before its
// sub-items), starting again at 0 for each reading of the control document.
class IMenuNumbering {
public:
  virtual ~IMenuNumbering() = default;
  virtual std::int32_t NextMenuNumber() = 0;
};

class CMenuObj : public CObject {
public:
  // The only class record of schema 1.
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }

  // Deeper trees than this are not read: a corrupt entry could otherwise
  // nest items until the stack runs out.
  static constexpr int kMaxDepth = 32;
  // The smallest stream record: twelve int32 fields and lengths.
  static constexpr std::int32_t kMinRecordBytes = 48;
  // The smallest archive form: four empty arrays (a word each), the command
  // id, A, hot key and B (32 bits each), three empty texts (a byte each)
  // and an empty script (a word).
  static constexpr std::size_t kMinArchiveBytes = 29;

  CByteArray m_script;
  std::vector<std::int32_t> m_arrActionValue;
  std::uint32_t m_dwRights = 0;
  CString m_strText;
  std::vector<CMenuObj> m_arrItems;
  std::vector<std::int32_t> m_arrActionFlag;
  CStringArray m_arrActionText;
  std::int32_t m_nKind = 0;
  std::int32_t m_nCommandId = 0;
  std::int32_t m_nHotKey = 0;

  // Reads the item's stream form; nothing when the stream is writing. Every
  // item read takes the next number of `counter` as its command id, a parent
  // before its sub-items. False when the record was cut short or nested too
  // deep (what was read is kept).
  bool LoadFromStream(CByteStream& stream, std::int32_t& counter, int depth = 0);
  // The archive form: the value, sub-item, text and flag arrays both ways
  // (the sub-items held by value: their count, then each item's own form in
  // place, no tag); loading then reads the command id
  // (replaced by the next number of the archive's document, taken before
  // the sub-items are read; 0 without one), the text, the words A, hot key
  // and B, two dropped texts and the script. Kind = the low 16 bits of A;
  // rights = the high halves of A (low) and B (high). Errors are thrown
  // (CArchiveException).
  void Serialize(CArchive& ar) override;

  // This item when its command id equals id, else the first match among the
  // sub-items, depth first; null when none.
  CMenuObj* FindById(std::int32_t id);

  // A hot-key code (key code in the low 16 bits, modifiers in the high
  // 16): when it is this item's, posts WM_COMMAND with the command id to
  // the main window if the user holds the item's right, and takes the code
  // either way; else offers it to the sub-items. True when taken.
  bool HandleHotKey(std::int32_t code, IMenuHost& host);

  // Runs the item: its script, then its action slots in the order 1, 4, 3,
  // 5, 6, 7, 0, 2, all only when the user holds the item's right. 9 when the
  // script's length is not a multiple of 4, else 1.
  std::int32_t Execute(IMenuHost& host);

  // The action slots.
  enum Slot { kSlotStrategy = 0, kSlotOpen, kSlotClose, kSlotHide, kSlotPrint, kSlotUnused, kSlotExit, kSlotData };

private:
  void RunSlot(int slot, IMenuHost& host) const;
  void ExitByText(const CString& text, IMenuHost& host) const;
  void SetOrToggle(std::int32_t id, std::int32_t operation, IMenuHost& host) const;
};

// Helpers shared by the control entry readers: a count that cannot be right
// for what remains of the stream (every element takes at least `minBytes`)
// is cut down to what could be there; a negative count reads as 0.
std::int32_t StreamRemaining(const CByteStream& stream);
std::int32_t ReadListCount(CByteStream& stream, std::int32_t minBytes, bool& intact);
