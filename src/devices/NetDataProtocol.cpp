/*
 * Exchanges the values of numbered entries with a peer device through a link and keeps them in
 * step with the data objects of the centre. SendPass reads the objects and sends one message with
 * outputs and requests for inputs; ReceivePass reads them too, takes one message, hands it to
 * OnClientMessage or OnAnswerMessage and writes the inputs back. m_values and m_texts are the
 * shared working copy, m_sentValues and m_sentTexts hold what was last packed, and m_requestFlags
 * carries the marks set by RunCommand. Init must supply the link before either pass can work.
 */
#include "devices/NetDataProtocol.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "common/ByteStream.h"
#include "devices/LinkFaces.h"
#include "devices/DevFieldIo.h"
#include "devices/ProtocolStreamHead.h"
#include "os/Archive.h"
#include "devices/ValuePackIo.h"
#include "os/Encoding.h"
#include "rtdb/CenterData.h"
#include "script/TimeBuiltins.h"

namespace {

constexpr const char* kClientName = "NetDataCLT";
constexpr const char* kAnswerName = "NetDataAWS";
constexpr const char* kHandName = "NetDataHand";
constexpr const char* kStatisticsObject = "VEXO_DEBUG_NETDATA_STAT";
// Each stored entry holds at least a text length and four integers.
constexpr std::int32_t kEntryRecordBytes = 20;
// In the archive: a name length byte and four 32-bit values.
constexpr std::int32_t kArchiveEntryBytes = 17;
// A record read from a peer holds at least its index.
constexpr std::int32_t kRecordMinBytes = 4;


// The leading decimal integer of a trimmed text (sign allowed); 0 for none.
std::int32_t LeadingInteger(const CString& text) {
  // strtol stops at the first character that does not fit, so "12ab" gives 12 and "ab" gives 0.
  // Values outside 32 bits are held at the limits: 99999999999 becomes 2147483647.
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

CString Trimmed(const CString& text) {
  CString t = text;
  t.Trim();
  return t;
}

}  // namespace

std::int64_t DateToWholeSeconds(double days) {
  // trunc drops the fraction, so the small addend lifts a product that rounding left just under a
  // whole second: 59.999999 becomes 60, not 59.
  return static_cast<std::int64_t>(std::trunc(days * 24.0 * 60.0 * 60.0 + 5.787037037037037e-6));
}

// Entry 0 has to exist from the start, because SetStatusValue uses it without a check.
CDevNetDataProtocol::CDevNetDataProtocol() { SizeArrays(); }

CDevNetDataProtocol::~CDevNetDataProtocol() = default;

void CDevNetDataProtocol::SizeArrays() {
  // One element more than the count, so that an entry's number is its index and entry 0 has room
  // for the status. m_nCount must be set before the call.
  const size_t size = static_cast<size_t>(m_nCount) + 1;
  m_entries.resize(size);
  m_values.assign(size, 0.0f);
  m_texts.assign(size, CString());
  m_sentValues.assign(size, 0.0f);
  m_sentTexts.assign(size, CString());
  m_requestFlags.assign(size, kNoRequest);
}

bool CDevNetDataProtocol::Exchange(CDevFieldIo& io) {
  CString localName = m_strLocalName, description = m_strDescription, peerName = m_strPeerName;
  std::int32_t period = m_nPeriod, count = m_nCount, divider = m_nSendDivider;
  std::int32_t takes = m_nTakesTime, provides = m_nProvidesTime;
  // The time flags are stored twice; the second copy is the one kept.
  if (!ExchangeProtocolHead(io, localName, description, period) || !io.Int(count) || !io.Int(divider) ||
      !io.Text(peerName) || !io.Int(takes) || !io.Int(provides) || !io.Int(takes) || !io.Int(provides)) {
    return false;
  }
  // Entry 0 (the status entry) first, then entries 1 to n.
  const std::int32_t least = io.IsArchive() ? kArchiveEntryBytes : kEntryRecordBytes;
  // The count is checked against the bytes left before memory is taken for it. A stream with count
  // 3 must still hold 4 * 20 = 80 bytes, an archive 4 * 17 = 68.
  if (count < 0 || !io.Fits(static_cast<std::int64_t>(count) + 1, least)) {
    if (io.IsArchive()) ThrowArchiveEndOfFile();
    return false;
  }
  // Loading fills a fresh vector and storing passes a copy through the same loop, so a failure
  // midway leaves the device's entries as they were.
  std::vector<Entry> entries = io.IsLoading() ? std::vector<Entry>(static_cast<size_t>(count) + 1) : m_entries;
  for (Entry& e : entries) {
    if (!io.Text(e.name) || !io.Int(e.direction) || !io.Int(e.type) || !io.Int(e.peerIndex) || !io.Int(e.dataId)) {
      return false;
    }
  }
  if (!io.IsLoading()) return true;
  m_strLocalName = localName;
  m_strDescription = description;
  m_nPeriod = period;
  m_nCount = count;
  m_nSendDivider = divider;
  m_strPeerName = peerName;
  m_nTakesTime = takes;
  m_nProvidesTime = provides;
  // Comes after m_nCount is set, since it sizes by it, and before the entries are moved in;
  // afterwards the entries and the value arrays all have count + 1 elements.
  SizeArrays();
  m_entries = std::move(entries);
  return true;
}

bool CDevNetDataProtocol::LoadStream(CByteStream& stream) {
  CDevStreamIo io(stream);
  return Exchange(io);
}

void CDevNetDataProtocol::StoreStream(CByteStream& stream) const {
  CDevStreamIo io(stream);
  // Exchange is shared with loading and so is not const, but when storing it returns before it
  // assigns a member.
  const_cast<CDevNetDataProtocol*>(this)->Exchange(io);
}

void CDevNetDataProtocol::Serialize(CArchive& archive) {
  CDevArchiveIo io(archive);
  Exchange(io);
}

std::int32_t CDevNetDataProtocol::Init(ILinkDispatch* link) {
  if (link == nullptr) {
    SetStatusValue(0);
    return -1;
  }
  SetStatusValue(1);
  m_pLink = link;
  m_requestFlags.assign(m_requestFlags.size(), kNoRequest);
  // The first sending passes then carry all numeric and text outputs and ask for the inputs,
  // changed or not, so both sides start from the same values.
  m_nResend = kResendPasses;
  m_bOnlyRequested = 0;
  m_nDividerCounter = 0;
  m_nValuesSent = 0;
  m_nValuesReceived = 0;
  return 0;
}

void CDevNetDataProtocol::SetStatusValue(std::int32_t value) {
  // The status is kept in the working copy as well as in the data object, because
  // ApplyReceivedValues writes entry 0 from m_values.
  m_values[0] = static_cast<float>(value);
  CCenterData* centre = GetCenterData();
  const std::int32_t id = m_entries[0].dataId;
  if (centre != nullptr && id >= 0) centre->SetIntValue(id, value);
}

void CDevNetDataProtocol::ReadLocalValues() {
  CCenterData* centre = GetCenterData();
  if (centre == nullptr) return;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const Entry& e = m_entries[i];
    if (e.dataId < 0) continue;
    // The absolute value lets entries of negative type be read like the others; SendPass and
    // ApplyReceivedValues test the signed type and pass them over.
    switch (std::abs(e.type)) {
      case 1: {
        std::int32_t v = 0;
        // A failed read keeps the former value instead of putting 0 in its place.
        if (centre->GetIntValue(e.dataId, v) == 0) m_values[i] = static_cast<float>(v);
        break;
      }
      case 2: centre->GetFloatValue(e.dataId, m_values[i]); break;
      case 3: centre->GetStringValue(e.dataId, m_texts[i]); break;
      case 4: centre->GetEventValue(e.dataId, m_texts[i]); break;
      default: break;
    }
  }
}

