/*
 * Moves stored records of one data group from a providing runtime to a requesting one, over a
 * serial line or a socket. Collect drives a pass: it refreshes the port context, loads the channel
 * values, lets Exchange run Request or Provide according to the role, then takes the channel
 * values back and writes out the changed ones. Both roles share m_receive, which ReadPort fills
 * and ExtractPacket empties, and the exchange slot, whose fields are set before a storage message
 * and read after it returns. AttachThread obtains the slot, InitRun must have sized the arrays
 * before an exchange, and StopRun gives the slot back.
 */
#include "devices/NetDBAsync.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/ByteStream.h"
#include "devices/DevFieldIo.h"
#include "os/Archive.h"
#include "common/MainWindowMessages.h"
#include "common/TimeFormat.h"
#include "devices/DevPortParent.h"
#include "os/Clock.h"
#include "os/Encoding.h"
#include "os/Messages.h"
#include "rtdb/CenterData.h"
#include "storage/RunDatabase.h"

namespace {

constexpr char kStart[] = "@@@";
constexpr char kEnd[] = "&&&";
constexpr std::int32_t kMarker = 3;
// Together with the end marker this makes 10 bytes for a packet with an empty body, the least
// length ExtractPacket accepts.
constexpr std::int32_t kHeader = kMarker + 4;
constexpr std::int32_t kTimeField = 10;
constexpr std::int32_t kSerialWriteBaseMs = 1000;
constexpr std::int32_t kSerialWritePerByteMs = 10;

// The bounds are tested before memcmp, so a position near the end of the buffer answers false
// instead of reading past it.
bool MarkerAt(const CByteArray& bytes, std::int32_t at, const char* marker) {
  return at >= 0 && at + kMarker <= bytes.GetSize() && std::memcmp(bytes.GetData() + at, marker, kMarker) == 0;
}

std::int32_t FindStart(const CByteArray& bytes, std::int32_t from) {
  for (std::int32_t i = from; i + kMarker <= bytes.GetSize(); ++i) {
    if (MarkerAt(bytes, i, kStart)) return i;
  }
  return -1;
}

// The count is cut to the buffer's size, so asking for more than is there just empties the buffer.
void RemoveFront(CByteArray& bytes, std::int32_t count) {
  auto& v = bytes.vec();
  v.erase(v.begin(), v.begin() + std::min<std::int32_t>(count, bytes.GetSize()));
}

// A reading stream over a copy of the bytes.
std::unique_ptr<CByteStream> ReadingStream(const CByteArray& bytes) {
  auto stream = std::make_unique<CByteStream>(1);
  if (!bytes.IsEmpty()) stream->Write(bytes.GetData(), bytes.GetSize());
  stream->Finish();
  stream->SetMode(0);
  return stream;
}

// A failed read and a different word are both false, so for the callers either one makes the
// packet body damaged.
bool ExpectText(CByteStream& stream, const char* text) {
  CString read;
  return stream.ReadStringChecked(read) && read == text;
}

// SendMessage returns only after the window has handled the message, which is why callers can read
// results from the exchange slot straight away. Without a main window nothing is sent and the
// answer is 0.
LRESULT SendToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND target = GetMainWindowTarget();
  return target != nullptr ? SendMessage(target, message, wParam, lParam) : 0;
}

}  // namespace

// --- The port of one exchange ------------------------------------------------------------

CNetDBPortAccess::CNetDBPortAccess(const VexoDriverContext& context) {
  // portHandle holds a file descriptor for a serial port and a pointer to a call table otherwise.
  // m_nSerial stays -1 for a socket, and Read and Write choose their path by that.
  if (context.portKind == VEXO_PORT_SERIAL) {
    m_nSerial = static_cast<int>(context.portHandle);
  } else {
    m_pSocket = reinterpret_cast<const VexoSocketCalls*>(context.portHandle);
  }
}

