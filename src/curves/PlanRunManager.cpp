// The run log "PlanPicRunInfo.log" in the set-point folder (little-endian):
//   entry count int32; each entry: Output int32, Running int32, Name text,
//   DataId int32, StartTime u32 (seconds since 1970), StartMs u32,
//   Period int32, a byte 1 when a profile follows, then the profile in its
//   archive form.
#include "curves/PlanRunManager.h"

#include <utility>
#include <vector>

#include "common/PathUtil.h"
#include "curves/CurveFiles.h"
#include "curves/RecipeData.h"
#include "os/Archive.h"
#include "os/Clock.h"
#include "os/Exceptions.h"
#include "os/Path.h"
#include "rtdb/RunClock.h"
#include "storage/StoredTime.h"

namespace {

constexpr std::int32_t kDefaultPeriodMs = 100;
constexpr DWORD kTickPeriodMs = 100;
constexpr std::int32_t kTypeInt = 1;
constexpr std::int32_t kTypeFloat = 2;
// Output, Running, an empty name, DataId, StartTime, StartMs, Period, flag.
constexpr size_t kMinEntryBytes = 4 + 4 + 1 + 4 + 4 + 4 + 4 + 1;

// Only negative periods are replaced: -1 becomes 100, while 0 is kept and makes the entry due at
// every tick.
std::int32_t PeriodOrDefault(std::int32_t ms) { return ms < 0 ? kDefaultPeriodMs : ms; }

// The field order must match ReadEntry. Elapsed, LastTick, StartSteadyMs and Owner are not stored;
// tick and steady counts from an earlier session would mean nothing after a restart.
void WriteEntry(CArchive& ar, const CPlanRunEntry& e) {
  ar.WriteInt32(e.Output);
  ar.WriteInt32(e.Running);
  ar.WriteString(e.Name);
  ar.WriteInt32(e.DataId);
  ar.WriteUInt32(static_cast<std::uint32_t>(e.StartTime.GetTime()));
  ar.WriteUInt32(static_cast<std::uint32_t>(e.StartMs));
  ar.WriteInt32(e.Period);
  ar.WriteByte(e.Recipe ? 1 : 0);
  if (e.Recipe) e.Recipe->Store(ar);
}

// The entry comes back without its owner, which Register sets when called with the same name. The
// caller still has to set StartSteadyMs through AnchorAtStartTime.
std::unique_ptr<CPlanRunEntry> ReadEntry(CArchive& ar) {
  auto e = std::make_unique<CPlanRunEntry>();
  e->Output = ar.ReadInt32();
  e->Running = ar.ReadInt32();
  e->Name = ar.ReadString();
  e->DataId = ar.ReadInt32();
  e->StartTime = CTime(static_cast<std::int64_t>(ar.ReadUInt32()));
  e->StartMs = static_cast<std::int32_t>(ar.ReadUInt32());
  e->Period = ar.ReadInt32();
  if (ar.ReadByte() == 1) {
    auto recipe = std::make_unique<CPlanRecipe>();
    recipe->Serialize(ar);
    e->Recipe = std::move(recipe);
  }
  e->LastTick = GetTickCount();
  return e;
}

}  // namespace

void CPlanRunEntry::SetRecipe(const CPlanRecipe& recipe) {
  if (Recipe) *Recipe = recipe;
  else Recipe = std::make_unique<CPlanRecipe>(recipe);
}

CPlanRunManager::CPlanRunManager(IRecipeData& data, RunClock clock) : m_data(data), m_clock(std::move(clock)) {
  // Guarantees a callable clock, so the calls to m_clock need no check.
  if (!m_clock) m_clock = [](std::int32_t& s, std::uint32_t& ms) { GetRunClock(s, ms); };
}

CPlanRunManager::~CPlanRunManager() { Stop(); }

CString CPlanRunManager::RunLogPath() { return GetPlanPicFolder() + "\\PlanPicRunInfo.log"; }