void CDevNetDataProtocol::ApplyReceivedValues() {
  CCenterData* centre = GetCenterData();
  if (centre == nullptr) return;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const Entry& e = m_entries[i];
    // Writes all inputs, not just those the message named. The others get back the value
    // ReceivePass read shortly before, which is why ReadLocalValues has to run first. Entry 0 is
    // written whatever its direction.
    if (e.dataId < 0 || (i != 0 && e.direction != kInput)) continue;
    switch (e.type) {
      // Cut toward zero: 3.9 is stored as 3 and -3.9 as -3.
      case 1: centre->SetIntValue(e.dataId, static_cast<std::int32_t>(std::trunc(m_values[i]))); break;
      case 2: centre->SetFloatValue(e.dataId, m_values[i]); break;
      case 3: centre->SetStringValue(e.dataId, m_texts[i]); break;
      case 4:
        if (m_texts[i].GetLength() > kEventStampLength) centre->SetEventValue(e.dataId, m_texts[i], 0);
        break;
      default: break;
    }
  }
}

void CDevNetDataProtocol::UpdateStatistics() {
  CCenterData* centre = GetCenterData();
  if (centre == nullptr) return;
  std::int32_t type = 0;
  const std::int32_t id = centre->FindDataIdAndType(kStatisticsObject, type);
  // The statistics are optional: without a text object of this name in the centre, nothing is
  // written.
  if (id <= 0 || type != 3) return;
  CString text;
  text.Format(GbkFromUtf8("[调试]输出%d次,输入%d次").c_str(), m_nValuesSent, m_nValuesReceived);
  centre->SetStringValue(id, text);
}

