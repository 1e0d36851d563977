// The time-range dialog of the stored-data browser (dialog 1702,
// "设置时间范围"): which stored records the browser shows (all of them, the
// last minutes, a fixed calendar period with its division hour, or those
// from a given moment on) and which parts of the date and time its time
// column shows. The browser fills the fields, runs the dialog modally and
// reads them back after OK.
//
// The panel has no keyboard: a press on one of the number fields opens the
// pop-up numeric keypad, whose value goes into the field as a whole number.
// An entry that is not a whole number is refused with a message, and OK
// keeps the dialog open.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "widgets/DlgBase.h"

struct SaveDataRangeChoice;

class SaveDataTimeRangeDlg : public CDialog {
public:
  // The dialog resource the template stands for.
  static constexpr int kTemplateId = 1702;
  enum : int {
    kIdMinutes = 1000,
    kIdDivisionHour = 1001,
    kIdYear = 1002,
    kIdMonth = 1003,
    kIdDay = 1004,
    kIdHour = 1005,
    kIdSecond = 1006,
    kIdShowYear = 1047,
    kIdPeriod = 1048,
    kIdMinute = 1049,
    kIdShowMonth = 1050,
    kIdShowDay = 1051,
    kIdShowHour = 1052,
    kIdShowMinute = 1053,
    kIdShowSecond = 1054,
    kIdShowMillisecond = 1055,
    kIdAllData = 1069,
    kIdRecent = 1070,
    kIdPeriodChoice = 1071,
    kIdFromMoment = 1072,
    // Reads the fields from the controls and shows them normalised.
    kCmdRefreshFields = 1706,
  };
  // The edits a press opens the keypad on, in the order they are offered.
  static constexpr std::array<int, 8> kKeypadEdits = {kIdMinutes, kIdDivisionHour, kIdYear,   kIdMonth,
                                                      kIdDay,     kIdHour,         kIdMinute, kIdSecond};

  explicit SaveDataTimeRangeDlg(HWND parent = nullptr);
  ~SaveDataTimeRangeDlg() override;

  static DlgTemplate MakeTemplate();

  // Runs the dialog modally over the owner on the choice; on OK the choice
  // takes the edited fields and true is returned, else it is left as it
  // was. The hook (a test seam) runs once the dialog is up.
  static bool Run(HWND owner, SaveDataRangeChoice& choice, const std::function<void(CDialog&)>& initHook = {});

  // The browser's settings in and out of the fields.
  void SetChoice(const SaveDataRangeChoice& choice);
  void GetChoice(SaveDataRangeChoice& choice) const;

  // A left-button press on one of the number fields opens the keypad
  // (whole numbers) and is consumed; everything else goes on to the dialog
  // keyboard.
  BOOL PreTranslateMessage(MSG* msg) override;

  // Shown parts of the time: year, month, day, hour, minute, second,
  // millisecond (1 ticked).
  std::array<int, 7> m_showParts{};
  // 0 all stored data, 1 recent minutes, 2 fixed period, 3 from the moment.
  int m_nRangeChoice = 0;
  // 0 today, 1 this month, 2 this week, 3 previous day, 4 previous month,
  // 5 previous week.
  int m_nPeriodIndex = 0;
  // Year, month, day, hour, minute, second.
  std::array<int, 6> m_moment{};
  int m_nDivisionHour = 0;
  int m_nRecentMinutes = 0;

protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  std::unique_ptr<CWnd> MakeControl(const DlgItemTemplate& item) override;

private:
  void OnRefreshFields();
  // One number field; after a refused text the remaining fields are left
  // as they are.
  void ExchangeNumber(CDataExchange* dx, int id, int& value);
  void RefuseNumber(int id);
};
