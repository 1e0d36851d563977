// The run scheduler's ten trigger lists. The all-triggers list owns every
// trigger whose strategy was found; the other nine hold the same pointers,
// sorted by kind. Written only by the strategy load and the run stop, on the
// user-interface thread, while no scan runs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CStrategyBlocks;
class CTriggerAlarm;
class CTriggerEvent;
class CTriggerInterrupt;
class CTriggerKey;
class CTriggerLoop;
class CTriggerObj;
class IStgyDataAccess;
class IStgyRightsCheck;

class CTriggerLists {
public:
  CTriggerLists();
  ~CTriggerLists();
  CTriggerLists(const CTriggerLists&) = delete;
  CTriggerLists& operator=(const CTriggerLists&) = delete;

  // Deletes every trigger and empties the ten lists.
  void RemoveAll();
  // Ties every trigger to its block (the strategy field becomes the index of
  // the first block with the number, enabled or not) and deletes those whose
  // number no block has.
  void BindToBlocks(const CStrategyBlocks& blocks);
  // Sorts the triggers into the nine lists by the kind read from the entry.
  // A trigger whose kind asks for a class it is not of stays in the
  // all-triggers list only, as do interrupt triggers with a reserved number
  // and every other kind.
  void SortByKind();
  // Every event trigger resolves its data object; the data centre then marks
  // the collected objects so that their changes are announced.
  void MarkWatchedData(IStgyDataAccess& data);
  // The first trigger of the key list that accepts the key code, or none.
  CTriggerKey* FindKeyTrigger(std::int32_t keyCode, IStgyRightsCheck* rights) const;

  std::vector<std::unique_ptr<CTriggerObj>> all;
  std::vector<CTriggerAlarm*> alarm;
  std::vector<CTriggerEvent*> event;
  std::vector<CTriggerKey*> key;
  std::vector<CTriggerLoop*> cyclic;
  std::vector<CTriggerLoop*> timed;
  std::vector<CTriggerObj*> start;
  std::vector<CTriggerObj*> exit;
  std::vector<CTriggerObj*> user;
  std::vector<CTriggerInterrupt*> interrupt;

private:
  void ClearSorted();
};
