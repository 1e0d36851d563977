/*
 * Speaks the framed command protocol of the host link from the client's side, over TCP, a serial
 * line or a local channel. A command is built as a payload, wrapped by Frame and sent through the
 * transport; the bytes that come back gather in m_input, from which TakeFrame cuts whole frames.
 * Exchange sits between the two and sorts acknowledgements from replies. Bytes left in m_input
 * carry over to the next command, so commands must run one after another on a client. A download
 * goes in a fixed order: begin, the entries, end.
 */
#include "hostlink/HostLinkClient.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "os/Encoding.h"
#include "os/LocalChannel.h"
#include "os/SerialPort.h"
#include "os/Socket.h"

namespace {

// Also the code of every acknowledgement accepted here; its payload starts with the code of the
// command it answers.
constexpr std::uint32_t kHello = 0x10001;
// Sent behind a fenced command, so that its acknowledgement marks the point where the command's
// own answer should already have come.
constexpr std::uint32_t kNop02 = 0x10002;
constexpr std::uint32_t kStopRun = 0x10003;
constexpr std::uint32_t kStartRun = 0x10004;
constexpr std::uint32_t kFileData = 0x10005;
constexpr std::uint32_t kGetFile = 0x10006;
constexpr std::uint32_t kDriverFile = 0x10007;
constexpr std::uint32_t kClearProject = 0x10008;
constexpr std::uint32_t kDownloadBegin = 0x1000C;
constexpr std::uint32_t kDownloadEnd = 0x1000D;
constexpr std::uint32_t kVersion = 0x10011;
constexpr std::uint32_t kDeleteFile = 0x10013;
constexpr std::uint32_t kCpuType = 0x10015;
// The largest payload length believed on receipt, 8 MiB; a larger one is taken as a false start
// mark.
constexpr std::uint32_t kMaxPayload = 0x800000;
constexpr int kSendTimeoutMs = 10000;
constexpr int kCopyDataPiece = 1024;

// Reads four bytes, low byte first, whatever the host's byte order or the pointer's alignment: 05
// 00 01 00 gives 0x10005. The caller must have checked that four bytes are there.
std::uint32_t U32(const BYTE* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

using Steady = std::chrono::steady_clock;

// Rounds down to whole milliseconds and stops at 0, so a deadline less than 1 ms away already
// counts as reached.
int MsLeft(Steady::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Receive keeps the rule that ReceiveFrame relies on: a positive count is data, 0 means nothing
// yet, and -1 means the connection is of no more use.
class TcpTransport : public IHostLinkTransport {
public:
  explicit TcpTransport(CSocket socket) : m_socket(std::move(socket)) {}
  bool Send(const BYTE* data, int count) override { return m_socket.Send(data, count, kSendTimeoutMs) == count; }
  int Receive(BYTE* buffer, int capacity, int timeoutMs) override {
    if (!m_socket.WaitReadable(timeoutMs)) return 0;
    const int r = m_socket.Receive(buffer, capacity);
    if (r == CSocket::kWouldBlock) return 0;
    // The socket was readable, so a read of no bytes means the peer has closed; it must become -1,
    // because 0 would make the caller go on waiting.
    return r > 0 ? r : -1;
  }

private:
  CSocket m_socket;
};

// Reading and writing share one set of port timeouts, so both set them afresh before each
// operation.
class SerialTransport : public IHostLinkTransport {
public:
  explicit SerialTransport(std::unique_ptr<CSerialPort> port) : m_port(std::move(port)) {}
  bool Send(const BYTE* data, int count) override {
    SetTimeouts(0);
    return m_port->Write(data, count) == count;
  }
  int Receive(BYTE* buffer, int capacity, int timeoutMs) override {
    // Waits up to the time for the first byte, then takes what follows
    // without a pause of more than 5 ms.
    SetTimeouts(timeoutMs);
    return m_port->Read(buffer, capacity);
  }

private:
  void SetTimeouts(int readMs) {
    SerialTimeouts t;
    t.readInterval = 5;
    // A wait of 0 is raised to 1 ms, which is also what Send's call with 0 sets.
    t.readTotalConstant = static_cast<std::uint32_t>(std::max(readMs, 1));
    t.writeTotalConstant = kSendTimeoutMs;
    m_port->SetTimeouts(t);
  }
  std::unique_ptr<CSerialPort> m_port;
};

// Sends in pieces of at most 1024 bytes: 2500 bytes go as 1024, 1024 and 452. The send timeout
// applies to each piece, not to the whole, and a failure may leave earlier pieces already sent.
class LocalTransport : public IHostLinkTransport {
public:
  explicit LocalTransport(std::unique_ptr<CLocalConnection> connection) : m_connection(std::move(connection)) {}
  bool Send(const BYTE* data, int count) override {
    for (int sent = 0; sent < count; sent += kCopyDataPiece) {
      const int piece = std::min(kCopyDataPiece, count - sent);
      if (m_connection->SendPiece(data + sent, piece, kSendTimeoutMs) != piece) return false;
    }
    return true;
  }
  int Receive(BYTE* buffer, int capacity, int timeoutMs) override {
    if (!m_connection->WaitReadable(timeoutMs)) return 0;
    const int r = m_connection->ReceivePiece(buffer, capacity);
    if (r == CLocalConnection::kWouldBlock) return 0;
    return r > 0 ? r : -1;
  }

private:
  std::unique_ptr<CLocalConnection> m_connection;
};

}  // namespace

CHostLinkClient::CHostLinkClient(std::unique_ptr<IHostLinkTransport> transport) : m_transport(std::move(transport)) {}

CHostLinkClient::~CHostLinkClient() = default;

// The timeout covers the connecting only; commands use their own. Null when the host does not
// resolve or the connection fails.
std::unique_ptr<CHostLinkClient> CHostLinkClient::ConnectTcp(const std::string& host, std::uint16_t port,
                                                             int timeoutMs) {
  SocketAddress address;
  address.port = port;
  if (!ResolveIPv4(host, address.ip)) return nullptr;
  CSocket socket;
  if (!socket.CreateTcp() || !socket.Connect(address, timeoutMs)) return nullptr;
  return std::make_unique<CHostLinkClient>(std::make_unique<TcpTransport>(std::move(socket)));
}

std::unique_ptr<CHostLinkClient> CHostLinkClient::OpenSerial(const CString& portName) {
  auto port = std::make_unique<CSerialPort>();
  if (!port->Open(portName)) return nullptr;
  return std::make_unique<CHostLinkClient>(std::make_unique<SerialTransport>(std::move(port)));
}

std::unique_ptr<CHostLinkClient> CHostLinkClient::AttachSerial(int fd) {
  auto port = std::make_unique<CSerialPort>();
  if (!port->Attach(fd)) return nullptr;
  return std::make_unique<CHostLinkClient>(std::make_unique<SerialTransport>(std::move(port)));
}

std::unique_ptr<CHostLinkClient> CHostLinkClient::ConnectLocal(const CString& socketPath) {
  std::unique_ptr<CLocalConnection> connection = CLocalConnection::Connect(socketPath);
  if (!connection) return nullptr;
  return std::make_unique<CHostLinkClient>(std::make_unique<LocalTransport>(std::move(connection)));
}

// --- encoding ---------------------------------------------------------------------

void CHostLinkClient::PutInt(CByteArray& payload, std::uint32_t value) {
  // Low byte first, the counterpart of U32: 0x10005 is added as 05 00 01 00.
  for (int i = 0; i < 4; ++i) payload.Add(static_cast<BYTE>(value >> (8 * i)));
}

// The length counts bytes, not characters, and no closing zero is sent.
void CHostLinkClient::PutString(CByteArray& payload, const CString& text) {
  PutInt(payload, static_cast<std::uint32_t>(text.GetLength()));
  payload.Append(reinterpret_cast<const BYTE*>(text.c_str()), text.GetLength());
}

void CHostLinkClient::PutBlock(CByteArray& payload, const CByteArray& block) {
  PutInt(payload, static_cast<std::uint32_t>(block.GetSize()));
  payload.Append(block.GetData(), block.GetSize());
}

// Lays out start mark FA FA at 0, payload length at 2, check byte twice at 6, code at 8, reserved
// at 12, payload at 16, then FB FB. A frame is thus 18 bytes longer than its payload. The check is
// the XOR of the payload bytes alone: 01 02 04 gives 07, and an empty payload gives 0. TakeFrame
// reads the same offsets, so both must change together.
CByteArray CHostLinkClient::Frame(std::uint32_t code, const CByteArray& payload, std::uint32_t reserved) {
  BYTE check = 0;
  for (BYTE b : payload.vec()) check ^= b;
  CByteArray frame;
  frame.Add(0xFA);
  frame.Add(0xFA);
  PutInt(frame, static_cast<std::uint32_t>(payload.GetSize()));
  frame.Add(check);
  frame.Add(check);
  PutInt(frame, code);
  PutInt(frame, reserved);
  frame.Append(payload.GetData(), payload.GetSize());
  frame.Add(0xFB);
  frame.Add(0xFB);
  return frame;
}

// The order of the fields is the format itself. The path has a variable length, so the numbers
// after it have no fixed offset.
CByteArray CHostLinkClient::StorageSettingsBlock(const HostLinkStorageSettings& s) {
  CByteArray block;
  PutInt(block, static_cast<std::uint32_t>(s.rootSingleBlockSize));
  PutInt(block, static_cast<std::uint32_t>(s.rootBlockCount));
  PutInt(block, static_cast<std::uint32_t>(s.rootExtraInfoSize));
  PutString(block, s.massStoragePath);
  PutInt(block, static_cast<std::uint32_t>(s.massSingleBlockSize));
  PutInt(block, static_cast<std::uint32_t>(s.massSingleFileSize));
  PutInt(block, static_cast<std::uint32_t>(s.dataStorageSpan));
  PutInt(block, static_cast<std::uint32_t>(s.dataStorageFreeSpace));
  PutInt(block, static_cast<std::uint32_t>(s.dataStorageFlushInterval));
  return block;
}

// The result has a 16-byte header before the zlib stream, by which GetFile knows a packed block.
// If compressing fails, the data comes back unchanged and goes out as a plain block.
CByteArray CHostLinkClient::Pack(const CByteArray& data) {
  uLongf bound = compressBound(static_cast<uLong>(data.GetSize()));
  std::vector<BYTE> z(bound);
  // Gives compress a valid pointer to read from when the data is empty.
  static const BYTE kEmpty = 0;
  // Before the call bound holds the room in the buffer, after it the true length of the stream,
  // from which the packed block is sized below.
  if (compress(z.data(), &bound, data.GetSize() ? data.GetData() : &kEmpty, static_cast<uLong>(data.GetSize())) !=
      Z_OK) {
    return data;
  }
  // Magic, the size twice, then the stream: laid out in one buffer.
  CByteArray packed(16 + static_cast<int>(bound));
  BYTE* p = packed.GetData();
  std::memcpy(p, "VEXOZIPE", 8);
  const auto size = static_cast<std::uint32_t>(data.GetSize());
  for (int i = 0; i < 4; ++i) p[8 + i] = p[12 + i] = static_cast<BYTE>(size >> (8 * i));
  std::memcpy(p + 16, z.data(), bound);
  return packed;
}

// --- frames -----------------------------------------------------------------------------

bool CHostLinkClient::SendRaw(const CByteArray& bytes) {
  // Empty input counts as sent and does not reach the transport.
  return bytes.IsEmpty() || m_transport->Send(bytes.GetData(), bytes.GetSize());
}

bool CHostLinkClient::SendCommand(std::uint32_t code, const CByteArray& payload) {
  return SendRaw(Frame(code, payload));
}

// Takes at most one good frame from the front of m_input and leaves what follows it for the next
// call. False means that more bytes are needed; out is then unchanged. Bytes before a start mark
// are thrown away, which brings the reader back in step after noise.
bool CHostLinkClient::TakeFrame(HostLinkFrame& out) {
  for (;;) {
    size_t start = 0;
    while (start + 1 < m_input.size() && !(m_input[start] == 0xFA && m_input[start + 1] == 0xFA)) ++start;
    if (start + 1 >= m_input.size()) {
      // No start mark yet; a last 0xFA may begin one.
      const bool keepLast = !m_input.empty() && m_input.back() == 0xFA;
      // The second 0xFA of the mark may come with the next read, so dropping this one would lose a
      // whole frame.
      m_input.erase(m_input.begin(), m_input.end() - (keepLast ? 1 : 0));
      return false;
    }
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(start));
    // 18 bytes is the smallest frame, one with an empty payload; below that the header may still
    // be incomplete.
    if (m_input.size() < 18) return false;
    const std::uint32_t n = U32(&m_input[2]);
    // Such a length cannot be used to skip the frame, so only the two mark bytes go and the search
    // starts again behind them. Testing this before the next size check also avoids waiting for
    // bytes that may never come.
    if (n > kMaxPayload) {
      m_input.erase(m_input.begin(), m_input.begin() + 2);
      continue;
    }
    if (m_input.size() < n + 18) return false;
    BYTE check = 0;
    for (std::uint32_t i = 0; i < n; ++i) check ^= m_input[16 + i];
    // With n = 4 the payload lies at 16 to 19 and the end mark at 20 and 21. Both copies of the
    // check byte must match.
    if (m_input[6] != check || m_input[7] != check || m_input[16 + n] != 0xFB || m_input[17 + n] != 0xFB) {
      // Not a frame the runtime may send: counted and dropped whole.
      ++m_badFrames;
      m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(n + 18));
      continue;
    }
    out.code = U32(&m_input[8]);
    out.reserved = U32(&m_input[12]);
    out.payload.RemoveAll();
    out.payload.Append(&m_input[16], static_cast<int>(n));
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(n + 18));
    return true;
  }
}

