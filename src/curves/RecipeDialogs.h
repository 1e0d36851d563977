// The recipe dialogs behind the recipe built-ins: the selection and the edit
// dialog run on the group of a stored recipe. The main window installs one
// and hands it every recipe dialog request.
#pragma once

#include <functional>

#include "os/WinTypes.h"
#include "script/RecipeBuiltins.h"

class CDialog;
class IRecipeCellInput;

class CRecipeDialogs final : public IRecipeDialogs {
public:
  // mainWindow: the owner of the dialogs (null: the main window target);
  // input: the cell input of the edit grid (not owned; null: the widgets'
  // pop-up input).
  explicit CRecipeDialogs(HWND mainWindow = nullptr, IRecipeCellInput* input = nullptr)
      : m_mainWindow(mainWindow), m_input(input) {}

  void SetMainWindow(HWND mainWindow) { m_mainWindow = mainWindow; }
  // Test seam: runs in every dialog shown from here once it is up.
  void SetInitHook(std::function<void(CDialog&)> hook) { m_hook = std::move(hook); }

  bool SelectDialogOpen() override;
  bool EditDialogOpen() override;
  // A recipe that is no stored recipe group is given up (2).
  int ShowSelect(IRecipe& recipe, const CString& title, int startRow, int& selected) override;
  bool ShowEdit(IRecipe& recipe, bool ownedByMainWindow) override;

private:
  HWND Owner() const;

  HWND m_mainWindow;
  IRecipeCellInput* m_input;
  std::function<void(CDialog&)> m_hook;
};
