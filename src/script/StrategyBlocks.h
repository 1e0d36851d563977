// CStrategyBlocks: the strategy blocks of a run, addressed by index at run
// time and by number in the project. g_StrategyBlocks holds the run's blocks:
// filled by the strategy load at run start and emptied at run stop, both on
// the user-interface thread while no strategy thread runs; read by every
// strategy thread in between.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CStrategyBlock;
class CStrategyFunc;

class CStrategyBlocks {
public:
  CStrategyBlocks();
  ~CStrategyBlocks();
  CStrategyBlocks(const CStrategyBlocks&) = delete;
  CStrategyBlocks& operator=(const CStrategyBlocks&) = delete;

  int GetSize() const { return static_cast<int>(m_blocks.size()); }
  bool IsEmpty() const { return m_blocks.empty(); }
  // The block at the index; none out of range.
  CStrategyBlock* GetAt(int index) const;
  // The index of the new block.
  int Add(std::unique_ptr<CStrategyBlock> block);
  void RemoveAll();

  // The first block with the number, enabled or not; -1 when none.
  int FindIndex(std::int32_t number) const;
  // The first block with the number whose load-time enabled value is greater
  // than 0; -1 when none.
  int FindEnabledIndex(std::int32_t number) const;
  // Whether start and exit strategies run at all. Kept as the system has it:
  // only when there are more than two blocks and the third block (index 2,
  // whichever block the trigger names) has a load-time enabled value other
  // than 0.
  bool RunsStartAndExitStrategies() const;
  // True when a row of one of the blocks holds the function.
  bool HoldsFunction(const CStrategyFunc* function) const;

private:
  std::vector<std::unique_ptr<CStrategyBlock>> m_blocks;
};

extern CStrategyBlocks g_StrategyBlocks;