bool CNetDBPortAccess::Read(CByteArray& into) {
  BYTE chunk[kSerialReadMax];
  if (m_nSerial >= 0) {
    // A zero timeout makes poll a mere question, so a quiet line does not hold up the pass.
    // Nothing waiting still counts as success, with no bytes appended.
    pollfd p{m_nSerial, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) return true;
    const ssize_t n = ::read(m_nSerial, chunk, sizeof chunk);
    if (n > 0) into.Append(chunk, static_cast<int>(n));
    return true;
  }
  if (m_pSocket == nullptr || m_pSocket->receive == nullptr) return false;
  // Takes chunks until receive has no more or reports an error. The limit is tested between
  // chunks, so a peer that keeps sending cannot hold the pass here; the last chunk may go slightly
  // past 1 MiB.
  for (std::int32_t total = 0; total < kSocketReadMax;) {
    const std::int32_t n = m_pSocket->receive(m_pSocket->socket, chunk, static_cast<std::int32_t>(sizeof chunk), 0);
    if (n <= 0) break;
    into.Append(chunk, n);
    total += n;
  }
  return true;
}

bool CNetDBPortAccess::Write(const CByteArray& bytes) {
  if (m_nSerial >= 0) {
    // The time allowed grows with the packet: 200 bytes get 1000 + 10 * 200 = 3000 ms.
    const DWORD deadline = ::GetTickCount() + kSerialWriteBaseMs + kSerialWritePerByteMs * bytes.GetSize();
    std::int32_t done = 0;
    while (done < bytes.GetSize()) {
      const ssize_t n = ::write(m_nSerial, bytes.GetData() + done, static_cast<size_t>(bytes.GetSize() - done));
      if (n > 0) {
        done += static_cast<std::int32_t>(n);
        continue;
      }
      // A full output buffer and an interrupting signal are passing states and are retried;
      // another error ends the send at once.
      if (n < 0 && errno != EAGAIN && errno != EINTR) break;
      // The difference is read as a signed number, so the test still works when the 32-bit tick
      // count wraps between the start and the deadline.
      if (static_cast<std::int32_t>(deadline - ::GetTickCount()) <= 0) break;
      pollfd p{m_nSerial, POLLOUT, 0};
      ::poll(&p, 1, 10);
    }
    // A line error or the deadline is a failed send, not a sent packet.
    return done == bytes.GetSize();
  }
  if (m_pSocket == nullptr || m_pSocket->send == nullptr) return false;
  if (bytes.IsEmpty()) return true;
  // The socket gets a single call, and fewer bytes taken than offered count as a failed send.
  return m_pSocket->send(m_pSocket->socket, bytes.GetData(), bytes.GetSize()) == bytes.GetSize();
}

// --- Packets ---------------------------------------------------------------------------------

bool CDevNetDBAsync::ExtractPacket(CByteArray& buffer, CByteArray& body, std::int32_t& dropped) {
  // Each start marker in order: the first that begins a whole, well-formed
  // packet is taken with everything before it. A marker whose packet is not
  // whole yet keeps the buffer from there on unless a later marker begins a
  // whole packet (a stray marker must not hold the stream up).
  std::int32_t pending = -1;
  // The search resumes one byte after a rejected marker, not after its claimed length, which
  // cannot be believed. In "@@@@" followed by a length word, the marker at 0 reads a wrong length
  // and the one at 1 is the real start.
  for (std::int32_t at = FindStart(buffer, 0); at >= 0; at = FindStart(buffer, at + 1)) {
    // Fewer than 7 bytes are left from here, so a later marker cannot have a full header either
    // and the search can end.
    if (at + kHeader > buffer.GetSize()) {
      if (pending < 0) pending = at;
      break;
    }
    std::int32_t length = 0;
    std::memcpy(&length, buffer.GetData() + at + kMarker, 4);
    // The length comes from the peer and is checked before it serves as an offset. Below 10 there
    // is no room for the markers and the length word, and above the cap the buffer could not hold
    // the packet. The upper limit also keeps at + length from overflowing.
    if (length < kMinPacket || length > kReceiveCap) {
      // Behind a pending marker a bad one is not counted: it may lie in the body of the packet
      // still arriving, and each later call would count it again.
      if (pending < 0) ++dropped;
      continue;
    }
    if (at + length > buffer.GetSize()) {
      if (pending < 0) pending = at;
      continue;
    }
    if (!MarkerAt(buffer, at + length - kMarker, kEnd)) {
      if (pending < 0) ++dropped;
      continue;
    }
    body.RemoveAll();
    // The body is copied before RemoveFront shifts the buffer. In a 15-byte packet it is the 15 -
    // 7 - 3 = 5 bytes at offset 7.
    body.Append(buffer.GetData() + at + kHeader, length - kHeader - kMarker);
    RemoveFront(buffer, at + length);
    return true;
  }
  // pending is the earliest packet that may still be completed, so just the bytes before it can
  // go.
  if (pending >= 0) {
    RemoveFront(buffer, pending);
  } else {
    // Only a marker's beginning at the very end may still become one.
    const std::int32_t keep = std::min<std::int32_t>(buffer.GetSize(), kMarker - 1);
    // Keeping the last two bytes lets a marker split between two reads be found: "@@" now and "@"
    // in the next read still make a start.
    RemoveFront(buffer, buffer.GetSize() - keep);
  }
  return false;
}

