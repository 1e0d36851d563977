// The set-point profile editor (dialog 435, "计划曲线分段点设置"): the named
// profiles of one set-point curve in a list, and the segment points (time,
// value) of the selected one in a grid whose cells are entered through the
// pop-up keypad. Times show in seconds, minutes or hours, measured from the
// start point or from the previous point, as the profile's unit and entry
// mode say. The dialog works on copies of the profiles: the caller copies
// them in, runs it, and copies them back only when it ends with IDOK.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "curves/PlanRecipe.h"
#include "widgets/DlgBase.h"

class CComboBox;
class CListBox;
class CNewGridCtrl;
class IPopupInput;

class CPlanRecipeDlg : public CDialog {
public:
  enum : int {
    kIdAdd = 1205,
    kIdAddPoint = 1206,
    kIdGrid = 1207,
    kIdPointCount = 1208,
    kIdDelete = 1209,
    kIdRename = 1210,
    kIdCopy = 1211,
    kIdList = 1212,
    kIdDeletePoint = 1213,
    kIdUp = 1214,
    kIdDown = 1215,
    kIdPreview = 1216,
    kIdHelp = 1219,
    kIdUnitBox = 1225,
    kIdModeBox = 1226,
  };
  static constexpr int kItemHeight = 30;  // pixels of a list entry

  // Numbers and names are entered through the pop-up input (none: the
  // widgets' built-in keypad and keyboard).
  explicit CPlanRecipeDlg(HWND parent = nullptr, IPopupInput* input = nullptr);
  ~CPlanRecipeDlg() override;

  static DlgTemplate MakeTemplate();

  // copyIn 1: the working copies become copies of `recipes`; 0: `recipes`
  // is sized to the working copies and each takes the one of its index.
  void CopyRecipes(std::vector<CPlanRecipe>& recipes, int copyIn);
  int GetRecipeCount() const { return static_cast<int>(WorkRecipes.size()); }
  const CPlanRecipe& GetRecipe(int index) const { return *WorkRecipes[static_cast<size_t>(index)]; }
  bool IsModified() const { return Modified; }
  // Test seam: runs in every name dialog opened from here once it is up.
  void SetNameDlgInitHook(std::function<void(CDialog&)> hook) { m_nameHook = std::move(hook); }

  // 0 seconds, 1 minutes, 2 hours (preset by the caller).
  int ShownTimeUnit = 0;
  // 0 times from the start point, 1 times from the previous point.
  int ShownEntryMode = 1;
  // The profile the grid shows (preset by the caller); -1 for none.
  int CurIndex = -1;
  int PointCount = 0;

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  std::unique_ptr<CWnd> MakeControl(const DlgItemTemplate& item) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  CPlanRecipe* Current() const;
  void SetGridTitles(bool first);
  void RebuildGrid();
  void FillGrid();
  void FlushGrid(bool sort);
  int SelectedRow() const;
  void SelectRow(int row, int minCol, int maxCol);
  void SelectProfile(int index);
  bool NameTaken(const CString& name, int except) const;
  bool AskName(const CString& initial, CString& name);

  void OnAdd();
  void OnDelete();
  void OnRename();
  void OnCopy();
  void OnListSelChange();
  void OnBoxChange(int id);
  void OnAddPoint();
  void OnDeletePoint();
  void OnMovePoint(int step);
  void OnCellEditStarted(int row, int col);
  void OnPointCountClicked();
  void OnPointCountEnter();

  bool Modified = false;
  std::vector<std::unique_ptr<CPlanRecipe>> WorkRecipes;
  CComboBox* m_unitBox = nullptr;  // owned by the dialog's controls
  CComboBox* m_modeBox = nullptr;
  CListBox* m_list = nullptr;
  CNewGridCtrl* m_grid = nullptr;
  std::function<void(CDialog&)> m_nameHook;
  IPopupInput& m_input;
};
