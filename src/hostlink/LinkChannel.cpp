#include "hostlink/LinkChannel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/ExceptionPolicy.h"
#include "hostlink/LinkFrameCodec.h"
#include "hostlink/LinkManager.h"
#include "hostlink/LinkMessage.h"
#include "os/Clock.h"
#include "os/Exceptions.h"

CLinkChannel::CLinkChannel(CLinkManager* manager) : m_pManager(manager) {}

CLinkChannel::~CLinkChannel() = default;

void CLinkChannel::SetActive(bool active) {
  if (active && m_pManager) m_pManager->SetActiveChannel(this);
  m_bFramed = active;
}

// --- input buffer -----------------------------------------------------------

void CLinkChannel::AppendInput(const BYTE* data, size_t count) {
  if (count == 0) return;
  // Consumed bytes at the front are dropped before the buffer grows, so a
  // long-lived link keeps one buffer of about its largest burst.
  if (m_inputStart > 0 && (m_inputStart >= m_input.size() / 2 || m_input.size() + count > m_input.capacity())) {
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(m_inputStart));
    m_inputStart = 0;
  }
  m_input.insert(m_input.end(), data, data + count);
}

void CLinkChannel::ConsumeInput(size_t count) {
  m_inputStart += std::min(count, GetInputSize());
  if (m_inputStart == m_input.size()) {
    m_input.clear();
    m_inputStart = 0;
  }
}

// --- poll -------------------------------------------------------------------------

void CLinkChannel::DiscardLinkInput() {
  m_input.clear();
  m_inputStart = 0;
  m_commands.clear();
  m_bMoreFrames = false;
  m_bOversizeSaid = false;
}

int CLinkChannel::ReadLinkInput() {
  BeginLinkPoll();
  const int total = DrainTransport();
  DropSilentPartialFrame(total);
  return total;
}

int CLinkChannel::DrainTransport() {
  int total = 0;
  for (;;) {
    int room = kReadChunk;
    if (m_bFramed) {
      const size_t held = GetInputSize();
      if (held >= kMaxLinkInput) return total;  // the rest waits in the transport
      room = static_cast<int>(std::min<size_t>(kReadChunk, kMaxLinkInput - held));
    }
    const int r = Read(m_readBuffer.data(), room);
    if (r <= 0) return total;
    total += r;
    AppendInput(m_readBuffer.data(), static_cast<size_t>(std::min(r, room)));
  }
}

void CLinkChannel::DropSilentPartialFrame(int bytesRead) {
  const std::uint32_t limit = GetPartialFrameSilenceMs();
  if (!m_bFramed || limit == 0) return;
  const std::uint32_t now = GetTickCount();
  if (bytesRead > 0) {
    m_lastInputTick = now;
    return;
  }
  // Held input is a partial frame unless the last parse stopped at its
  // bound with whole frames left for this poll.
  if (GetInputSize() == 0 || m_bMoreFrames || now - m_lastInputTick < limit) return;
  ConsumeInput(GetInputSize());
}

int CLinkChannel::ParseLinkFrames() {
  int frames = 0;
  m_bMoreFrames = false;
  for (;;) {
    if (frames >= kMaxFramesPerPoll) {
      m_bMoreFrames = true;  // the rest is taken by the next poll
      return frames;
    }
    const size_t held = GetInputSize();
    if (held < static_cast<size_t>(kLinkFrameOverhead)) return frames;
    const BYTE* p = InputData();
    if (p[0] != kLinkStartMark || p[1] != kLinkStartMark) {
      ConsumeInput(1);
      continue;
    }
    const std::uint32_t n = ReadLinkU32(p + 2);
    if (n > kMaxLinkPayload) {
      SayOversizedFrame(p, n);
      ConsumeInput(6);
      continue;
    }
    const size_t whole = static_cast<size_t>(n) + kLinkFrameOverhead;
    if (held < whole) return frames;
    const BYTE* payload = p + kLinkHeaderSize;
    const bool checkOk = p[6] == p[7] && p[6] == LinkPayloadCheck(payload, n);
    const bool endOk = payload[n] == kLinkEndMark && payload[n + 1] == kLinkEndMark;
    if (checkOk && endOk) {
      OnLinkFrame(p, n);
      ++frames;
      m_bOversizeSaid = false;
    }
    ConsumeInput(whole);
  }
}

