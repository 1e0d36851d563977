// What the data centre's load and close need of the layers above it (the
// script engine's automatic tasks, script timers, library table and open
// recipes, and the control document of the shell). The run scheduler's
// side implements it and installs it in the data centre; without it those
// steps are skipped.
#pragma once

#include <cstdint>

class CStringArray;

class ICenterDataRunHooks {
public:
  virtual ~ICenterDataRunHooks() = default;

  // --- load
  // Clears the script exit flag.
  virtual void ClearScriptExitFlag() = 0;
  // Appends an automatic data-save record for the object (its save period
  // in whole seconds) to the automatic-task list.
  virtual void AddAutoTask(std::int32_t dataId, std::int32_t periodSeconds) = 0;
  // The names of the user windows the control document keeps in memory, for
  // the run database's entry cache.
  virtual void GetPreloadWindowNames(CStringArray& names) = 0;
  // Resets the script timers from their saved state.
  virtual void ResetScriptTimers() = 0;
  // Empties the external library table without unloading the libraries.
  virtual void ClearLibraryTable() = 0;

  // --- close
  // Unloads every library of the external library table.
  virtual void FreeLibraries() = 0;
  // Brings every script timer up to date and writes their state file.
  virtual void SaveScriptTimers() = 0;
  // Deletes every open recipe group and empties the open-recipe table.
  virtual void CloseRecipes() = 0;
};