CByteArray CDevNetDBAsync::FramePacket(const CByteArray& body) {
  CByteArray packet;
  // The length counts the whole packet, itself and both markers included: a 5-byte body gives 7 +
  // 5 + 3 = 15. ExtractPacket finds the end marker by this count.
  const std::int32_t length = kHeader + body.GetSize() + kMarker;
  packet.Append(reinterpret_cast<const BYTE*>(kStart), kMarker);
  // The word is copied as the machine holds it, and ExtractPacket reads it the same way, so both
  // runtimes must have the same byte order.
  packet.Append(reinterpret_cast<const BYTE*>(&length), 4);
  packet.Append(body.GetData(), body.GetSize());
  packet.Append(reinterpret_cast<const BYTE*>(kEnd), kMarker);
  return packet;
}

// --- Settings ---------------------------------------------------------------------------------

CDevNetDBAsync::CDevNetDBAsync() : m_send(&SendToMainWindow), m_sleep(&::Sleep) {}

CDevNetDBAsync::~CDevNetDBAsync() = default;

// Both forms: the channel settings (the editor's name leading), the group
// name and the role.
bool CDevNetDBAsync::ExchangeTail(CDevFieldIo& io) {
  // Loading goes through these copies, so the three own fields change together, after the last of
  // them has been read.
  CString editor = m_strEditorName;
  CString group = m_strGroupName;
  std::int32_t role = m_nRole;
  if (!io.IsLoading()) {
    // The order here is the stored format: channel settings, group name, role. Loading below must
    // follow the same order.
    StoreChannelSettings(io, editor);
    return io.Text(group) && io.Int(role);
  }
  // A device whose load failed is discarded by the caller.
  if (!LoadChannelSettings(io, editor) || !io.Text(group) || !io.Int(role)) return false;
  m_strEditorName = editor;
  m_strGroupName = group;
  m_nRole = role;
  return true;
}

bool CDevNetDBAsync::LoadTail(CByteStream& stream, CDevLoadContext&) {
  CDevStreamIo io(stream);
  return ExchangeTail(io);
}

void CDevNetDBAsync::StoreTail(CByteStream& stream) const {
  CDevStreamIo io(stream);
  // ExchangeTail serves both directions and so cannot be const; its storing branch works on copies
  // and assigns none of the class's own fields.
  const_cast<CDevNetDBAsync*>(this)->ExchangeTail(io);
}

void CDevNetDBAsync::Serialize(CArchive& archive) {
  CDevObj::Serialize(archive);
  CDevArchiveIo io(archive);
  ExchangeTail(io);
}

void CDevNetDBAsync::CopyFrom(const CDevNetDBAsync& other) { CopySettingsFrom(other); }

const CRuntimeClass CDevNetDBAsync::kClass{"CDevNetDBAsync", 0, &CDevObj::kClass, CreateObjectOf<CDevNetDBAsync>};

const CString& CDevNetDBAsync::GetChannelText(int channel) const {
  // Static because a reference is returned: a channel outside the array gets this shared empty
  // text.
  static const CString kNone;
  return channel >= 0 && static_cast<size_t>(channel) < m_texts.size() ? m_texts[static_cast<size_t>(channel)] : kNone;
}

// --- Run ---------------------------------------------------------------------------------------

CRunDatabase* CDevNetDBAsync::Database() const { return m_pDatabase != nullptr ? m_pDatabase : GetRunDatabase(); }