void CLinkChannel::SayOversizedFrame(const BYTE* frame, std::uint32_t payloadLength) {
  // The bytes behind a refused frame's header are scanned for the next
  // start mark like any others; start marks among them claim sizes of their
  // own. So only the first refusal is said until a frame is taken again.
  if (m_bOversizeSaid) return;
  m_bOversizeSaid = true;
  std::fprintf(stderr,
               "vexo_runtime: a host-link frame of %u payload bytes (command 0x%X) was refused: a frame carries at "
               "most %u bytes; its command is not carried out\n",
               payloadLength, ReadLinkU32(frame + 8), kMaxLinkPayload);
  std::fflush(stderr);
}

void CLinkChannel::OnLinkFrame(const BYTE* frame, std::uint32_t payloadLength) {
  const BYTE* payload = frame + kLinkHeaderSize;
  CreateLinkMessage(*this, ReadLinkU32(frame + 8), ReadLinkU32(frame + 12), payload, payload + payloadLength);
}

void CLinkChannel::QueueMessage(std::unique_ptr<CLinkMessage> message) {
  if (message) m_commands.push_back(std::move(message));
}

void CLinkChannel::DispatchLinkMessages() {
  // Each command leaves the queue before its Handle and is deleted right
  // after it. A Handle whose reply loses the connection empties the queue:
  // the commands after it came from that connection and are not run.
  while (!m_commands.empty()) {
    std::unique_ptr<CLinkMessage> command = std::move(m_commands.front());
    m_commands.pop_front();
    try {
      command->Handle(*this);
    } catch (const CException& e) {
      LogException(e);
    }
  }
}

int CLinkChannel::SendLinkPacket(const CLinkMessage& message) {
  CByteArray frame;
  BuildLinkFrame(message.GetCode(), message.GetPayload(), frame);
  return Write(frame.GetData(), frame.GetSize());
}

// --- script port operations --------------------------------------------------------

void CLinkChannel::ReadPendingInput() {
  BYTE chunk[kPortReadChunk];
  const int r = Read(chunk, kPortReadChunk);
  if (r > 0) AppendInput(chunk, static_cast<size_t>(std::min(r, kPortReadChunk)));
}

int CLinkChannel::WriteByte(BYTE value) { return Write(&value, 1) < 0 ? -1 : 0; }

int CLinkChannel::ReadByte(int& out) {
  ReadPendingInput();
  if (GetInputSize() > 0) {
    out = InputData()[0];
    ConsumeInput(1);
  }
  return 0;
}

int CLinkChannel::WriteString(const CString& text) {
  const size_t n = std::strlen(text.c_str());
  std::vector<BYTE> bytes(n + 1, 0);
  std::memcpy(bytes.data(), text.c_str(), n);
  return Write(bytes.data(), static_cast<int>(bytes.size())) < 0 ? -1 : 0;
}

int CLinkChannel::ReadString(CString& out) {
  ReadPendingInput();
  const size_t held = GetInputSize();
  const BYTE* p = InputData();
  const void* zero = held ? std::memchr(p, 0, held) : nullptr;
  const size_t length = zero ? static_cast<size_t>(static_cast<const BYTE*>(zero) - p) : held;
  out = CString(std::string(reinterpret_cast<const char*>(p), length));
  ConsumeInput(zero ? length + 1 : length);
  return 0;
}

int CLinkChannel::GetInputCount() {
  ReadPendingInput();
  return static_cast<int>(GetInputSize());
}