// Looks in m_input before reading, so a frame that has already arrived is returned even with a
// timeout of 0. False stands both for the time running out and for a transport that failed.
bool CHostLinkClient::ReceiveFrame(HostLinkFrame& out, int timeoutMs) {
  // One fixed deadline for the whole frame: bytes that trickle in do not extend the wait.
  const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<BYTE> buffer(65536);
  for (;;) {
    if (TakeFrame(out)) return true;
    const int left = MsLeft(deadline);
    if (left == 0) return false;
    const int r = m_transport->Receive(buffer.data(), static_cast<int>(buffer.size()), left);
    if (r < 0) return false;
    // With r = 0 nothing is added, and the loop goes round until the deadline.
    m_input.insert(m_input.end(), buffer.begin(), buffer.begin() + r);
  }
}

// A frame that breaks the silence is taken out of the input and dropped, so a later call will not
// see it.
bool CHostLinkClient::ExpectSilence(int timeoutMs) {
  HostLinkFrame frame;
  return !ReceiveFrame(frame, timeoutMs);
}

// An acknowledgement holds the acknowledged code, then optionally a length and a directory text.
// The stored directory is cleared first, so it belongs to the latest acknowledgement and not to an
// earlier one.
bool CHostLinkClient::TakeAck(const HostLinkFrame& frame, std::uint32_t code) {
  if (frame.code != kHello || frame.payload.GetSize() < 4 || U32(frame.payload.GetData()) != code) return false;
  m_ackDirectory.Empty();
  if (frame.payload.GetSize() >= 8) {
    const std::uint32_t n = U32(frame.payload.GetData() + 4);
    // A length that runs past the payload leaves the directory empty, but the command still counts
    // as acknowledged. The subtraction cannot go below 0, as the size is at least 8 here.
    if (n <= static_cast<std::uint32_t>(frame.payload.GetSize() - 8)) {
      m_ackDirectory = CString(reinterpret_cast<const char*>(frame.payload.GetData() + 8), static_cast<int>(n));
    }
  }
  return true;
}

