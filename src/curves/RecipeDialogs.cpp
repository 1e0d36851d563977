#include "curves/RecipeDialogs.h"

#include "curves/RecipeEditDlg.h"
#include "curves/RecipeGroup.h"
#include "curves/RecipeSelectDlg.h"
#include "curves/RecipeStore.h"

bool CRecipeDialogs::SelectDialogOpen() { return CRecipeSelectDlg::IsOpen(); }

bool CRecipeDialogs::EditDialogOpen() { return CRecipeEditDlg::IsOpen(); }

int CRecipeDialogs::ShowSelect(IRecipe& recipe, const CString& title, int startRow, int& selected) {
  CRecipeGroup* group = GetRecipeGroup(recipe);
  if (group == nullptr) return CRecipeSelectDlg::kResultGivenUp;
  CRecipeSelectDlg dlg(*group, title, nullptr);
  dlg.Selection = startRow;
  if (m_hook) dlg.SetInitHook(m_hook);
  const int result = dlg.DoModal();
  selected = dlg.Selection;
  return result;
}

bool CRecipeDialogs::ShowEdit(IRecipe& recipe, bool ownedByMainWindow) {
  CRecipeGroup* group = GetRecipeGroup(recipe);
  if (group == nullptr) return false;
  CRecipeEditDlg dlg(*group, ownedByMainWindow ? m_mainWindow : nullptr, m_input);
  if (m_hook) dlg.SetInitHook(m_hook);
  return dlg.DoModal() != -1;
}