bool CDevNetDataProtocol::IsNumericOfDirection(std::int32_t e, std::int32_t direction) const {
  const Entry& entry = m_entries[static_cast<size_t>(e)];
  return entry.direction == direction && (entry.type == 1 || entry.type == 2);
}

bool CDevNetDataProtocol::IsTextOfDirection(std::int32_t e, std::int32_t direction) const {
  const Entry& entry = m_entries[static_cast<size_t>(e)];
  return entry.direction == direction && entry.type == 3;
}

// Compares with the value last packed by AddValueRecord, so an output that changes and returns
// between two passes is not sent.
bool CDevNetDataProtocol::OutputChanged(std::int32_t e) const {
  const auto i = static_cast<size_t>(e);
  switch (m_entries[i].type) {
    case 1:
    case 2: return m_values[i] != m_sentValues[i];
    case 3: return m_texts[i] != m_sentTexts[i];
    default: return false;
  }
}

void CDevNetDataProtocol::AddValueRecord(CValuePackWriter& message, std::int32_t e) {
  const auto i = static_cast<size_t>(e);
  const Entry& entry = m_entries[i];
  // The sign of the type tells the peer what the record is: negative brings a value, positive asks
  // for one. A float output with peer index 7 goes out as 7, -2 and the value; a request for it
  // would be 7, 2.
  message.Int(entry.peerIndex).Int(-entry.type);
  if (entry.type == 1 || entry.type == 2) {
    message.Float(m_values[i]);
    m_sentValues[i] = m_values[i];
  } else if (entry.type == 3) {
    message.Text(m_texts[i]);
    m_sentTexts[i] = m_texts[i];
  }
  ++m_nValuesSent;
}

COleDateTime CDevNetDataProtocol::Now() const { return m_clock ? m_clock() : COleDateTime::GetCurrentTime(); }

bool CDevNetDataProtocol::WriteMessage(const CByteArray& bytes) {
  return m_pLink->Write(bytes.GetData(), bytes.GetSize(), kWriteBudgetMs, 0) == 0;
}