// Returns as soon as the acknowledgement is read, so replies holds only the frames that came
// before it. Later frames stay for the next command.
bool CHostLinkClient::Transact(std::uint32_t code, const CByteArray& payload, std::vector<HostLinkFrame>* replies,
                               int timeoutMs) {
  return Exchange(code, payload, replies, timeoutMs, false);
}

// Frames that are not the awaited acknowledgement go to replies, or are dropped when replies is
// null. A fenced command is followed at once by a no-op: if the no-op is acknowledged first, the
// command was passed over and is reported as refused without waiting out the timeout. This relies
// on the other side answering in the order of sending.
bool CHostLinkClient::Exchange(std::uint32_t code, const CByteArray& payload, std::vector<HostLinkFrame>* replies,
                               int timeoutMs, bool fenced) {
  if (replies) replies->clear();
  m_lastAnswer = HostLinkAnswer::none;
  if (!SendCommand(code, payload) || (fenced && !SendCommand(kNop02))) return false;
  // The time is counted from after the sending and shared by all frames of the answer.
  const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
  bool acknowledged = false;
  HostLinkFrame frame;
  while (ReceiveFrame(frame, MsLeft(deadline))) {
    if (!acknowledged && TakeAck(frame, code)) {
      acknowledged = true;
      m_lastAnswer = HostLinkAnswer::acknowledged;
      // The no-op's acknowledgement is taken too, so that it is not left
      // for the next command.
      if (!fenced) return true;
      continue;
    }
    if (fenced && frame.code == kHello && frame.payload.GetSize() >= 4 && U32(frame.payload.GetData()) == kNop02) {
      // An answer of none, by contrast, means that sending failed or that no acknowledgement came
      // in time.
      if (!acknowledged) m_lastAnswer = HostLinkAnswer::refused;
      return acknowledged;
    }
    if (replies) replies->push_back(frame);
  }
  // Reached when time runs out or the transport fails. A fenced command that was acknowledged
  // still succeeds, even if the no-op's answer is missing.
  return acknowledged;
}

