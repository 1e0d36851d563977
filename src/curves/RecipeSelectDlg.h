// The recipe selection dialog (dialog 232, "配方选择"): the recipe names of a
// group in a list and the values of the highlighted recipe in a two-column
// grid. The group's cursor follows the highlighted recipe while the dialog
// is open, whatever the dialog's result. DoModal gives 1 when a recipe was
// confirmed (Selection holds its index), 2 when the operator gave up and
// 555 when the operator asked to edit the recipes.
#pragma once

#include <memory>

#include "os/CString.h"
#include "curves/RecipeDlgCommon.h"
#include "widgets/DlgBase.h"

class CListBox;
class CNewGridCtrl;
class CRecipeGroup;

class CRecipeSelectDlg : public CDialog {
public:
  enum : int { kIdGrid = 1008, kIdList = 1068, kIdConfirm = 1069, kIdGiveUp = 1070, kIdEditRecipes = 1071 };
  enum : int { kResultConfirmed = 1, kResultGivenUp = 2, kResultEdit = 555 };

  // The group is not owned and must outlive the dialog.
  CRecipeSelectDlg(CRecipeGroup& group, const CString& title, HWND parent = nullptr);
  ~CRecipeSelectDlg() override;

  static DlgTemplate MakeTemplate();
  // True while a selection dialog exists.
  static bool IsOpen();

  // Fills the value grid for the highlighted recipe and makes it the
  // group's current row; nothing without a highlighted entry.
  void ShowRecipeValues();

  // The recipe to highlight on opening (set before DoModal); on
  // confirmation the highlighted index (-1 when none).
  int Selection = -1;

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  std::unique_ptr<CWnd> MakeControl(const DlgItemTemplate& item) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  void OnConfirm();

  CRecipeGroup& m_group;
  CString m_title;
  CListBox* m_list = nullptr;  // owned by the dialog's controls
  CNewGridCtrl* m_grid = nullptr;
  recipedlg::COpenFlag m_open;
};
