// Link frames: how the link devices carry messages between runtimes. Every
// integer is 32-bit little-endian; n is the body size, t the tail size (8 for
// a fragment, 0 otherwise):
//   0        "000001"             start marker
//   6, 10    length, length       44 + n + t, the frame's size on the wire
//   14, 18   message id, again
//   22, 26   kind, kind           1 fragment, 2 question, 4 answer, 8 cancel
//   30       checksum             16-bit CRC of the body, high half 0
//   34       n
//   38       body                 source name, 0, target name, 0, payload
//   38+n     tail                 fragments: fragment count, fragment index
//   38+n+t   "000002"             end marker
// The checksum is the nibble-table form of CRC-16/ARC with one table entry
// that differs (the last HIGH entry is 0x4600); every peer computes it so.
//
// ParseCommFrames scans a receive buffer: false markers, damaged frames and
// frames of unknown kinds are skipped within the same call (and counted by
// reason), a frame that is not yet complete waits for more bytes unless it
// is longer than 8192, and unexamined bytes never exceed 2560.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "os/CString.h"
#include "os/Collections.h"

class CCommFrameReader;

class CCommFrame {
public:
  enum : std::int32_t { kFragment = 1, kQuestion = 2, kAnswer = 4, kCancel = 8 };
  static constexpr std::uint32_t kFixedBytes = 44;
  static constexpr std::uint32_t kMaxLength = 0xFFFF;

  virtual ~CCommFrame() = default;
  CCommFrame(const CCommFrame&) = delete;
  CCommFrame& operator=(const CCommFrame&) = delete;

  // The CRC of the bytes (0 for none).
  static std::uint16_t Checksum(const BYTE* bytes, size_t count);

  // Appends the frame in the wire layout.
  void AppendTo(CByteArray& out) const;
  // Same body size, checksum and length: a fragment received twice.
  bool IsSame(const CCommFrame& other) const;

  std::int32_t GetKind() const { return m_nKind; }
  std::uint32_t GetLength() const { return m_nLength; }
  std::uint32_t GetChecksumWord() const { return m_nChecksum; }
  // Built: names and payload; read: the payload alone.
  const CByteArray& GetBody() const { return m_body; }
  std::int32_t GetMessageId() const { return m_nMessageId; }
  bool IsInvalid() const { return m_bInvalid != 0; }
  const CString& GetSourceName() const { return m_strSource; }
  const CString& GetTargetName() const { return m_strTarget; }

  // Why the reading of a frame failed (none when it succeeded).
  enum class ReadFault { kNone, kShort, kChecksum, kNames, kKindCheck };
  ReadFault GetReadFault() const { return m_readFault; }

protected:
  // Building: the body from the names and the payload, length and checksum.
  CCommFrame(std::int32_t kind, std::int32_t messageId, const CString& source,
             const CString& target, const BYTE* payload, int payloadSize, std::uint32_t tailBytes);
  // Reading: the fields are filled by Read.
  explicit CCommFrame(std::int32_t kind) : m_nKind(kind) {}
  void Read(CCommFrameReader& reader);

  virtual void ReadTail(CCommFrameReader& reader) = 0;
  virtual void WriteTail(CByteArray& out) const = 0;
  // The kind's own check of a read frame.
  virtual bool KindCheckPasses() const { return true; }

  static void PutWord(CByteArray& out, std::uint32_t value);

private:
  void MarkInvalid(ReadFault fault);
  bool SplitNames();

  std::int32_t m_nKind = 0;
  std::uint32_t m_nLength = kFixedBytes;
  std::uint32_t m_nChecksum = 0;
  CByteArray m_body;
  std::int32_t m_nMessageId = 0;
  std::uint8_t m_bInvalid = 0;
  CString m_strSource;
  CString m_strTarget;
  ReadFault m_readFault = ReadFault::kNone;

  friend std::unique_ptr<CCommFrame> ReadCommFrame(std::int32_t kind, const BYTE* bytes, size_t size);
};

// Kind 1: one fragment of a message.
class CCommFrame1 final : public CCommFrame {
public:
  CCommFrame1(const BYTE* payload, int payloadSize, std::int32_t messageId, std::uint32_t fragmentCount,
              std::uint32_t fragmentIndex, const CString& source, const CString& target);
  explicit CCommFrame1(CCommFrameReader& reader);
  std::uint32_t GetFragmentCount() const { return m_nFragmentCount; }
  std::uint32_t GetFragmentIndex() const { return m_nFragmentIndex; }

protected:
  void ReadTail(CCommFrameReader& reader) override;
  void WriteTail(CByteArray& out) const override;
  bool KindCheckPasses() const override;

private:
  std::uint32_t m_nFragmentCount = 0;
  std::uint32_t m_nFragmentIndex = 0;
};

// Kind 2: asks the addressee about a message.
class CCommFrame2 final : public CCommFrame {
public:
  CCommFrame2(std::int32_t messageId, const CString& source, const CString& target);
  explicit CCommFrame2(CCommFrameReader& reader);

protected:
  void ReadTail(CCommFrameReader&) override {}
  void WriteTail(CByteArray&) const override {}
};

// Kind 4: answers a question with a list of 32-bit values.
class CCommFrame4 final : public CCommFrame {
public:
  CCommFrame4(const BYTE* payload, int payloadSize, std::int32_t messageId, const CString& source,
              const CString& target);
  explicit CCommFrame4(CCommFrameReader& reader);

protected:
  void ReadTail(CCommFrameReader&) override {}
  void WriteTail(CByteArray&) const override {}
  bool KindCheckPasses() const override;
};

// Kind 8: ends (cancels) a message.
class CCommFrame8 final : public CCommFrame {
public:
  CCommFrame8(std::int32_t messageId, const CString& source, const CString& target);
  explicit CCommFrame8(CCommFrameReader& reader);

protected:
  void ReadTail(CCommFrameReader&) override {}
  void WriteTail(CByteArray&) const override {}
};

// Counts of what the scans of one receive buffer skipped, by reason.
struct CCommFrameStats {
  enum Reason {
    kHeaderMismatch,     // a header word and its copy differ
    kBadLength,          // length below 44 or above 65535
    kTooLongIncomplete,  // incomplete and longer than 8192
    kEndMarker,          // no end marker where the length says
    kUnknownKind,
    kChecksum,
    kNames,              // a name's zero byte missing
    kKindCheck,          // fragment numbers or answer payload out of rule
    kShort,              // a field runs past the frame's bytes
    kReasonCount
  };
  std::array<std::uint32_t, kReasonCount> rejected{};
  // Bytes dropped by the 2560-byte rule.
  std::uint64_t droppedBytes = 0;
  std::uint32_t Total() const;
};

// The first valid frame in the buffer (the caller owns it), or none. Removes
// what it consumed or skipped from the buffer; call again until none.
std::unique_ptr<CCommFrame> ParseCommFrames(CByteArray& buffer, CCommFrameStats* stats = nullptr);
