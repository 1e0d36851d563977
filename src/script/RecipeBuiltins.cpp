/*
 * Runs the recipe commands of scripts against a table of open recipes and passes dialog requests
 * to the main window. A typical handler pops its arguments last one first, lower-cases the recipe
 * name and, under the object's lock, gets the recipe through Get, which loads it on first use. Row
 * commands share WithRecipe, which pushes their integer result. The dialog handlers instead fill a
 * request, release the lock and send it to the main window, where RunRecipeDialogRequest shows the
 * dialog and leaves the answer in the request.
 */
#include "script/RecipeBuiltins.h"

#include <vector>

#include "common/ShellServices.h"
#include "os/MessageBox.h"
#include "script/BuiltinTable.h"
#include "script/DataBuiltinServices.h"
#include "script/FileBuiltinSupport.h"
#include "script/ScriptDataAccess.h"
#include "script/ScriptEngine.h"

namespace {

// The ShowSelect results that lead to an action; with any other code the request keeps its -1.
constexpr int kDialogOk = 1;
constexpr int kDialogEdit = 555;

// The context is the `this` that CRecipeBuiltins::Register passes with each number.
CRecipeBuiltins& Self(CBuiltinCall& call) { return *static_cast<CRecipeBuiltins*>(call.context); }

// The name argument, lower-cased in place; a cell that is no text is taken
// as the empty name.
CString& Name(CBuiltinCall& call, CString* text) {
  CString& name = call.InPlaceText(text);
  // The table of open recipes is keyed by the lower-cased name, so "Mix" and "MIX" reach the same
  // recipe.
  name.MakeLower();
  return name;
}

using Op = int (*)(IRecipe&);

// Gets the recipe of the name popped last and runs `op` on it under the lock;
// -1 when the recipe cannot be got.
template <typename F>
BuiltinResult WithRecipe(CBuiltinCall& call, CString* text, F op) {
  CRecipeBuiltins& self = Self(call);
  const CString& name = Name(call, text);
  int r = -1;
  {
    // The lock spans the look-up and the operation, so a handler on another thread cannot move the
    // cursor between a range check here and the use of the row.
    std::lock_guard<std::recursive_mutex> g(self.Lock());
    if (auto recipe = self.Get(name)) r = op(*recipe);
  }
  call.PushInt(r);
  return BUILTIN_DONE;
}

// The operation is a template argument and not a captured value, so each instance is a plain
// function that fits the handler table.
template <Op F>
BuiltinResult Simple(CBuiltinCall& call) {
  return WithRecipe(call, call.PopString(), F);
}

// Pushes -2 when the recipe was open already, 0 when it was loaded now and -1 when it could not
// be. The test and the load share one lock, so two threads opening the same name cannot both get
// 0.
BuiltinResult RecipeOpen(CBuiltinCall& call) {
  CRecipeBuiltins& self = Self(call);
  const CString& name = Name(call, call.PopString());
  std::lock_guard<std::recursive_mutex> g(self.Lock());
  if (self.IsOpen(name))
    call.PushInt(-2);
  else
    call.PushInt(self.Get(name) ? 0 : -1);
  return BUILTIN_DONE;
}

// Pushes 0 when an open recipe was taken out of the table and -1 when none of that name was open;
// nothing is loaded for it.
BuiltinResult RecipeClose(CBuiltinCall& call) {
  CRecipeBuiltins& self = Self(call);
  const CString& name = Name(call, call.PopString());
  std::lock_guard<std::recursive_mutex> g(self.Lock());
  call.PushInt(self.Close(name) ? 0 : -1);
  return BUILTIN_DONE;
}

// The one range check for moves of the cursor by script: a refused target gives -1 and leaves the
// cursor where it was. An empty recipe refuses row 0 as well, because 0 >= RowCount().
int Move(IRecipe& r, int target) {
  if (target < 0 || target >= r.RowCount()) return -1;
  r.SetCurrentRow(target);
  return 0;
}

int SaveOp(IRecipe& r) { return r.Save(); }
int RowCountOp(IRecipe& r) { return r.RowCount(); }
int CurRowOp(IRecipe& r) { return r.CurrentRow(); }
// Nothing is left to do, because WithRecipe has already got the recipe, loading it if needed. The
// script therefore sees 0 for a recipe that is or was now opened, and -1 for a failed load,
// without the -2 of RecipeOpen.
int LoadOp(IRecipe&) { return 0; }
int FirstOp(IRecipe& r) { return Move(r, 0); }
// With no rows the target is -1, which Move refuses.
int LastOp(IRecipe& r) { return Move(r, r.RowCount() - 1); }
// Without a current row the cursor is -1, so the target is 0 and the first row is chosen.
int NextOp(IRecipe& r) { return Move(r, r.CurrentRow() + 1); }
int PrevOp(IRecipe& r) { return r.CurrentRow() <= 0 ? -1 : Move(r, r.CurrentRow() - 1); }
int DeleteOp(IRecipe& r) {
  r.DeleteRow();
  // Saved after the deletion, so that the stored recipe loses the row too.
  r.Save();
  return 0;
}
int ApplyOp(IRecipe& r) { return r.ApplyCurrentRow(); }

// The name lies below the other arguments on the stack, so a handler must pop those before it
// calls this. The operation runs before this returns, which is why the lambdas can capture locals
// by reference.
template <typename F>
BuiltinResult WithArgs(CBuiltinCall& call, F op) {
  return WithRecipe(call, call.PopString(), op);
}

CString TextOrEmpty(CString* text) { return text ? *text : CString(); }

BuiltinResult RecipeAppendRow(CBuiltinCall& call) {
  const std::int32_t group = call.PopInt();
  const CString row = TextOrEmpty(call.PopString());
  return WithArgs(call, [&](IRecipe& r) {
    // The order matters: AppendRow makes the new row current, GroupToRow then fills the current
    // row from the group, and Save comes last to store the row with its values.
    r.AppendRow(row);
    r.GroupToRow(group);
    r.Save();
    return 0;
  });
}

BuiltinResult RecipeInsertRow(CBuiltinCall& call) {
  const std::int32_t group = call.PopInt();
  const CString row = TextOrEmpty(call.PopString());
  return WithArgs(call, [&](IRecipe& r) {
    // As in appending, the inserted row becomes current and is filled before the save.
    r.InsertRow(row);
    r.GroupToRow(group);
    r.Save();
    return 0;
  });
}

BuiltinResult RecipeFindRow(CBuiltinCall& call) {
  const CString row = TextOrEmpty(call.PopString());
  // A name that is not found gives -1 from FindRow, which Move refuses, so the cursor stays put.
  return WithArgs(call, [&](IRecipe& r) { return Move(r, r.FindRow(row)); });
}

BuiltinResult RecipeFindAndApply(CBuiltinCall& call) {
  const CString row = TextOrEmpty(call.PopString());
  return WithArgs(call, [&](IRecipe& r) {
    // ApplyRow writes whichever row is current, so it may run only after the move succeeded;
    // otherwise the values of the old row would be written.
    if (Move(r, r.FindRow(row)) != 0) return -1;
    r.ApplyRow();
    return 0;
  });
}

BuiltinResult RecipeSetCurRow(CBuiltinCall& call) {
  const std::int32_t a = call.PopInt();
  return WithArgs(call, [&](IRecipe& r) { return Move(r, a); });
}

BuiltinResult RecipeSelectAndApply(CBuiltinCall& call) {
  const std::int32_t a = call.PopInt();
  return WithArgs(call, [&](IRecipe& r) {
    if (Move(r, a) != 0) return -1;
    r.ApplyRow();
    return 0;
  });
}

BuiltinResult RecipeSort(CBuiltinCall& call) {
  const std::int32_t order = call.PopInt();
  const std::int32_t dataId = call.PopInt();
  return WithArgs(call, [&](IRecipe& r) { return r.Sort(dataId, order); });
}

BuiltinResult RecipeRowToGroup(CBuiltinCall& call) {
  const std::int32_t a = call.PopInt();
  return WithArgs(call, [&](IRecipe& r) { return r.RowToGroup(a); });
}

BuiltinResult RecipeGroupToRow(CBuiltinCall& call) {
  const std::int32_t a = call.PopInt();
  return WithArgs(call, [&](IRecipe& r) {
    // The store's result is kept across the save, so the script learns how the copy went and not
    // how the save went.
    const int result = r.GroupToRow(a);
    r.Save();
    return result;
  });
}

BuiltinResult RecipeSetRowName(CBuiltinCall& call) {
  const CString row = TextOrEmpty(call.PopString());
  return WithArgs(call, [&](IRecipe& r) {
    // The cursor can be -1 or the recipe empty, and a name can be given only to an existing row.
    if (r.CurrentRow() < 0 || r.CurrentRow() >= r.RowCount()) return -1;
    r.SetRowName(row);
    r.Save();
    return 0;
  });
}

// Does not use WithRecipe because the result is text: a failed load or a missing current row
// pushes the empty text, not -1.
BuiltinResult RecipeGetRowName(CBuiltinCall& call) {
  CRecipeBuiltins& self = Self(call);
  const CString& name = Name(call, call.PopString());
  CString row;
  {
    std::lock_guard<std::recursive_mutex> g(self.Lock());
    auto recipe = self.Get(name);
    if (recipe && recipe->CurrentRow() >= 0 && recipe->CurrentRow() < recipe->RowCount()) row = recipe->RowName();
  }
  call.PushNewString(row);
  return BUILTIN_DONE;
}

BuiltinResult RecipeSetColumns(CBuiltinCall& call) {
  std::vector<CScriptValue> cells;
  // The variable-length list lies on top of the stack, so it must come off before the name.
  PopVariadic(call, cells);
  CString* text = call.PopString();
  IScriptDataAccess& data = call.engine.Data();
  std::vector<std::int32_t> ids;
  std::vector<std::int32_t> types;
  for (const CScriptValue& c : cells) {
    // Cells that are no integer, and ids for which no type is found, are passed over without an
    // error. For the cells 5, "x", 9, with 9 unknown, `ids` is {5}; `types` grows in step with it,
    // so equal indexes belong together.
    if (!c.IsType(SCRIPT_VT_INT)) continue;
    std::int32_t type = 0;
    if (data.GetTypeById(c.AsInt(), type) != 0) continue;
    ids.push_back(c.AsInt());
    types.push_back(type);
  }
  // With no usable column the recipe is left untouched, and not even loaded, and the script gets
  // 0.
  if (ids.empty()) {
    call.PushInt(0);
    return BUILTIN_DONE;
  }
  CRecipeBuiltins& self = Self(call);
  const CString& name = Name(call, text);
  int r = -1;
  {
    std::lock_guard<std::recursive_mutex> g(self.Lock());
    if (auto recipe = self.Get(name)) r = recipe->SetColumns(ids, types);
  }
  call.PushInt(r);
  return BUILTIN_DONE;
}

// The dialogs run on the user-interface thread: the request is sent there,
// after the lock is released, holding the recipe alive.
BuiltinResult ShowDialog(CBuiltinCall& call, CRecipeDialogRequest::Kind kind, CString* text, const CString& title) {
  CRecipeBuiltins& self = Self(call);
  const CString& name = Name(call, text);
  CRecipeDialogRequest request;
  request.kind = kind;
  request.title = title;
  CString failure;
  {
    std::lock_guard<std::recursive_mutex> g(self.Lock());
    request.recipe = self.Get(name, &failure);
  }
  if (!request.recipe) {
    // A recipe whose file could not be read opens no dialog, and says why.
    if (!failure.IsEmpty()) ShowTitledMessageBox(failure, MB_OK | MB_ICONEXCLAMATION, nullptr);
    call.PushInt(-1);
    return BUILTIN_DONE;
  }
  // The request lives in this stack frame and its result is read right after, so Send has to
  // return only when the request was handled. If no handler fills it in, the result keeps its
  // initial -1.
  self.MainWindow().Send(WMU_RECIPE_DIALOG, reinterpret_cast<WPARAM>(&request), 0);
  call.PushInt(request.result);
  return BUILTIN_DONE;
}

BuiltinResult RecipeSelectDialog(CBuiltinCall& call) {
  CString* title = call.PopString();
  const CString t = title ? *title : CString();
  return ShowDialog(call, CRecipeDialogRequest::kSelect, call.PopString(), t);
}

BuiltinResult RecipeEditDialog(CBuiltinCall& call) {
  return ShowDialog(call, CRecipeDialogRequest::kEdit, call.PopString(), CString());
}

}  // namespace