std::int32_t CDevNetDataProtocol::SendPass() {
  if (m_pLink == nullptr) return -1;
  if (m_nSendDivider >= 2) {
    ++m_nDividerCounter;
    if (m_nDividerCounter <= m_nSendDivider - 1) return 0;
  }
  ReadLocalValues();
  // The records are collected apart from the message because their count stands in front of them
  // and is known only after the loop.
  CValuePackWriter records;
  std::int32_t count = 0;
  for (std::int32_t e = 1; e <= m_nCount; ++e) {
    const Entry& entry = m_entries[static_cast<size_t>(e)];
    std::int32_t& flag = m_requestFlags[static_cast<size_t>(e)];
    // Entries of a negative type are read only, never exchanged.
    if (entry.type < 1 || entry.type > 4) continue;
    if (entry.direction == kInput) {
      // Inputs are asked for just while resending or when marked; otherwise the peer is expected
      // to send its changes unasked.
      if (m_nResend > 0 || flag != kNoRequest) {
        flag = kNoRequest;
        records.Int(entry.peerIndex).Int(entry.type);
        ++count;
      }
      continue;
    }
    if (entry.direction != kOutput) continue;
    bool send = false;
    // A regular pass sends what is changed, marked or due for resending. During ImmediatePass only
    // outputs marked for it go out, and other changes wait for the next regular pass.
    if (m_bOnlyRequested == 0) {
      send = m_nResend > 0 || flag == kNextPass || OutputChanged(e);
      if (flag == kNextPass) flag = kNoRequest;
    } else if (flag == kImmediatePass) {
      send = true;
      flag = kNoRequest;
    }
    if (send) {
      AddValueRecord(records, e);
      ++count;
    }
  }
  // With nothing to say no message is sent, and m_nResend is not used up either.
  if (count > 0) {
    CValuePackWriter message;
    message.Text(kClientName).Int(TimeWord()).Date(static_cast<double>(Now())).Int(count);
    CByteArray bytes = message.Bytes();
    const CByteArray body = records.Bytes();
    bytes.Append(body.GetData(), body.GetSize());
    if (m_nResend > 0) --m_nResend;
    // Flags and sent copies were already updated while packing, so a failed write would lose those
    // changes. Setting the resend count makes the following passes send everything again.
    if (!WriteMessage(bytes)) m_nResend = kResendPasses;
  }
  UpdateStatistics();
  return 0;
}

void CDevNetDataProtocol::CheckClock(double peerTime) {
  const COleDateTime peer(peerTime);
  if (peer.GetStatus() != COleDateTime::valid) return;
  // Positive when the peer's clock is ahead. Differences up to the tolerance, in either direction,
  // leave the clock alone.
  const std::int64_t span = DateToWholeSeconds(peerTime - static_cast<double>(Now()));
  if (span <= kClockToleranceSeconds && span >= -kClockToleranceSeconds) return;
  const bool set = m_pClockSetter != nullptr &&
                   m_pClockSetter->TrySetLocalTime(peer.GetYear(), peer.GetMonth(), peer.GetDay(), peer.GetHour(),
                                                   peer.GetMinute(), peer.GetSecond());
  if (!set) {
    std::fprintf(stderr, "vexo_runtime: device %s could not set the clock to the peer's time (%lld s off)\n",
                 m_strLocalName.c_str(), static_cast<long long>(span));
  }
}

