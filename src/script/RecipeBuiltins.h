// The recipe built-ins (142-159, 302-312): recipes opened by name into a
// table of the data centre, their row cursor, rows copied to and from data
// objects, rows and columns edited, and the recipe dialogs, which run on the
// user-interface thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/CString.h"
#include "os/WinTypes.h"

class CBuiltinTable;
class IBuiltinMainWindow;

// Sent to the main window with wParam a CRecipeDialogRequest; the handler
// calls RunRecipeDialogRequest on the user-interface thread.
constexpr UINT WMU_RECIPE_DIALOG = 0x8070;

// One recipe of the recipe store: named rows of values bound to data objects
// by column, with a row cursor.
class IRecipe {
public:
  virtual ~IRecipe() = default;
  // 0 loaded (from the recipe file or the project entry).
  virtual int Load(const CString& name) = 0;
  // After a Load that failed because the recipe's file could not be read:
  // what a message box says of it (which file, why; GBK). Empty otherwise.
  virtual CString GetLoadFailure() const { return CString(); }
  // 0 written, -1 the file could not be opened.
  virtual int Save() = 0;
  // The columns become these data objects (with their type codes); every row
  // is resized; the recipe is saved.
  virtual int SetColumns(const std::vector<std::int32_t>& ids, const std::vector<std::int32_t>& types) = 0;
  virtual int RowCount() = 0;
  // -1 when there is no current row.
  virtual int CurrentRow() = 0;
  virtual void SetCurrentRow(int row) = 0;
  // A new row at the end (Append) or at the cursor (Insert), made current.
  virtual void AppendRow(const CString& name) = 0;
  virtual void InsertRow(const CString& name) = 0;
  // Deletes the current row and re-checks the cursor.
  virtual void DeleteRow() = 0;
  // The first row of that name, or -1.
  virtual int FindRow(const CString& name) = 0;
  virtual int Sort(std::int32_t dataId, std::int32_t order) = 0;
  // Writes the current row into the bound data objects.
  virtual void ApplyRow() = 0;
  // The apply built-in: 0 after writing the current row, -1 without one. A
  // store that keeps its own cursor rule (clamping a stale cursor) applies
  // it here.
  virtual int ApplyCurrentRow() {
    if (CurrentRow() < 0 || CurrentRow() >= RowCount()) return -1;
    ApplyRow();
    return 0;
  }
  // Between the current row and a group's members; the store's result (-2 or
  // -3 for a refused group).
  virtual int RowToGroup(std::int32_t group) = 0;
  virtual int GroupToRow(std::int32_t group) = 0;
  virtual CString RowName() = 0;
  virtual void SetRowName(const CString& name) = 0;
};

// The store's dialogs; called on the user-interface thread only.
class IRecipeDialogs {
public:
  virtual ~IRecipeDialogs() = default;
  virtual bool SelectDialogOpen() = 0;
  virtual bool EditDialogOpen() = 0;
  // 1 (row chosen in `selected`), 2 cancel, 555 edit requested.
  virtual int ShowSelect(IRecipe& recipe, const CString& title, int startRow, int& selected) = 0;
  // false when the dialog could not be shown.
  virtual bool ShowEdit(IRecipe& recipe, bool ownedByMainWindow) = 0;
};

// Makes the recipe objects.
class IRecipeFactory {
public:
  virtual ~IRecipeFactory() = default;
  virtual std::unique_ptr<IRecipe> Create() = 0;
};

// A dialog request carried to the user-interface thread. The recipe is held
// by shared ownership, so closing it meanwhile cannot free it under the
// dialog.
struct CRecipeDialogRequest {
  enum Kind { kSelect, kEdit } kind = kSelect;
  std::shared_ptr<IRecipe> recipe;
  CString title;
  int result = -1;
};

// The main window's handler of WMU_RECIPE_DIALOG.
LRESULT RunRecipeDialogRequest(CRecipeDialogRequest& request, IRecipeDialogs& dialogs);

class CRecipeBuiltins {
public:
  CRecipeBuiltins(IRecipeFactory& factory, IBuiltinMainWindow& mainWindow)
      : m_factory(factory), m_mainWindow(mainWindow) {}

  void Register(CBuiltinTable& table);

  // The open recipe of the (lower-cased) name, loaded and entered on first
  // use; null when the load failed, with the recipe's GetLoadFailure in
  // *failure when given. The caller holds Lock().
  std::shared_ptr<IRecipe> Get(const CString& lowerName, CString* failure = nullptr);
  bool IsOpen(const CString& lowerName) const;
  bool Close(const CString& lowerName);
  // Deletes every open recipe (the data centre's close).
  void CloseAll();
  std::recursive_mutex& Lock() { return m_lock; }
  IBuiltinMainWindow& MainWindow() const { return m_mainWindow; }

private:
  IRecipeFactory& m_factory;
  IBuiltinMainWindow& m_mainWindow;
  std::recursive_mutex m_lock;
  std::map<std::string, std::shared_ptr<IRecipe>> m_open;
};
