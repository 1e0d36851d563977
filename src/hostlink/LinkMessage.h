// CLinkMessage: the base of every host-link command, and the factory that
// builds a command from a received frame. A command is built and parsed by
// the frame parser, queued on the channel it came from and handled (then
// deleted) in the same poll; every reply and acknowledgement goes back on
// that channel.
#pragma once

#include <cstdint>
#include <memory>

#include "os/Collections.h"

class CLinkChannel;

// Command codes.
constexpr std::uint32_t kLinkMsgHello = 0x10001;  // also the acknowledgement
constexpr std::uint32_t kLinkMsgNop02 = 0x10002;
constexpr std::uint32_t kLinkMsgStopRun = 0x10003;
constexpr std::uint32_t kLinkMsgStartRun = 0x10004;
constexpr std::uint32_t kLinkMsgFileData = 0x10005;
constexpr std::uint32_t kLinkMsgGetFile = 0x10006;
constexpr std::uint32_t kLinkMsgDriverFile = 0x10007;
constexpr std::uint32_t kLinkMsgClearProject = 0x10008;
constexpr std::uint32_t kLinkMsgNop0A = 0x1000A;
constexpr std::uint32_t kLinkMsgDownloadBegin = 0x1000C;
constexpr std::uint32_t kLinkMsgDownloadEnd = 0x1000D;
constexpr std::uint32_t kLinkMsgNop0E = 0x1000E;
constexpr std::uint32_t kLinkMsgVersion = 0x10011;
constexpr std::uint32_t kLinkMsgNop12 = 0x10012;
constexpr std::uint32_t kLinkMsgDeleteFile = 0x10013;
constexpr std::uint32_t kLinkMsgNop14 = 0x10014;
constexpr std::uint32_t kLinkMsgCpuType = 0x10015;

class CLinkMessage {
public:
  explicit CLinkMessage(std::uint32_t code) : m_nCode(code) {}
  virtual ~CLinkMessage() = default;
  CLinkMessage(const CLinkMessage&) = delete;
  CLinkMessage& operator=(const CLinkMessage&) = delete;

  // Runs the command. The base sends the common acknowledgement.
  virtual void Handle(CLinkChannel& channel);
  // Reads the command's fields from its payload. The base reads nothing.
  virtual void Parse(std::uint32_t reserved, const BYTE* first, const BYTE* end);

  // The common acknowledgement: a 0x10001 frame with this command's code
  // and the program directory.
  void Acknowledge(CLinkChannel& channel) const;

  std::uint32_t GetCode() const { return m_nCode; }
  // The bytes sent as this message's payload.
  const CByteArray& GetPayload() const { return m_payload; }
  CByteArray& GetPayload() { return m_payload; }

protected:
  std::uint32_t m_nCode;
  CByteArray m_payload;
};

// A new command of that code, or null for a code without a command.
std::unique_ptr<CLinkMessage> MakeLinkMessage(std::uint32_t code);

// Called by the frame parser for every good frame: builds the command of the
// code, lets it parse the payload and queues it on the channel. A code
// without a command builds nothing.
void CreateLinkMessage(CLinkChannel& channel, std::uint32_t code, std::uint32_t reserved, const BYTE* first,
                       const BYTE* end);