// The message carries just the slot's number; the table name, times and records travel in the slot
// itself.
LRESULT CDevNetDBAsync::Send(UINT message) { return m_send ? m_send(message, static_cast<WPARAM>(m_nSlot), 0) : 0; }

void CDevNetDBAsync::Pause(std::uint32_t ms) {
  if (m_sleep) m_sleep(ms);
}

std::int32_t CDevNetDBAsync::AttachThread(CThreadCollect* thread) {
  PrepareRun();
  const std::int32_t result = CDevObj::AttachThread(thread);
  AttachLinks();
  // A slot already held is kept, so attaching again does not take a second one. Without a database
  // the number stays -1, and Collect then leaves the exchange out.
  if (m_nSlot < 0) {
    CRunDatabase* database = Database();
    m_nSlot = database != nullptr ? database->AllocExchangeSlot() : -1;
  }
  return result;
}

void CDevNetDBAsync::RefreshPortContext() {
  if (IDevPortParent* port = PortParent()) {
    // The port is opened before the context is filled, so the context describes the port as it is
    // after opening.
    port->OpenPort();
    port->FillDriverContext(m_context);
  }
}

std::int32_t CDevNetDBAsync::InitRun() {
  if (!m_bNeedsInit) {
    if (IDevPortParent* port = PortParent()) port->OpenPort();
    return 0;
  }
  RefreshPortContext();
  m_bNeedsInit = false;
  SizeWorkArrays();
  // This count sizes the three value arrays below and bounds the loops and SetStatus later, so it
  // has to be set first.
  m_nExchangeChannels = FirstEndMark();
  ComputeCycleLength(m_nExchangeChannels);
  for (auto& group : m_groups) group->InitMethods(this);
  if (!m_bValueArraysReady) {
    const auto n = static_cast<size_t>(m_nExchangeChannels);
    m_numbers.assign(n, 0.0);
    m_texts.assign(n, CString());
    m_states.assign(n, 0);
    m_bValueArraysReady = true;
  }
  SetRunFlag();
  return 1;
}

void CDevNetDBAsync::StopRun() {
  m_bNeedsInit = true;
  m_bValueArraysReady = false;
  DeleteLinks();
  // The run database outlives the run: the slot goes back for the next one.
  if (m_nSlot >= 0) {
    if (CRunDatabase* database = Database()) database->FreeExchangeSlot(m_nSlot);
    m_nSlot = -1;
  }
  // Bytes of the ended run must not be read as packets of the next one. With the repeat state
  // reset, the next run's first request is answered even if it names the same time as the last
  // one.
  m_receive.RemoveAll();
  m_bFirstRequest = true;
  m_nRepeatCount = 0;
  CDevObj::StopRun();
}

std::int32_t CDevNetDBAsync::WriteChannel(std::unique_ptr<CString> text) {
  text.reset();
  return 0;
}

void CDevNetDBAsync::SetStatus(const char* utf8) {
  // The arrays have m_nExchangeChannels elements, so the test guards the index when there are no
  // channels. The text is converted because the source holds UTF-8 and the channel texts are GBK.
  if (m_nExchangeChannels > 0) m_texts[0] = GbkFromUtf8(utf8);
}

void CDevNetDBAsync::SetTimeText(const COleDateTime& time) {
  if (m_nExchangeChannels > 1) FormatDateTime(m_texts[1], time, "%Y-%m-%d %H:%M:%S");
}

bool CDevNetDBAsync::ReadPort(CNetDBPortAccess& port) {
  const bool ok = port.Read(m_receive);
  if (m_receive.GetSize() > kReceiveCap) {
    // A flood without packets: what is kept starts at the last start marker.
    ++m_nBadPackets;
    std::int32_t last = -1;
    for (std::int32_t at = FindStart(m_receive, 0); at >= 0; at = FindStart(m_receive, at + 1)) last = at;
    // What follows the last marker may itself exceed the cap; then nothing is kept, so the buffer
    // ends within its limit either way.
    if (last < 0 || m_receive.GetSize() - last > kReceiveCap) {
      m_receive.RemoveAll();
    } else {
      RemoveFront(m_receive, last);
    }
  }
  return ok;
}