// --- commands ----------------------------------------------------------------------------

namespace {

// Whether the replies hold the empty 0x10003 of an idle runtime.
bool HoldsIdleReply(const std::vector<HostLinkFrame>& replies) {
  for (const HostLinkFrame& f : replies) {
    if (f.code == kStopRun && f.payload.IsEmpty()) return true;
  }
  return false;
}

}  // namespace

bool CHostLinkClient::ClearProject() { return Transact(kClearProject, CByteArray(), nullptr, m_answerTimeoutMs); }

// The payload has the same shape as a file entry, a name and a block; here the name is empty and
// the block carries the settings.
bool CHostLinkClient::BeginDownload(const HostLinkStorageSettings& settings) {
  CByteArray payload;
  PutString(payload, CString());
  PutBlock(payload, StorageSettingsBlock(settings));
  return Transact(kDownloadBegin, payload, nullptr, m_answerTimeoutMs);
}

bool CHostLinkClient::SendEntry(const CString& name, const CByteArray& data, bool pack) {
  return SendEntryPayload(EntryPayload(name, data, pack));
}

// Only data above 2048 bytes is packed, so an entry of exactly 2048 bytes goes out plain even with
// pack set.
CByteArray CHostLinkClient::EntryPayload(const CString& name, const CByteArray& data, bool pack) {
  CByteArray payload;
  PutString(payload, name);
  PutBlock(payload, pack && data.GetSize() > 2048 ? Pack(data) : data);
  return payload;
}

