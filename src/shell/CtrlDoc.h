// C0DocCtrl: the control document of a run, read from the project entry
// "VEXO_CTRLDOC" at every run start: the run-wide settings (exit right, menus,
// cover window, animation periods, security mode, start-up and preloaded
// windows, run-time menus). The window table that follows the settings in the
// same entry goes to the main frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/Collections.h"
#include "os/CString.h"
#include "os/Variant.h"
#include "shell/CtrlDocMenu.h"
#include "shell/DocBase.h"

class CByteStream;
class CStorageDiskSet;

// Flags and texts of the main control window; kept, not read at run time.
struct CCtrlWndInfo {
  CCtrlWndInfo();
  std::int32_t nFlags = 0;
  CString strWindowName;
  CString strText2;
  CString strProjectName;
  CString strExitRightsText;
  CString strText5;
};

// What the control document's reader needs of the main frame.
class ICtrlDocFrame {
public:
  virtual ~ICtrlDocFrame() = default;
  virtual void SetRunTimeMenus(bool enabled) = 0;
  // False when the table's counts are corrupt or do not agree.
  virtual bool ReadWindowTable(CByteStream& stream) = 0;
};

class C0DocCtrl : public C0DocWnd, public IMenuNumbering {
  DECLARE_DRAW_CLASS()

  static constexpr const char* kEntryName = "VEXO_CTRLDOC";
  static constexpr std::int32_t kValues15To20Count = 6;

  C0DocCtrl();
  ~C0DocCtrl() override;

  void SetDefaults();

  // Reads items 1 to 9 of the entry; nothing when the stream is writing.
  virtual void LoadFromStream(CByteStream& stream);
  // The archive form: the document base, the menus (held by value: each in
  // its own form, no tag), the start-up and preloaded window names and ids
  // both ways; loading then reads the property list of variants onto the
  // settings by index, with the defaults of a shorter list, and the exit
  // rights from their text.
  // Errors are thrown (CArchiveException); what was read is kept.
  void Serialize(CArchive& ar) override;
  std::int32_t NextMenuNumber() override { return m_nMenuNumber++; }

  // Reads "VEXO_CTRLDOC" of disk 0 (unpacked when packed), loads the settings,
  // sets the frame's run-time-menu flag and has it read the window table.
  // False when the entry is missing, empty or a read raised an exception
  // (logged); the document then keeps what it had.
  bool ReadCtrlDocEntry(CStorageDiskSet& storage, ICtrlDocFrame& frame);

  // The run start's correction before the animation clock starts: a refresh
  // period below 30 ms becomes 50 ms, a blink period below 100 ms 100 ms.
  void CorrectPeriods();

  // The parts of the entry in their order, for what a damaged one lacks.
  enum class EntryPart { none, settings, menus, startupWindows, preloadWindows, windowTable };
  // False when the last stream read met a corrupt count or text length, or
  // an entry cut inside its settings (the lists were cut to what the entry
  // could hold, a text of a corrupt length read as empty).
  bool WasStreamIntact() const { return m_damagedPart == EntryPart::none; }
  // The first part of the last entry read that could not be read whole.
  EntryPart GetDamagedPart() const { return m_damagedPart; }
  // For standard error: "the project entry VEXO_CTRLDOC is damaged: ..."
  // naming that part and what the run goes on with; empty when whole.
  std::string DamageReport(std::int32_t windows) const;
  // The same for the operator's box (GBK); empty when whole.
  CString DamageNotice() const;

  std::int32_t m_nExitRights = 0;
  CCtrlWndInfo m_info;
  std::int32_t m_nMenuMode = 0;
  std::int32_t m_nOptionWord = 0;
  std::int32_t m_nCoverTime = 0;
  std::int32_t m_nCoverWindow = -1;
  std::int32_t m_nValue6 = 50;
  std::int32_t m_nRefreshPeriod = 333;
  std::int32_t m_nBlinkPeriod1 = 600;
  std::int32_t m_nBlinkPeriod3 = 1000;
  std::int32_t m_nBlinkPeriod2 = 888;
  std::int32_t m_nValue11 = -1;
  std::int32_t m_nValue12 = 10;
  std::int32_t m_nValue13 = 0;
  std::int32_t m_nSecurityMode = 0;
  std::int32_t m_nValues15To20[kValues15To20Count] = {1, 80, 300, 3, 0, 0};
  CStringArray m_arrStartupNames;
  std::vector<std::int32_t> m_arrStartupIds;
  CStringArray m_arrPreloadNames;
  std::vector<std::int32_t> m_arrPreloadIds;
  std::vector<CMenuObj> m_arrMenus;

private:
  void ApplyProperties(const std::vector<COleVariant>& props);

  EntryPart m_damagedPart = EntryPart::none;
  // The next command number of a menu item read from an archive.
  std::int32_t m_nMenuNumber = 0;
};