bool CDevNetDBAsync::GroupTypes(std::vector<std::int32_t>& types) const {
  CCenterData* centre = GetCenterData();
  if (centre == nullptr) return false;
  std::int32_t type = 0;
  const std::int32_t group = centre->FindDataIdAndType(m_strGroupName, type);
  // A name is accepted as a group when its type is -1; an ordinary data object of that name is
  // refused.
  if (group < 0 || type != -1) return false;
  std::vector<std::int32_t> members;
  if (centre->GetGroupMembers(group, members) < 0) return false;
  types.clear();
  for (std::int32_t id : members) {
    std::int32_t t = 0;
    // A member whose type cannot be found gets 0 but keeps its place, since ReadAnswer compares
    // types by position.
    if (centre->GetTypeById(id, t) != 0) t = 0;
    types.push_back(t);
  }
  return true;
}

// The body is BEGIN, the record count, HEAD, the field count, one type per field, HEAD, the
// records, END. A mismatch is told apart from damage because Request stops on a mismatch and shows
// it in the status, while a damaged answer is counted and the next request still goes out.
std::int32_t CDevNetDBAsync::ReadAnswer(const CByteArray& body, std::vector<CByteArray>& records) {
  auto stream = ReadingStream(body);
  std::int32_t count = 0, fields = 0;
  if (!ExpectText(*stream, "BEGIN") || !stream->ReadInt32(count) || !ExpectText(*stream, "HEAD") ||
      !stream->ReadInt32(fields) || !stream->CountFits(fields, 4)) {
    return 0;
  }
  std::vector<std::int32_t> types(static_cast<size_t>(fields));
  for (std::int32_t& t : types) stream->ReadInt32(t);
  if (!ExpectText(*stream, "HEAD")) return 0;
  std::vector<std::int32_t> members;
  // Two fields come before the group's members, so member i is compared with field i + 2: a group
  // of three members needs five fields.
  bool fits = GroupTypes(members) && fields == static_cast<std::int32_t>(members.size()) + 2;
  for (size_t i = 0; fits && i < members.size(); ++i) {
    // Event members have no stored form the copy could carry.
    fits = members[i] != 4 && types[i + 2] == members[i];
  }
  if (!fits) return -1;
  // Refuses a count the remaining bytes cannot hold, at 4 bytes a field: 10 records of 5 fields
  // need 200 bytes.
  if (!stream->CountFits(count, 4 * fields)) return 0;
  records.clear();
  for (std::int32_t r = 0; r < count; ++r) {
    CByteArray record;
    for (std::int32_t t : types) {
      if (t == 1 || t == 2 || t == kTimeField) {
        CByteArray word(4);
        if (!stream->ReadBytes(word)) return 0;
        record.Append(word.GetData(), 4);
      } else if (t == 3) {
        // The record keeps the length in front of the text. An empty text still leaves its four
        // length bytes, so the fields after it stay in place.
        std::int32_t n = 0;
        if (!stream->ReadInt32(n) || !stream->CountFits(n, 1)) return 0;
        CByteArray text(n);
        if (n > 0 && !stream->ReadBytes(text)) return 0;
        record.Append(reinterpret_cast<const BYTE*>(&n), 4);
        record.Append(text.GetData(), n);
      }
    }
    records.push_back(std::move(record));
  }
  return ExpectText(*stream, "END") ? 1 : 0;
}

void CDevNetDBAsync::StoreRecords(const std::vector<CByteArray>& records) {
  CRunDatabase* database = Database();
  if (database == nullptr) return;
  CExchangeSlot& slot = database->GetExchangeSlot(m_nSlot);
  for (const CByteArray& record : records) {
    slot.tableName = m_strGroupName;
    slot.buffer = record;
    Send(WMU_STORAGE_WRITE);
    ++m_nRecordsStored;
    // The pass waits here after each record: 30 records add 600 ms.
    Pause(kStoreGapMs);
  }
}

