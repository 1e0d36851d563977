#include "curves/RecipeDialogs.h"

#include "curves/PlanDlgInput.h"
#include "curves/RecipeEditDlg.h"
#include "curves/RecipeGroup.h"
#include "curves/RecipeSelectDlg.h"
#include "curves/RecipeStore.h"

HWND CRecipeDialogs::Owner() const { return m_mainWindow != nullptr ? m_mainWindow : plandlg::DefaultOwner(); }

bool CRecipeDialogs::SelectDialogOpen() { return CRecipeSelectDlg::IsOpen(); }

bool CRecipeDialogs::EditDialogOpen() { return CRecipeEditDlg::IsOpen(); }

int CRecipeDialogs::ShowSelect(IRecipe& recipe, const CString& title, int startRow, int& selected) {
  CRecipeGroup* group = GetRecipeGroup(recipe);
  if (group == nullptr) return CRecipeSelectDlg::kResultGivenUp;
  CRecipeSelectDlg dlg(*group, title, Owner());
  dlg.Selection = startRow;
  if (m_hook) dlg.SetInitHook(m_hook);
  const int result = dlg.DoModal();
  selected = dlg.Selection;
  return result;
}

// The edit built-in gives its dialog the main window as parent; the one that
// the selection opens is built with no parent, which is the main window all
// the same: either is modal for the panel.
bool CRecipeDialogs::ShowEdit(IRecipe& recipe, bool /*ownedByMainWindow*/) {
  CRecipeGroup* group = GetRecipeGroup(recipe);
  if (group == nullptr) return false;
  CRecipeEditDlg dlg(*group, Owner(), m_input);
  if (m_hook) dlg.SetInitHook(m_hook);
  return dlg.DoModal() != -1;
}
