// CDevNetDataProtocol: protocol 1 of the protocol device, the network data
// exchange. Two runtimes each hold a table of entries 1 to n (element 0 is
// the status entry); an output entry's data object goes to the peer, an
// input entry's data object takes what the peer sends. A send pass sends
// the changed outputs and asks for the inputs it wants ("NetDataCLT"); the
// peer stores the values and answers the questions ("NetDataAWS"). The
// first five passes that send anything after the start (and after every
// failed write) send every output and ask for every input. The exchange can
// set one runtime's clock from the other's.
//
// Messages are value buffers (ValuePackIo.h). Everything read from the peer
// is bounded by the bytes left: a cut or inflated message is dropped, its
// values are not written, and it is counted.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "os/CString.h"
#include "os/Collections.h"
#include "os/OleDateTime.h"

class CArchive;
class CByteStream;
class CDevFieldIo;
class ILinkDispatch;
class ISystemClockSetter;
class CValuePackReader;
class CValuePackWriter;

// A span given in days as whole seconds (truncated toward zero after a
// small addition that keeps whole seconds whole).
std::int64_t DateToWholeSeconds(double days);

class CDevNetDataProtocol {
public:
  static constexpr std::int32_t kWriteBudgetMs = 2000;
  static constexpr std::int32_t kReadBudgetMs = 10;
  static constexpr std::int32_t kResendPasses = 5;
  static constexpr std::int32_t kEndMark = -1111;
  static constexpr std::int64_t kClockToleranceSeconds = 30;
  static constexpr int kEventStampLength = 16;

  enum Direction : std::int32_t { kInput = 0, kOutput = 1 };
  enum Flag : std::int32_t { kNoRequest = 0, kNextPass = 1, kImmediatePass = 2 };

  struct Entry {
    CString name;
    std::int32_t direction = kInput;
    std::int32_t type = 0;
    std::int32_t peerIndex = 0;
    std::int32_t dataId = -1;
  };

  CDevNetDataProtocol();
  ~CDevNetDataProtocol();
  CDevNetDataProtocol(const CDevNetDataProtocol&) = delete;
  CDevNetDataProtocol& operator=(const CDevNetDataProtocol&) = delete;

  // The project stream form; a load that fails leaves the object as it was.
  bool LoadStream(CByteStream& stream);
  void StoreStream(CByteStream& stream) const;
  // The same items in the same order in the archive's encoding; errors
  // are thrown, and nothing changes then.
  void Serialize(CArchive& archive);

  // 0, or -1 without a link (the status entry then reads 0).
  std::int32_t Init(ILinkDispatch* link);
  // 0, or -1 without a link.
  std::int32_t SendPass();
  // 0 when a message was handled (or dropped for a wrong entry), -1 when none
  // came or it was cut short.
  std::int32_t ReceivePass();
  // "send", "request", "SendNow", "RequestNow" with a range, "SetHandTime".
  std::int32_t RunCommand(const CString& text);

  // Who sets the local clock, and where the local time comes from (the
  // computer's clock unless a test gives another).
  void SetClockSetter(ISystemClockSetter* setter) { m_pClockSetter = setter; }
  void SetClock(std::function<COleDateTime()> clock) { m_clock = std::move(clock); }

  const CString& GetLocalName() const { return m_strLocalName; }
  const CString& GetPeerName() const { return m_strPeerName; }
  std::int32_t GetPeriod() const { return m_nPeriod; }
  std::int32_t GetSendDivider() const { return m_nSendDivider; }
  std::int32_t GetEntryCount() const { return m_nCount; }
  const std::vector<Entry>& GetEntries() const { return m_entries; }
  std::int32_t GetResendCounter() const { return m_nResend; }
  std::int32_t GetValuesSent() const { return m_nValuesSent; }
  std::int32_t GetValuesReceived() const { return m_nValuesReceived; }
  std::int32_t GetRequestFlag(int index) const { return m_requestFlags[static_cast<size_t>(index)]; }
  // Messages dropped because they were cut short or announced more than
  // they held.
  std::int32_t GetBadMessages() const { return m_nBadMessages; }

private:
  // Both forms, one list of items; loading changes nothing unless all were read.
  bool Exchange(CDevFieldIo& io);

  struct Range {
    std::int32_t first = 0;
    std::int32_t last = 0;
  };

  void ReadLocalValues();
  void ApplyReceivedValues();
  void SetStatusValue(std::int32_t value);
  void UpdateStatistics();
  bool ParseRange(const CString& argument, Range& range) const;
  void Mark(const Range& range, std::int32_t direction, std::int32_t flag);
  void ImmediatePass();
  bool IsEntry(std::int32_t e) const { return e >= 1 && e <= m_nCount; }
  bool IsNumericOfDirection(std::int32_t e, std::int32_t direction) const;
  bool IsTextOfDirection(std::int32_t e, std::int32_t direction) const;
  bool OutputChanged(std::int32_t e) const;
  // Appends one value record of output e and notes it as sent.
  void AddValueRecord(CValuePackWriter& message, std::int32_t e);
  std::int32_t OnClientMessage(CValuePackReader& message);
  std::int32_t OnAnswerMessage(CValuePackReader& message);
  void CheckClock(double peerTime);
  COleDateTime Now() const;
  std::int32_t TimeWord() const { return m_nProvidesTime + 2 * m_nTakesTime; }
  bool WriteMessage(const CByteArray& bytes);
  void SizeArrays();

  // Settings.
  CString m_strLocalName;
  CString m_strDescription;
  std::int32_t m_nPeriod = 1000;
  std::int32_t m_nCount = 0;
  std::int32_t m_nSendDivider = 1;
  CString m_strPeerName;
  std::int32_t m_nTakesTime = 0;
  std::int32_t m_nProvidesTime = 0;
  std::vector<Entry> m_entries;  // n + 1

  // Run-time state.
  std::vector<float> m_values;
  std::vector<CString> m_texts;
  std::vector<float> m_sentValues;
  std::vector<CString> m_sentTexts;
  std::vector<std::int32_t> m_requestFlags;
  std::int32_t m_nResend = kResendPasses;
  std::int32_t m_bOnlyRequested = 0;
  ILinkDispatch* m_pLink = nullptr;
  std::int32_t m_nDividerCounter = 0;
  std::int32_t m_nValuesSent = 0;
  std::int32_t m_nValuesReceived = 0;
  std::int32_t m_nBadMessages = 0;

  ISystemClockSetter* m_pClockSetter = nullptr;
  std::function<COleDateTime()> m_clock;
};
