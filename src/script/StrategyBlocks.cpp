/*
 * Owns strategy blocks in the order they were added and finds them by index or by number. Searches
 * are linear and the first match wins: with two blocks numbered 5, the first with load-time value
 * 0 and the second with 1, FindIndex(5) gives 0 and FindEnabledIndex(5) gives 1. An index stays
 * valid while blocks are added, since Add only appends.
 */
#include "script/StrategyBlocks.h"

#include "script/StrategyBlock.h"
#include "script/StrategyContext.h"


CStrategyBlocks& CStrategyContext::Blocks() const { return blocks ? *blocks : g_StrategyBlocks; }

CStrategyBlocks::CStrategyBlocks() = default;
CStrategyBlocks::~CStrategyBlocks() = default;

CStrategyBlock* CStrategyBlocks::GetAt(int index) const {
  if (index < 0 || index >= GetSize()) return nullptr;
  return m_blocks[static_cast<size_t>(index)].get();
}

int CStrategyBlocks::Add(std::unique_ptr<CStrategyBlock> block) {
  m_blocks.push_back(std::move(block));
  return GetSize() - 1;
}

// Destroys the blocks, so pointers obtained from GetAt must not be used afterwards.
void CStrategyBlocks::RemoveAll() { m_blocks.clear(); }

int CStrategyBlocks::FindIndex(std::int32_t number) const {
  for (int i = 0; i < GetSize(); ++i) {
    if (m_blocks[static_cast<size_t>(i)]->GetNumber() == number) return i;
  }
  return -1;
}

int CStrategyBlocks::FindEnabledIndex(std::int32_t number) const {
  for (int i = 0; i < GetSize(); ++i) {
    const CStrategyBlock& block = *m_blocks[static_cast<size_t>(i)];
    if (block.GetNumber() == number && block.GetLoadEnabled() > 0) return i;
  }
  return -1;
}

bool CStrategyBlocks::RunsStartAndExitStrategies() const {
  // The size test guards index 2. A value of -1 counts here, while FindEnabledIndex needs more
  // than 0.
  return GetSize() > 2 && m_blocks[2]->GetLoadEnabled() != 0;
}

bool CStrategyBlocks::HoldsFunction(const CStrategyFunc* function) const {
  for (const std::unique_ptr<CStrategyBlock>& block : m_blocks) {
    if (block->HoldsFunction(function)) return true;
  }
  return false;
}
