/*
 * Loads strategy blocks from a stream and evaluates them. Both go top down from block to row to
 * cell, and in evaluation one integer flag links the levels: the conditions write it, the row
 * decides by it whether to run the function, and the block stops when it is 0 after a row. A
 * result other than SCRIPT_OK passes straight up and ends the block. In loading, false passes up
 * in the same way.
 */
#include "script/StrategyBlock.h"

#include <new>

#include "common/ByteStream.h"
#include "common/ExceptionPolicy.h"
#include "os/Exceptions.h"
#include "script/StgyStream.h"
#include "script/StrategyConn.h"
#include "script/StrategyFunc.h"

// --- CStrategyCell -------------------------------------------------------------

CStrategyCell::CStrategyCell() = default;
// Defined here, where CStrategyConn is complete: the header only forward-declares it, and
// unique_ptr needs the full type to delete.
CStrategyCell::~CStrategyCell() = default;

bool CStrategyCell::LoadFromStream(CByteStream& stream) {
  m_conditions.clear();
  const std::int32_t count = stgy::ReadInt(stream);
  // The AtEnd test ends the loop when the count is larger than the data; a negative count reads
  // nothing.
  for (std::int32_t i = 0; i < count && !stgy::AtEnd(stream); ++i) {
    std::unique_ptr<CStrategyConn> condition = CreateStrategyConn(stgy::ReadInt(stream));
    if (!condition) return false;
    condition->LoadFromStream(stream);
    m_conditions.push_back(std::move(condition));
  }
  return true;
}

ScriptResult CStrategyCell::Evaluate(CStrategyRun& run, std::int32_t& result) {
  for (const std::unique_ptr<CStrategyConn>& condition : m_conditions) {
    // Add stores a null condition unchecked, so it is skipped here and leaves the result as it
    // was.
    if (!condition) continue;
    const ScriptResult r = condition->Evaluate(run, result);
    if (r != SCRIPT_OK) return r;
    if (result == 0) return SCRIPT_OK;
  }
  return SCRIPT_OK;
}

void CStrategyCell::Add(std::unique_ptr<CStrategyConn> condition) { m_conditions.push_back(std::move(condition)); }

CStrategyConn* CStrategyCell::GetAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return m_conditions[static_cast<size_t>(index)].get();
}

// --- CStrategyRow --------------------------------------------------------------

CStrategyRow::CStrategyRow() = default;
CStrategyRow::~CStrategyRow() = default;

bool CStrategyRow::LoadFromStream(CByteStream& stream) {
  m_cell.reset();
  m_function.reset();
  if (stgy::ReadInt(stream) != 0) {
    m_cell = std::make_unique<CStrategyCell>();
    if (!m_cell->LoadFromStream(stream)) return false;
  }
  if (stgy::ReadInt(stream) != 0) {
    m_function = CreateStrategyFunc(stgy::ReadInt(stream));
    if (!m_function) return false;
    m_function->LoadFromStream(stream);
  }
  return true;
}

ScriptResult CStrategyRow::Evaluate(CStrategyRun& run, std::int32_t& continueFlag) {
  try {
    // A row without a cell behaves as one with an empty cell.
    if (m_cell) {
      const ScriptResult r = m_cell->Evaluate(run, continueFlag);
      if (r != SCRIPT_OK) return r;
    }
    if (continueFlag == 0) {
      // The block stops at a flag of 0, so without this reset a row whose conditions fail would
      // end the block. As the caller starts with 0, a first row without conditions lands here too:
      // its function is skipped, and a second such row sees 1 and runs its function.
      continueFlag = 1;
      return SCRIPT_OK;
    }
    if (m_function) return m_function->Execute(run, continueFlag);
    return SCRIPT_OK;
  } catch (const CException& e) {
    // The flag keeps the value it had when the row broke off, so the block goes on to the next row
    // only if that is not 0.
    LogException(e);
  } catch (const std::bad_alloc&) {
    LogException(CMemoryException());
  }
  return SCRIPT_OK;
}

void CStrategyRow::SetCell(std::unique_ptr<CStrategyCell> cell) { m_cell = std::move(cell); }

void CStrategyRow::SetFunction(std::unique_ptr<CStrategyFunc> function) { m_function = std::move(function); }

// --- CStrategyBlock ------------------------------------------------------------

CStrategyBlock::CStrategyBlock() = default;
CStrategyBlock::~CStrategyBlock() = default;

bool CStrategyBlock::LoadFromStream(CByteStream& stream) {
  m_rows.clear();
  const std::int32_t count = stgy::ReadInt(stream);
  for (std::int32_t i = 0; i < count && !stgy::AtEnd(stream); ++i) {
    auto row = std::make_unique<CStrategyRow>();
    const bool complete = row->LoadFromStream(stream);
    // Stored before the result is checked, or a row cut short by an unknown code would be lost
    // with its conditions. Name, number and enabled value then keep their earlier values.
    m_rows.push_back(std::move(row));
    if (!complete) return false;
  }
  stgy::ReadText(stream, m_name);
  m_number = stgy::ReadInt(stream);
  m_loadEnabled = stgy::ReadInt(stream);
  return true;
}

ScriptResult CStrategyBlock::Evaluate(CStrategyRun& run, std::int32_t& continueFlag) {
  // Tested once per evaluation, so switching the block off during a walk does not stop the
  // remaining rows. The load-time enabled value plays no part here.
  if (!IsEnabled()) return SCRIPT_OK;
  for (const std::unique_ptr<CStrategyRow>& row : m_rows) {
    const ScriptResult r = row->Evaluate(run, continueFlag);
    if (r != SCRIPT_OK) return r;
    if (continueFlag == 0) return SCRIPT_OK;
  }
  return SCRIPT_OK;
}

void CStrategyBlock::AttachThread(CThreadStrategy* thread) {
  for (const std::unique_ptr<CStrategyRow>& row : m_rows) {
    if (CStrategyFunc* function = row->GetFunction()) function->SetThread(thread);
  }
}

// The row must not be null: Evaluate, AttachThread and HoldsFunction use each row without a test.
void CStrategyBlock::AddRow(std::unique_ptr<CStrategyRow> row) { m_rows.push_back(std::move(row)); }

CStrategyRow* CStrategyBlock::GetRow(int index) const {
  if (index < 0 || index >= GetRowCount()) return nullptr;
  return m_rows[static_cast<size_t>(index)].get();
}

bool CStrategyBlock::HoldsFunction(const CStrategyFunc* function) const {
  // GetFunction answers null for a row without a function, so a null argument would match such a
  // row.
  if (!function) return false;
  for (const std::unique_ptr<CStrategyRow>& row : m_rows) {
    if (row->GetFunction() == function) return true;
  }
  return false;
}
