// The set-point profile chooser (dialog 136): the profiles of a set-point
// curve in a list, a small preview of the selected one (white plot, grid,
// value and time labels, the profile as a polyline), OK to run the chosen
// profile and Edit to open the profile editor on copies of the profiles.
//
// The dialog works on the curve's profile set and a save action (the curve
// writes its profile file with it): on IDOK the caller makes `Selection`
// current when it lies inside the profiles.
#pragma once

#include <functional>
#include <memory>

#include "curves/PlanProfileSet.h"
#include "gdi/GdiObjects.h"
#include "widgets/DlgBase.h"

class CListBox;
class IPopupInput;

class CPlanRecipeChooseDlg : public CDialog {
public:
  enum : int { kIdEdit = 3, kIdPreviewArea = 1007, kIdList = 1054 };
  static constexpr int kItemHeight = 30;  // pixels of a list entry

  // The editor it opens enters numbers and names through the pop-up input
  // (none: the widgets' built-in keypad and keyboard). `save` stores the
  // profiles after the editor changed them; it is handed the chooser, over
  // which it tells a failure.
  CPlanRecipeChooseDlg(CPlanProfileSet& profiles, std::function<void(HWND owner)> save, HWND parent = nullptr,
                       IPopupInput* input = nullptr);
  ~CPlanRecipeChooseDlg() override;

  static DlgTemplate MakeTemplate();
  // The heading of the profile list, which is also the window's text (GBK).
  static CString Heading();

  // The value labels' text ("%1.2f") and the time labels' text ("%d:%d",
  // minutes and seconds, the time rounded to whole seconds with an exact
  // half rounded down).
  static CString ValueLabel(float value);
  static CString TimeLabel(double seconds);
  // Draws the preview of the selected profile; the DC draws in the dialog's
  // client coordinates.
  void DrawPreview(CDC& dc);
  // Test seam: runs in the editor opened by Edit once it is up.
  void SetEditorInitHook(std::function<void(CDialog&)> hook) { m_editorHook = std::move(hook); }

  float TimeMax = 0;
  float TimeMin = 0;
  LOGPEN FramePen;
  LOGPEN HMajorPen;
  LOGPEN HMinorPen;
  LOGPEN VMajorPen;
  LOGPEN VMinorPen;
  float ValueMax = 0;
  float ValueMin = 0;
  RECT PreviewRect{};
  int HMinorCount = 0;
  int HMajorCount = 0;
  int VMajorCount = 0;
  int VMinorCount = 0;
  int LabelWidth = 0;
  int LabelHeight = 0;
  // The chosen profile (preset by the caller with the curve's current one).
  int Selection = -1;
  int InitialSelection = -1;
  // The time unit the editor opens with (the low 16 bits of the curve's).
  int EditorTimeUnit = 0;

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  std::unique_ptr<CWnd> MakeControl(const DlgItemTemplate& item) override;

private:
  class PreviewPane;
  void SetPens();
  void FillList();
  void OnSelChange();
  void OnEdit();
  struct Pens;
  void DrawGrid(CDC& dc, const RECT& plot, Pens& pens);
  void DrawValueLabels(CDC& dc, int textHeight);
  void DrawTimeLabels(CDC& dc);
  void DrawCurve(CDC& dc, const RECT& plot);

  CPlanProfileSet& m_profiles;
  std::function<void(HWND owner)> m_save;
  CListBox* m_list = nullptr;  // owned by the dialog's controls
  std::unique_ptr<PreviewPane> m_pane;
  std::function<void(CDialog&)> m_editorHook;
  IPopupInput* m_pInput;
};