// The answer travels in request.result; the returned LRESULT is 0 on every path. The result starts
// at -1, so a dialog that is already open, is cancelled or fails to show needs no code of its own.
LRESULT RunRecipeDialogRequest(CRecipeDialogRequest& request, IRecipeDialogs& dialogs) {
  request.result = -1;
  if (!request.recipe) return 0;
  IRecipe& recipe = *request.recipe;
  if (request.kind == CRecipeDialogRequest::kEdit) {
    if (!dialogs.EditDialogOpen() && dialogs.ShowEdit(recipe, true)) request.result = 0;
    return 0;
  }
  if (dialogs.SelectDialogOpen()) return 0;
  // Starts as the current row, so an OK that leaves it alone applies that row, while a start value
  // of -1 is caught by the range check below.
  int selected = recipe.CurrentRow();
  const int code = dialogs.ShowSelect(recipe, request.title, recipe.CurrentRow(), selected);
  if (code == kDialogOk) {
    if (selected >= 0 && selected < recipe.RowCount()) {
      // ApplyRow works on the current row, so the cursor has to move first.
      recipe.SetCurrentRow(selected);
      recipe.ApplyRow();
      request.result = 0;
    }
  } else if (code == kDialogEdit) {
    dialogs.ShowEdit(recipe, false);
    request.result = 0;
  }
  return 0;
}