// Fenced, so that an entry the other side does not acknowledge is known as refused before the next
// one is sent.
bool CHostLinkClient::SendEntryPayload(const CByteArray& payload) {
  return Exchange(kFileData, payload, nullptr, m_answerTimeoutMs, true);
}

// Both the name and the block are empty, which makes a payload of two zero lengths, 8 bytes.
bool CHostLinkClient::EndDownload() {
  CByteArray payload;
  PutString(payload, CString());
  PutBlock(payload, CByteArray());
  return Exchange(kDownloadEnd, payload, nullptr, m_answerTimeoutMs, true);
}

bool CHostLinkClient::StartRun() { return Transact(kStartRun, CByteArray(), nullptr, m_answerTimeoutMs); }

// The idle reply is found only if it comes before the acknowledgement. idleReply is set even when
// the result is false, from the frames received until then.
bool CHostLinkClient::StopRun(bool* idleReply) {
  std::vector<HostLinkFrame> replies;
  const bool acked = Transact(kStopRun, CByteArray(), &replies, m_answerTimeoutMs);
  if (idleReply) *idleReply = HoldsIdleReply(replies);
  return acked;
}

// The file must come before the acknowledgement, since Transact stops reading there. The first
// file-data frame of at least 8 bytes decides the result; its name is not compared with the one
// asked for. False also when the command is acknowledged without such a frame.
bool CHostLinkClient::GetFile(const CString& name, CByteArray& data, bool* wasPacked) {
  CByteArray payload;
  PutString(payload, name);
  std::vector<HostLinkFrame> replies;
  if (!Transact(kGetFile, payload, &replies, m_answerTimeoutMs)) return false;
  for (const HostLinkFrame& f : replies) {
    if (f.code != kFileData || f.payload.GetSize() < 8) continue;
    const BYTE* p = f.payload.GetData();
    const std::uint32_t nameLength = U32(p);
    if (nameLength + 8 > static_cast<std::uint32_t>(f.payload.GetSize())) return false;
    const std::uint32_t blockLength = U32(p + 4 + nameLength);
    // Both lengths, the name and the block must fill the payload exactly: a name of 5 bytes and a
    // block of 100 need 113.
    if (nameLength + 8 + blockLength != static_cast<std::uint32_t>(f.payload.GetSize())) return false;
    const BYTE* block = p + 8 + nameLength;
    // A block counts as packed only if it is longer than the header, starts with the magic and
    // holds the same size twice; otherwise its bytes are returned as they are.
    const bool packed = blockLength > 16 && std::memcmp(block, "VEXOZIPE", 8) == 0 && U32(block + 8) == U32(block + 12);
    if (wasPacked) *wasPacked = packed;
    data.RemoveAll();
    if (!packed) {
      data.Append(block, static_cast<int>(blockLength));
      return true;
    }
    uLongf size = U32(block + 8);
    data.SetSize(static_cast<int>(size));
    // Gives uncompress a valid place to write when the unpacked size is 0.
    BYTE none = 0;
    // uncompress puts the length it really wrote into size, so a stream shorter than its header
    // says fails too. data has been overwritten by then, so on false its content must not be used.
    return uncompress(size ? data.GetData() : &none, &size, block + 16, blockLength - 16) == Z_OK &&
           size == U32(block + 8);
  }
  return false;
}