std::int32_t CDevNetDBAsync::Request(CNetDBPortAccess& port) {
  // At most one packet is used per pass, and its records are stored before the newest time is
  // looked up, so the new request already starts after them. Further packets wait in m_receive.
  ReadPort(port);
  CByteArray body;
  if (ExtractPacket(m_receive, body, m_nBadPackets)) {
    std::vector<CByteArray> records;
    const std::int32_t answer = ReadAnswer(body, records);
    if (answer < 0) {
      SetStatus("组对象类型不匹配");
      return kFailed;
    }
    if (answer == 0) {
      ++m_nBadPackets;
    } else {
      StoreRecords(records);
    }
  }
  CRunDatabase* database = Database();
  if (database == nullptr) return kFailed;
  CExchangeSlot& slot = database->GetExchangeSlot(m_nSlot);
  slot.tableName = m_strGroupName;
  Send(WMU_STORAGE_LAST_TIME);
  const COleDateTime newest = slot.time;
  CByteStream request(1);
  request.WriteString(CString("HEAD"));
  request.WriteTime(newest);
  request.WriteString(CString("END"));
  request.Finish();
  const CByteArray* bytes = request.GetDataOrNull();
  if (bytes == nullptr || !port.Write(FramePacket(*bytes))) {
    SetStatus("发送读请求失败");
    return kFailed;
  }
  SetStatus("成功");
  SetTimeText(newest);
  return 0;
}

std::int32_t CDevNetDBAsync::Provide(CNetDBPortAccess& port) {
  ReadPort(port);
  CRunDatabase* database = Database();
  if (database == nullptr) return kFailed;
  CExchangeSlot& slot = database->GetExchangeSlot(m_nSlot);
  slot.tableName = m_strGroupName;
  CByteArray body;
  COleDateTime asked;
  for (;;) {
    // No complete request is the normal quiet pass: it succeeds and leaves the channel texts
    // alone.
    if (!ExtractPacket(m_receive, body, m_nBadPackets)) return 0;
    auto stream = ReadingStream(body);
    if (!ExpectText(*stream, "HEAD")) {
      ++m_nBadPackets;
      continue;
    }
    stream->ReadTime(asked);
    if (asked.GetStatus() != COleDateTime::valid || !ExpectText(*stream, "END")) {
      ++m_nBadPackets;
      continue;
    }
    // The slot may still hold a start time from earlier use, so the first request of a run is let
    // through without the comparison.
    if (m_bFirstRequest || asked != slot.startTime) break;
    // The same request again: dropped, up to its 31st arrival.
    if (++m_nRepeatCount <= kRepeatLimit) continue;
    SetStatus("查询包重复");
    break;
  }
  slot.startTime = asked;
  m_bFirstRequest = false;
  m_nRepeatCount = 0;
  // Emptied first, so that a read which delivers nothing is not answered with the previous reply.
  slot.buffer2.RemoveAll();
  Send(WMU_STORAGE_READ);
  const CByteArray reply = slot.buffer2;
  // Four bytes or fewer hold no more than the length word, so there is no record to send.
  if (reply.GetSize() <= 4) {
    SetStatus("没有需要的数据");
    return kFailed;
  }
  // The storage's block begins with a length word of its own: the packet
  // keeps it as its length word.
  CByteArray bodyOnly;
  bodyOnly.Append(reply.GetData() + 4, reply.GetSize() - 4);
  if (!port.Write(FramePacket(bodyOnly))) {
    SetStatus("发送数据失败");
    return kFailed;
  }
  SetStatus("数据发送成功");
  // Requests that piled up while this answer was prepared and sent are read and thrown away, so
  // they are not answered one after another.
  ReadPort(port);
  m_receive.RemoveAll();
  return 0;
}

std::int32_t CDevNetDBAsync::Exchange() {
  // CNetDBPortAccess treats any kind but serial as a socket table, so other kinds must be stopped
  // before it is built.
  if (m_context.portKind != VEXO_PORT_SERIAL && m_context.portKind != VEXO_PORT_TCPIP) return kFailed;
  CNetDBPortAccess port(m_context);
  return m_nRole != 0 ? Request(port) : Provide(port);
}

void CDevNetDBAsync::BuildMask() {
  AdvancePassCounter();
  const bool linksPerChannel = m_links.size() == m_passMask.size();
  for (size_t c = 0; c < m_passMask.size(); ++c) m_passMask[c] = RegularMaskOf(static_cast<std::int32_t>(c), linksPerChannel);
}