std::shared_ptr<IRecipe> CRecipeBuiltins::Get(const CString& lowerName, CString* failure) {
  const std::string key(static_cast<const char*>(lowerName));
  auto it = m_open.find(key);
  if (it != m_open.end()) return it->second;
  std::shared_ptr<IRecipe> recipe = m_factory.Create();
  // Neither failure enters anything in the table, so the next call with that name tries to load it
  // again.
  if (!recipe) return nullptr;
  if (recipe->Load(lowerName) != 0) {
    if (failure != nullptr) *failure = recipe->GetLoadFailure();
    return nullptr;
  }
  m_open.emplace(key, recipe);
  return recipe;
}

bool CRecipeBuiltins::IsOpen(const CString& lowerName) const {
  return m_open.count(std::string(static_cast<const char*>(lowerName))) != 0;
}

bool CRecipeBuiltins::Close(const CString& lowerName) {
  // Erasing drops only the table's share of the recipe; a dialog request that still holds it keeps
  // it alive until the dialog is done.
  return m_open.erase(std::string(static_cast<const char*>(lowerName))) != 0;
}

void CRecipeBuiltins::CloseAll() {
  // Takes the lock itself, unlike Get, IsOpen and Close, which rely on the caller. The mutex is
  // recursive, so a thread that holds it already may call this.
  std::lock_guard<std::recursive_mutex> g(m_lock);
  m_open.clear();
}