namespace {

// The first frame with the code and room for a length decides. Its text must fill the payload
// exactly: a length of 6 needs 10 bytes. text is left unchanged on false.
bool TextReply(const std::vector<HostLinkFrame>& replies, std::uint32_t code, CString& text) {
  for (const HostLinkFrame& f : replies) {
    if (f.code != code || f.payload.GetSize() < 4) continue;
    const std::uint32_t n = U32(f.payload.GetData());
    if (n + 4 != static_cast<std::uint32_t>(f.payload.GetSize())) return false;
    text = CString(reinterpret_cast<const char*>(f.payload.GetData() + 4), static_cast<int>(n));
    return true;
  }
  return false;
}

}  // namespace

bool CHostLinkClient::GetVersion(CString& text) {
  std::vector<HostLinkFrame> replies;
  // The text comes in a frame with the same code as the request, ahead of the acknowledgement.
  return Transact(kVersion, CByteArray(), &replies, m_answerTimeoutMs) && TextReply(replies, kVersion, text);
}

bool CHostLinkClient::GetCpuType(CString& text) {
  std::vector<HostLinkFrame> replies;
  return Transact(kCpuType, CByteArray(), &replies, m_answerTimeoutMs) && TextReply(replies, kCpuType, text);
}

// Unlike a project entry, a driver file is sent unpacked and without the fence, so a missing
// acknowledgement shows only after the full timeout.
bool CHostLinkClient::SendDriverFile(const CString& name, const CByteArray& data) {
  CByteArray payload;
  PutString(payload, name);
  PutBlock(payload, data);
  return Transact(kDriverFile, payload, nullptr, m_answerTimeoutMs);
}