std::int32_t CPlanRunManager::Start(CRunScheduler& scheduler) {
  // The log is loaded before the periodic call begins, so the first tick already finds the saved
  // runs. A log that cannot be read does not stop the start.
  ReadRunLog();
  scheduler.StartPeriodicCall(&CRunScheduler::TickPlanRunManager, kTickPeriodMs, 0);
  return 1;
}

// Clears the entries without writing the log, so runs still active stay in the file and resume at
// the next Start.
void CPlanRunManager::Stop() {
  CSingleLock guard(&m_lock, TRUE);
  m_entries.clear();
}

// Find and FreeKey take no lock themselves; the caller must hold m_lock for as long as it uses the
// returned entry.
CPlanRunEntry* CPlanRunManager::Find(std::int32_t key) {
  auto it = m_entries.find(key);
  return it == m_entries.end() ? nullptr : it->second.get();
}

// Gives the lowest unused key, relying on m_entries being walked in ascending order: keys 0, 1 and
// 3 give 2, and an empty map gives 0.
std::int32_t CPlanRunManager::FreeKey() const {
  std::int32_t key = 0;
  for (const auto& kv : m_entries) {
    if (kv.first != key) break;
    ++key;
  }
  return key;
}

int CPlanRunManager::GetEntryCount() {
  CSingleLock guard(&m_lock, TRUE);
  return static_cast<int>(m_entries.size());
}

std::int32_t CPlanRunManager::Register(const CString& name, std::int32_t periodMs, IPlanRunOwner* owner) {
  CSingleLock guard(&m_lock, TRUE);
  for (auto& kv : m_entries) {
    // A known name, compared without case, keeps its key and its run state and only takes the new
    // period and owner. This is how a run restored from the log gets its owner.
    if (kv.second->Name.CompareNoCase(name) == 0) {
      kv.second->Period = PeriodOrDefault(periodMs);
      kv.second->Owner = owner;
      return kv.first;
    }
  }
  const std::int32_t key = FreeKey();
  auto entry = std::make_unique<CPlanRunEntry>();
  entry->Name = name;
  entry->Period = PeriodOrDefault(periodMs);
  entry->Owner = owner;
  entry->LastTick = GetTickCount();
  entry->StartTime = CTime(GetClockSeconds());
  m_entries.emplace(key, std::move(entry));
  WriteRunLogLocked();
  return key;
}

// An owner must be detached before it is destroyed, because TickEntry calls it at the end of a
// run. The run itself goes on without it.
int CPlanRunManager::DetachOwner(std::int32_t key) {
  CSingleLock guard(&m_lock, TRUE);
  CPlanRunEntry* e = Find(key);
  if (e == nullptr) return 0;
  e->Owner = nullptr;
  return 1;
}

int CPlanRunManager::StartRun(std::int32_t key, const CPlanRecipe* recipe, const CString& dataName) {
  CSingleLock guard(&m_lock, TRUE);
  CPlanRunEntry* e = Find(key);
  if (e == nullptr) return 0;
  // A null recipe keeps the profile the entry already has. If it has none, Tick passes the entry
  // over.
  if (recipe != nullptr) e->SetRecipe(*recipe);
  const std::int32_t type = m_data.GetDataType(dataName);
  if (type != 0) {
    e->DataId = m_data.GetDataID(dataName, type);
    e->Output = 1;
  } else {
    // Without a known data item the profile still runs, but nothing is written out.
    e->DataId = -1;
    e->Output = 0;
  }
  e->Running = 1;
  e->Elapsed = 0;
  e->LastTick = GetTickCount();
  std::int32_t seconds = 0;
  std::uint32_t ms = 0;
  m_clock(seconds, ms);
  // The calendar start goes to the log and to GetRunInfo, while StartSteadyMs is what the elapsed
  // time is measured from.
  e->StartTime = CTime(StoredSeconds(seconds));
  e->StartMs = static_cast<std::int32_t>(ms);
  e->StartSteadyMs = GetSteadyMilliseconds();
  WriteRunLogLocked();
  return 1;
}