void CRecipeBuiltins::Register(CBuiltinTable& table) {
  struct Row {
    std::int32_t number;
    BuiltinHandler handler;
  };
  static constexpr Row kRows[] = {
      {142, RecipeOpen},          {143, Simple<SaveOp>},        {144, RecipeClose},
      {145, RecipeSetColumns},    {146, Simple<RowCountOp>},    {147, RecipeAppendRow},
      {149, Simple<CurRowOp>},    {151, Simple<DeleteOp>},      {152, Simple<FirstOp>},
      {153, Simple<LastOp>},      {154, Simple<NextOp>},        {155, Simple<PrevOp>},
      {156, RecipeFindRow},       {157, RecipeSetCurRow},       {158, RecipeSort},
      {159, Simple<ApplyOp>},     {302, RecipeFindAndApply},    {303, RecipeSelectAndApply},
      {304, RecipeRowToGroup},    {305, RecipeGroupToRow},      {306, RecipeGetRowName},
      {307, RecipeSetRowName},    {309, RecipeSelectDialog},    {310, RecipeEditDialog},
      {311, Simple<LoadOp>},      {312, RecipeInsertRow},
  };
  // The table receives `this` as context, so this object must outlive the use of these handlers.
  for (const Row& row : kRows) table.Register(row.number, row.handler, this);
}