bool CHostLinkClient::DeleteFile(const CString& path) {
  CByteArray payload;
  PutString(payload, path);
  PutInt(payload, 0);
  return Transact(kDeleteFile, payload, nullptr, m_answerTimeoutMs);
}

// Stops at the first step that fails, without sending the end command, so the other side may be
// left with part of the project. The entries go in the order given.
bool CHostLinkClient::DownloadProject(const std::vector<std::pair<CString, CByteArray>>& entries,
                                      const HostLinkStorageSettings& settings, bool clearFirst, bool pack) {
  if (clearFirst && !ClearProject()) return false;
  if (!BeginDownload(settings)) return false;
  for (const auto& entry : entries) {
    if (!SendEntry(entry.first, entry.second, pack)) return false;
  }
  return EndDownload();
}

namespace {

// The entry name of a file name: its GBK bytes, when the name is UTF-8 text
// that GBK holds (the conversion gives it back unchanged); else false.
bool EntryNameOf(const std::string& fileName, CString& out) {
  const std::string gbk = Utf8ToGbk(fileName);
  if (GbkToUtf8(gbk) != fileName) return false;
  out = CString(gbk);
  return true;
}

}  // namespace

// Takes the regular files directly in the folder and does not descend into subfolders. A folder
// that cannot be opened gives an empty list, because the iterator then starts at its end.
std::vector<std::pair<CString, CByteArray>> CHostLinkClient::ReadProjectFolder(const std::string& folder,
                                                                              std::vector<std::string>* unencodable) {
  std::vector<std::pair<CString, CByteArray>> entries;
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
    if (!item.is_regular_file(ec)) continue;
    const std::string fileName = item.path().filename().string();
    CString name;
    if (!EntryNameOf(fileName, name)) {
      if (unencodable) unencodable->push_back(fileName);
      continue;
    }
    // Read in one go (a data-object entry may be megabytes).
    std::ifstream in(item.path(), std::ios::binary | std::ios::ate);
    CByteArray bytes;
    // The stream was opened at its end, so the position is the file's size.
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    if (size > 0 && size <= 0x7FFFFFFF) {
      bytes.SetSize(static_cast<int>(size));
      in.seekg(0);
      in.read(reinterpret_cast<char*>(bytes.GetData()), size);
      // Cuts the buffer to what was really read, in case the file became shorter in the meantime.
      bytes.SetSize(static_cast<int>(in.gcount()));
    }
    entries.emplace_back(name, std::move(bytes));
  }
  // A directory is listed in no fixed order; sorting by name makes the order of a download
  // repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  if (unencodable) std::sort(unencodable->begin(), unencodable->end());
  return entries;
}