int CPlanRunManager::StopRun(std::int32_t key) {
  CSingleLock guard(&m_lock, TRUE);
  CPlanRunEntry* e = Find(key);
  if (e == nullptr) return 0;
  e->Running = 0;
  e->Output = 0;
  WriteRunLogLocked();
  return 1;
}

int CPlanRunManager::SetPeriod(std::int32_t key, std::int32_t periodMs) {
  CSingleLock guard(&m_lock, TRUE);
  CPlanRunEntry* e = Find(key);
  if (e == nullptr) return 0;
  e->Period = PeriodOrDefault(periodMs);
  WriteRunLogLocked();
  return 1;
}

int CPlanRunManager::SetOutput(std::int32_t key, int on) {
  CSingleLock guard(&m_lock, TRUE);
  CPlanRunEntry* e = Find(key);
  if (e == nullptr) return 0;
  if (on == 0 || e->Running == 0) {
    e->Output = 0;
  } else {
    std::int32_t type = 0;
    // Output can be switched on only during a run and only while the data item still exists with a
    // type.
    e->Output = m_data.GetTypeOfId(e->DataId, type) && type != 0 ? 1 : 0;
  }
  WriteRunLogLocked();
  return 1;
}

int CPlanRunManager::GetRunInfo(std::int32_t key, std::int32_t& running, std::int32_t& output, CTime& start,
                                std::int32_t& startMs, std::int32_t& elapsed) {
  CSingleLock guard(&m_lock, TRUE);
  CPlanRunEntry* e = Find(key);
  // For an unknown key startMs keeps the caller's value; the other results are zeroed.
  if (e == nullptr) {
    running = 0;
    output = 0;
    elapsed = 0;
    start = CTime(0);
    return 0;
  }
  running = e->Running;
  output = e->Output;
  start = e->StartTime;
  startMs = e->StartMs;
  elapsed = e->Elapsed;
  return 1;
}

int CPlanRunManager::SetRecipe(std::int32_t key, const CPlanRecipe* recipe) {
  CSingleLock guard(&m_lock, TRUE);
  CPlanRunEntry* e = Find(key);
  if (e == nullptr) return 0;
  // The start time is not touched, so a running entry carries on at its present elapsed time in
  // the new profile.
  if (recipe != nullptr) e->SetRecipe(*recipe);
  WriteRunLogLocked();
  return 1;
}

void CPlanRunManager::Tick() {
  CSingleLock guard(&m_lock, TRUE);
  for (auto& kv : m_entries) {
    CPlanRunEntry& e = *kv.second;
    if (e.Running == 0 || !e.Recipe) continue;
    TickEntry(e);
  }
}

// Rebuilds the steady start of a loaded entry from its calendar start, so time spent while the
// program was down counts as run time. A start at 1000 s 250 ms read at 1003 s 100 ms gives 3000 -
// 150 = 2850 ms, and the steady start lies that far back.
void CPlanRunManager::AnchorAtStartTime(CPlanRunEntry& e) {
  std::int32_t seconds = 0;
  std::uint32_t ms = 0;
  m_clock(seconds, ms);
  const std::int64_t sinceStartMs = (StoredSeconds(seconds) - e.StartTime.GetTime()) * 1000 +
                                    (static_cast<std::int64_t>(ms) - e.StartMs);
  e.StartSteadyMs = GetSteadyMilliseconds() - sinceStartMs;
}