// Starts the exchange from the last values taken. A status text left in m_texts by a failed pass
// is thereby replaced and does not look like a change in the next good pass.
void CDevNetDBAsync::PrepareExchangeValues() {
  for (size_t c = 0; c < static_cast<size_t>(m_nExchangeChannels); ++c) {
    m_states[c] = m_passMask[c] == 0 ? 0 : 1;
    const std::int32_t type = TypeOf(KindOf(static_cast<std::int32_t>(c)));
    if (type == 3 || type == 4) {
      m_texts[c] = m_lastTexts[c];
    } else {
      m_numbers[c] = m_lastValues[c];
    }
  }
}

void CDevNetDBAsync::WriteFailedChannel(CCenterData& centre, std::int32_t result) {
  if (result > -100 || result < -199) return;
  // Results from -100 to -199 name channels 0 to 99: -103 gives channel 3. kFailed is -100, so a
  // failed pass still writes its status text to the data object of channel 0.
  const std::int32_t channel = -(result + 100);
  if (channel >= m_nExchangeChannels) return;
  const auto c = static_cast<size_t>(channel);
  const std::int32_t id = DataIdOf(channel);
  if (id < 0 || m_passMask[c] == 0) return;
  WriteObject(centre, id, TypeOf(m_passMask[c]), static_cast<float>(m_numbers[c]), m_texts[c]);
}

void CDevNetDBAsync::TakeExchangeValues() {
  for (size_t c = 0; c < static_cast<size_t>(m_nExchangeChannels); ++c) {
    m_changed[c] = 0;
    const std::int32_t type = TypeOf(m_passMask[c]);
    if (type == 1 || type == 2) {
      // Narrowed before the comparison, because the last value was also stored from a float; a
      // double's extra digits would otherwise show as a change on every pass.
      const auto value = static_cast<float>(m_numbers[c]);
      if (value != m_lastValues[c]) {
        m_lastValues[c] = value;
        m_changed[c] = 1;
      }
    } else if ((type == 3 || type == 4) && m_texts[c] != m_lastTexts[c]) {
      m_lastTexts[c] = m_texts[c];
      m_changed[c] = 1;
    }
  }
}

std::int32_t CDevNetDBAsync::Collect(std::int32_t argument) {
  if (InitRun() != 0) return CDevObj::Collect(argument);
  if (m_nSlot < 0) {
    ClearRunFlag();
    // The flag is not reset by StopRun, so the message appears once in the device's life and not
    // on each pass.
    if (!m_bNoSlotLogged) {
      m_bNoSlotLogged = true;
      std::fprintf(stderr, "vexo_runtime: network database device %s has no exchange slot (five at most); it does "
                           "not exchange\n", GetName().c_str());
    }
    return CDevObj::Collect(argument);
  }
  RefreshPortContext();
  BuildMask();
  CCenterData* centre = GetCenterData();
  if (centre != nullptr) ReadDueObjects(*centre);
  const auto& kinds = GetChannelKinds();
  for (auto& group : m_groups) group->ApplyOutput(m_workValues, m_lastValues, kinds);
  for (size_t c = 0; c < m_workValues.size(); ++c) {
    if (KindOf(static_cast<std::int32_t>(c)) < 0) m_workValues[c] = m_lastValues[c];
  }
  PrepareExchangeValues();
  const std::int32_t result = Exchange();
  // A failed exchange leaves early: TakeExchangeValues is skipped, so the last good values stay,
  // and the base class still gets its Collect call.
  if (result < 0) {
    ClearRunFlag();
    if (centre != nullptr) WriteFailedChannel(*centre, result);
    if (result == -2) SetRunFlag();
    CDevObj::Collect(0);
    return 1;
  }
  SetRunFlag();
  TakeExchangeValues();
  for (auto& group : m_groups) group->ApplyInput(m_workValues, m_lastValues, kinds);
  for (size_t c = 0; c < m_workValues.size(); ++c) {
    if (KindOf(static_cast<std::int32_t>(c)) > 0) m_workValues[c] = m_lastValues[c];
  }
  if (centre != nullptr) WriteChangedObjects(*centre);
  return CDevObj::Collect(argument);
}