// Answers -1 for a damaged message, 0 for one naming an entry of the wrong direction or type, and
// 1 when done. Values go into m_values at once, but ReceivePass applies them to the data objects
// only after 1.
std::int32_t CDevNetDataProtocol::OnClientMessage(CValuePackReader& message) {
  std::int32_t timeWord = 0, count = 0;
  double peerTime = 0.0;
  if (!message.Int(timeWord) || !message.Date(peerTime)) return -1;
  if (timeWord == 1 && m_nTakesTime != 0) CheckClock(peerTime);
  CValuePackWriter answer;
  answer.Text(kAnswerName).Int(timeWord).Date(static_cast<double>(Now()));
  if (!message.Int(count)) return -1;
  // A record takes at least the 4 bytes of its index, so with 40 bytes left a count above 10 is
  // refused.
  if (count < 0 || count > message.Remaining() / kRecordMinBytes) return -1;
  std::int32_t answered = 0;
  for (std::int32_t r = 0; r < count; ++r) {
    std::int32_t e = 0, t = 0;
    if (!message.Int(e)) return -1;
    if (!IsEntry(e)) continue;
    if (!message.Int(t)) return -1;
    const auto i = static_cast<size_t>(e);
    if (t == -1 || t == -2) {
      float value = 0.0f;
      if (!message.Float(value)) return -1;
      if (!IsNumericOfDirection(e, kInput)) return 0;
      m_values[i] = value;
      ++m_nValuesReceived;
    } else if (t == -3) {
      CString text;
      if (!message.Text(text)) return -1;
      if (!IsTextOfDirection(e, kInput)) return 0;
      m_texts[i] = text;
      ++m_nValuesReceived;
    } else if (t == 1 || t == 2) {
      answer.Int(m_entries[i].peerIndex).Int(t);
      if (!IsNumericOfDirection(e, kOutput)) return 0;
      // The value is the one ReceivePass has just read from the centre. m_sentValues is not
      // touched here, so a change still goes out with the next regular SendPass.
      answer.Float(m_values[i]);
      ++m_nValuesSent;
      ++answered;
    } else if (t == 3) {
      answer.Int(m_entries[i].peerIndex).Int(t);
      if (!IsTextOfDirection(e, kOutput)) return 0;
      answer.Text(m_texts[i]);
      ++m_nValuesSent;
      ++answered;
    } else {
      // The size of a record of unknown type cannot be told, so reading ends here and the records
      // before it still count.
      break;
    }
  }
  answer.Int(kEndMark);
  // An answer without values is not sent. After a failed write the regular passes deliver the
  // outputs instead.
  if (answered > 0 && !WriteMessage(answer.Bytes())) m_nResend = kResendPasses;
  UpdateStatistics();
  return 1;
}

std::int32_t CDevNetDataProtocol::OnAnswerMessage(CValuePackReader& message) {
  std::int32_t timeWord = 0;
  double peerTime = 0.0;
  if (!message.Int(timeWord) || !message.Date(peerTime)) return -1;
  if (timeWord == 2 && m_nTakesTime == 1) CheckClock(peerTime);
  // The values are kept aside until the end mark shows the answer is whole.
  std::vector<std::pair<std::int32_t, float>> numbers;
  std::vector<std::pair<std::int32_t, CString>> texts;
  // No count precedes the records: the end mark stands where the next index would be, so it is
  // tested before a type is read.
  for (;;) {
    std::int32_t e = 0, t = 0;
    if (!message.Int(e)) return -1;
    if (e == kEndMark) break;
    if (!message.Int(t)) return -1;
    if (t == 1 || t == 2) {
      float value = 0.0f;
      if (!message.Float(value)) return -1;
      // The value is read before the index is checked, so a record for an unknown entry is passed
      // over and the next one is still read from the right place.
      if (IsEntry(e)) numbers.emplace_back(e, value);
    } else if (t == 3) {
      CString text;
      if (!message.Text(text)) return -1;
      if (IsEntry(e)) texts.emplace_back(e, text);
    } else {
      break;
    }
  }
  // The direction is not tested here. ApplyReceivedValues writes just the inputs and entry 0 to
  // the centre, and the next ReadLocalValues refreshes the other linked entries.
  for (const auto& n : numbers) m_values[static_cast<size_t>(n.first)] = n.second;
  for (const auto& s : texts) m_texts[static_cast<size_t>(s.first)] = s.second;
  m_nValuesReceived += static_cast<std::int32_t>(numbers.size() + texts.size());
  return 1;
}