void CPlanRunManager::TickEntry(CPlanRunEntry& e) {
  const std::uint32_t tick = GetTickCount();
  // The unsigned difference survives the wrap of the tick count: from 0xFFFFFFF0 to 0x54 it is 100
  // ms.
  if (static_cast<std::int32_t>(tick - e.LastTick) < e.Period) return;
  e.LastTick = tick;
  // The elapsed run time on the steady count: a calendar clock set back
  // neither ends the run nor winds the profile back, one set forth does not
  // skip ahead.
  const float elapsed = static_cast<float>(static_cast<double>(GetSteadyMilliseconds() - e.StartSteadyMs) / 1000.0);
  float value = 0;
  // 1 delivers a value and -1 ends the run; any other result leaves the entry as it is until its
  // next turn.
  const int result = e.Recipe->ValueAt(elapsed, value);
  if (result == 1) {
    e.Elapsed = static_cast<std::int32_t>(elapsed);
    if (e.Output == 1) WriteOutput(e, value);
  } else if (result == -1) {
    e.Running = 0;
    e.Output = 0;
    float t = 0, v = 0;
    const int last = e.Recipe->GetValidCount() - 1;
    // A finished run reports the time of its last valid point, not the slightly later tick that
    // noticed the end.
    e.Elapsed = e.Recipe->GetValidPoint(last, t, v) ? static_cast<std::int32_t>(t) : 0;
    // Logged at once, so a finished run is not taken up again after a restart.
    WriteRunLogLocked();
    if (e.Owner != nullptr) e.Owner->RequestRedraw();
  }
}

// Looks up name and type at every write, since the data item may have changed during the run.
// Integers lose their fraction, 7.9 becoming 7, and items of other types are not written.
void CPlanRunManager::WriteOutput(CPlanRunEntry& e, float value) {
  CString name;
  if (!m_data.GetNameOfId(e.DataId, name)) return;
  const std::int32_t type = m_data.GetDataType(name);
  if (type == kTypeFloat) m_data.SetFloatValue(e.DataId, value);
  else if (type == kTypeInt) m_data.SetIntValue(e.DataId, static_cast<std::int32_t>(value));
}

int CPlanRunManager::ReadRunLog() {
  CSingleLock guard(&m_lock, TRUE);
  m_entries.clear();
  std::vector<std::uint8_t> bytes;
  if (ReadWholeFile(RunLogPath(), bytes) != FileReadResult::kRead || bytes.empty()) return 0;
  try {
    CArchive ar(bytes.data(), bytes.size());
    const std::int32_t count = ar.ReadInt32();
    // An entry takes at least 26 bytes, so a count of 100 needs 2600 bytes left. A damaged count
    // is refused here before any entry is read.
    if (count < 0 || static_cast<std::uint64_t>(count) * kMinEntryBytes > ar.GetBytesLeft()) return 0;
    for (std::int32_t i = 0; i < count; ++i) {
      std::unique_ptr<CPlanRunEntry> entry = ReadEntry(ar);
      AnchorAtStartTime(*entry);
      // Keys are not in the log; entries are numbered afresh in file order, so saved keys 0, 2 and
      // 3 come back as 0, 1 and 2.
      const std::int32_t key = FreeKey();
      m_entries.emplace(key, std::move(entry));
    }
  } catch (const CException&) {
    // Entries read before the damaged spot stay in the map.
    return 0;
  }
  return 1;
}

int CPlanRunManager::WriteRunLog() {
  CSingleLock guard(&m_lock, TRUE);
  return WriteRunLogLocked();
}

// The caller must hold m_lock. The whole log is written anew each time, after making sure its
// folders exist.
int CPlanRunManager::WriteRunLogLocked() {
  MakeFullPath(GetProgramDirectory() + "\\DATA");
  MakeFullPath(GetPlanPicFolder());
  CArchive ar;
  ar.WriteInt32(static_cast<std::int32_t>(m_entries.size()));
  for (auto& kv : m_entries) WriteEntry(ar, *kv.second);
  return ReplaceFileWithBytes(RunLogPath(), ar.GetBytes()) ? 1 : 0;
}
