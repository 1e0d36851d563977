// The recipe edit dialog (dialog 441, "配方编辑"): every recipe of a group
// side by side in a transposed grid, one grid column per recipe (row 0 its
// number, row 1 its name, row k + 2 the value of recipe column k), with
// commands to add, delete, copy and move recipes and to save. The dialog
// works on a deep copy of the group; the group it was given receives the
// copy only when a save has written the recipe file. Recipe numbers are
// rewritten 0, 1, 2, ... in recipe order whenever the grid is filled.
// Cells are entered through the pop-up keyboard (number and name) and the
// numeric keypad (values). DoModal ends with 1.
#pragma once

#include <memory>

#include "os/CString.h"
#include "curves/RecipeDlgCommon.h"
#include "widgets/DlgBase.h"

class CNewGridCtrl;
class CRecipeGroup;

class CRecipeEditDlg : public CDialog {
public:
  enum : int {
    kIdGrid = 1008,
    kIdAdd = 1205,
    kIdDelete = 1206,
    kIdCopy = 1207,
    kIdMoveLeft = 1208,
    kIdMoveRight = 1209,
    kIdSave = 1210,
    kIdExit = 1211,
  };
  // The keypad's limits for value cells.
  static constexpr float kValueLimitLow = -10000.0f;
  static constexpr float kValueLimitHigh = 10000.0f;

  // The group is not owned and must outlive the dialog; input null uses
  // the widgets' pop-up input.
  CRecipeEditDlg(CRecipeGroup& group, HWND parent = nullptr, IRecipeCellInput* input = nullptr);
  ~CRecipeEditDlg() override;

  static DlgTemplate MakeTemplate();
  // True while an edit dialog exists.
  static bool IsOpen();

  // 1 while the working copy holds no unsaved change.
  BYTE IsSaved() const { return m_saved; }
  const CRecipeGroup& GetWorkingCopy() const { return *m_work; }

  // The recipe cell the commands act on: false (row and column -1, text
  // empty) without a selected recipe cell.
  bool GetSelectedRecipe(int& row, int& col, CString& text) const;

  void FillGrid();
  void ReadGrid();
  void OnAdd();
  void OnDelete();
  void OnCopy();
  void OnMoveLeft();
  void OnMoveRight();
  void OnSave();
  void OnExit();
  // The begin-edit notification of cell (row, col): the pop-up input, the
  // typed-text check, the changed flag and the column width; the result
  // for the grid (always 0).
  LRESULT OnBeginLabelEdit(int row, int col);

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  std::unique_ptr<CWnd> MakeControl(const DlgItemTemplate& item) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  void AfterChange(int selRow, int selCol);
  void SwapWithNext(int recipe, int selRow, int selCol);

  BYTE m_saved = 1;
  bool m_asking = false;  // the save question of OnExit is up
  CNewGridCtrl* m_grid = nullptr;  // owned by the dialog's controls
  std::unique_ptr<CRecipeGroup> m_work;
  CRecipeGroup& m_source;
  std::unique_ptr<IRecipeCellInput> m_ownInput;
  IRecipeCellInput* m_input;
  recipedlg::COpenFlag m_open;
};