std::int32_t CDevNetDataProtocol::ReceivePass() {
  if (m_pLink == nullptr) return -1;
  // Needed before the message is handled: answers to requests take their values from here, and
  // ApplyReceivedValues writes unnamed inputs back from here.
  ReadLocalValues();
  CByteArray data;
  if (m_pLink->Read(data, kReadBudgetMs, 0) != 0) return -1;
  CValuePackReader message(data);
  CString name;
  if (!message.Text(name)) {
    ++m_nBadMessages;
    return -1;
  }
  // A message of another name leaves 1 in place and so counts as neither damaged nor dropped.
  std::int32_t r = 1;
  if (name == kClientName) {
    r = OnClientMessage(message);
  } else if (name == kAnswerName) {
    r = OnAnswerMessage(message);
  } else if (name == kHandName) {
    SetStatusValue(1);
  }
  if (r < 0) {
    ++m_nBadMessages;
    return -1;
  }
  // A message naming an entry of the wrong direction or type is dropped.
  if (r == 0) return 0;
  ApplyReceivedValues();
  UpdateStatistics();
  return 0;
}

bool CDevNetDataProtocol::ParseRange(const CString& argument, Range& range) const {
  // The comma is looked for first, so a minus sign before a number is not taken for the separator:
  // "-3,7" gives -3 and 7, then 1 to 7. "4" has no separator and "-5" no first number, so both are
  // refused.
  int separator = argument.Find(',');
  if (separator < 0) separator = argument.Find('-');
  if (separator < 0) return false;
  const CString first = Trimmed(argument.Left(separator));
  const CString second = Trimmed(argument.Mid(separator + 1));
  if (first.IsEmpty() || second.IsEmpty()) return false;
  std::int32_t a = LeadingInteger(first);
  std::int32_t b = LeadingInteger(second);
  if (a < 1) a = 1;
  if (b < 1) b = 1;
  // The result lies within 1 and m_nCount, which Mark relies on when it indexes the arrays. With
  // 10 entries "0-99" becomes 1 to 10; "8-3" is refused, and so is every range when there are no
  // entries.
  if (b > m_nCount) b = m_nCount;
  if (b < a) return false;
  range.first = a;
  range.last = b;
  return true;
}

void CDevNetDataProtocol::Mark(const Range& range, std::int32_t direction, std::int32_t flag) {
  for (std::int32_t e = range.first; e <= range.last; ++e) {
    // Entries of the other direction inside the range are passed over, so one range may span
    // inputs and outputs.
    if (m_entries[static_cast<size_t>(e)].direction == direction) m_requestFlags[static_cast<size_t>(e)] = flag;
  }
}

void CDevNetDataProtocol::ImmediatePass() {
  // Set just for this one call; left on, it would keep regular passes from sending changed
  // outputs.
  m_bOnlyRequested = 1;
  SendPass();
  m_bOnlyRequested = 0;
}

// The answer is 0 for bad commands as well as good ones, so a caller cannot tell from it whether
// something was marked.
std::int32_t CDevNetDataProtocol::RunCommand(const CString& text) {
  const int blank = text.Find(' ');
  if (blank < 0) return 0;
  const CString keyword = Trimmed(text.Left(blank));
  const CString argument = Trimmed(text.Mid(blank + 1));
  if (argument.IsEmpty()) return 0;
  if (keyword.CompareNoCase("SetHandTime") == 0) return 0;
  struct Command {
    const char* keyword;
    std::int32_t direction;
    std::int32_t flag;
  };
  // "send 2,5" marks the outputs among entries 2 to 5 for the next regular pass, while "SendNow
  // 2,5" marks them and runs SendPass at once. Keywords are compared without regard to case.
  static const Command kCommands[] = {{"send", kOutput, kNextPass},
                                      {"request", kInput, kNextPass},
                                      {"SendNow", kOutput, kImmediatePass},
                                      {"RequestNow", kInput, kImmediatePass}};
  for (const Command& c : kCommands) {
    if (keyword.CompareNoCase(c.keyword) != 0) continue;
    Range range;
    if (!ParseRange(argument, range)) return 0;
    Mark(range, c.direction, c.flag);
    if (c.flag == kImmediatePass) ImmediatePass();
    return 0;
  }
  return 0;
}
