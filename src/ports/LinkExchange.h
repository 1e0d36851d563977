// The message exchange that every link device speaks with its peer stations.
// A message names its source and target station and device:
//   source address, 0, target address, 0, source device, 0, target device, 0,
//   tag (32-bit little-endian; 0: a newer message with the same four texts
//   replaces it), data
// It is cut into fragments (kind-1 frames of GetFragmentSize bytes) that go
// out in bursts, each burst followed by a question (kind 2); the peer answers
// (kind 4) with the fragment indices it holds, -2 when it completed the
// message, -1 when it does not know it. The window grows eightfold after a
// clean burst (up to GetMaxWindow) and halves when more than half was lost;
// a lone fragment left unanswered is retried after a random pause, three
// times at most. A write whose budget runs out tells the peer to drop the
// partial message with cancel frames (kind 8).
//
// The receiving side keeps 12 reassembly slots and the ids of the 12 last
// completed messages, caps the bytes held in reassembly, and queues finished
// messages until the addressed child device takes them.
//
// Everything runs on the link's collection thread; the link device supplies
// the line and the thread's services through ILinkLine. Waits go through
// ILinkLine::WaitMs, so a test drives the exchange on an injected clock.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "devices/CommFrame.h"
#include "os/CString.h"
#include "os/Collections.h"

// What the exchange needs of its link device and its thread.
class ILinkLine {
public:
  virtual ~ILinkLine() = default;
  virtual std::int32_t GetMaxWindow() = 0;
  virtual void ScaleBudget(std::int32_t& budget) = 0;
  virtual std::int32_t GetFragmentSize() = 0;
  virtual std::int32_t GetPollSleep() = 0;
  virtual std::int32_t GetPollStep() = 0;
  virtual void GetOwnAddress(CString& address) = 0;
  virtual void GetRemoteAddress(CString& address) = 0;
  virtual bool ListenBeforeSend() = 0;
  virtual void WriteBytes(const CByteArray& bytes, const CString& target) = 0;
  virtual bool ReadBytes(CByteArray& bytes) = 0;
  virtual bool CheckLine() = 0;
  virtual void EncodeOutgoing(CByteArray& message) = 0;
  virtual void DecodeIncoming(CByteArray& message) = 0;
  // The control check with its side effects, and without them.
  virtual bool LinkReady() = 0;
  virtual bool IsControlOn() = 0;
  // The device stop flag, or a close message waiting in the thread's queue.
  virtual bool StopRequested() = 0;
  // False at once, or after the sleep, when the thread's own stop flag is set.
  virtual bool WaitMs(std::uint32_t milliseconds) = 0;
  // A write message waits in the thread's queue (looked at, not removed).
  virtual bool WriteWaiting() = 0;
  // Runs the first child of that name (without case) with Collect(1);
  // false when there is none.
  virtual bool CollectChildNamed(const CString& name) = 0;
  // The millisecond tick and whole seconds of the clock.
  virtual std::uint32_t TickCount() = 0;
  virtual std::int64_t Seconds() = 0;
};

// One reassembled message.
struct CCommMessage {
  virtual ~CCommMessage() = default;
  std::int32_t tag = 0;
  CString sourceAddress;
  CString targetAddress;
  CString sourceDevice;
  CString targetDevice;
  CByteArray data;
  std::uint64_t serial = 0;  // tells queued messages apart
};

// One partial incoming message.
struct CCommRxSlot {
  std::int32_t messageId = -1;
  std::uint32_t fragmentCount = 0xFFFFFFFFu;
  std::int32_t claimed = 0;
  std::vector<std::unique_ptr<CCommFrame1>> fragments;  // ascending index
  std::uint64_t heldBytes = 0;
  bool IsFree() const { return claimed == 0; }
  bool IsComplete() const;
  void Reset();
};

// The 0..32767 generator of the message ids and retry pauses.
class CLinkRandom {
public:
  void Seed(std::uint32_t seed) { m_state = seed; }
  std::int32_t Next();

private:
  std::uint32_t m_state = 1;
};

// What the exchange dropped or cleared, counted.
struct CLinkStats {
  CCommFrameStats frames;           // rejected by the codec
  std::uint32_t foreignFrames = 0;  // addressed to another station
  std::uint32_t recycledSlots = 0;  // a 13th message took the oldest slot
  std::uint32_t cappedSlots = 0;    // reset for holding too many bytes
  std::uint32_t malformedMessages = 0;
  std::uint32_t foreignMessages = 0;
  std::uint32_t unclaimedMessages = 0;  // no child of that name
  std::uint32_t queueClears = 0;
  std::uint32_t answersSent = 0;
  std::uint32_t burstsSent = 0;
  std::uint32_t cancelsSent = 0;
};

class CLinkExchange {
public:
  enum : std::int32_t { kDelivered = 0, kGaveUp = 1, kNone = 3, kNotReady = 4, kInterrupted = 5 };
  static constexpr int kSlotCount = 12;
  static constexpr int kCompletedCount = 12;
  static constexpr std::int32_t kFreeCompletedId = 0xFFFFFF;
  static constexpr std::size_t kQueueClearAt = 160;
  static constexpr std::size_t kTagZeroLimit = 16;
  static constexpr std::uint64_t kDefaultReassemblyCap = 8u << 20;

  explicit CLinkExchange(ILinkLine& line);
  ~CLinkExchange();
  CLinkExchange(const CLinkExchange&) = delete;
  CLinkExchange& operator=(const CLinkExchange&) = delete;

  std::int32_t WriteMessage(const BYTE* data, std::int32_t length, std::int32_t budget, std::int32_t tag,
                            const CString& sourceDevice, const CString& targetDevice,
                            const CString& replyAddress);
  std::int32_t ReadMessage(CByteArray& out, std::int32_t budget, std::int32_t keepAll,
                           const CString& ownDevice, CString& sourceAddress, CString& sourceDevice);
  std::int32_t Exchange();

  // Steps, open for the link device and the tests.
  bool ReceiveWait(std::int32_t milliseconds);
  bool ProcessReceived();
  std::int32_t DispatchReceived();

  void SetReassemblyCap(std::uint64_t bytes) { m_reassemblyCap = bytes; }
  const CLinkStats& GetStats() const { return m_stats; }
  std::int32_t GetReplyCounter() const { return m_nReplyCounter; }
  std::int32_t GetCurrentMessageId() const { return m_nCurrentId; }
  std::size_t GetQueueSize() const { return m_queue.size(); }
  const std::deque<std::unique_ptr<CCommMessage>>& GetQueue() const { return m_queue; }
  const std::vector<CCommRxSlot>& GetSlots() const { return m_slots; }
  const std::deque<std::int32_t>& GetCompletedIds() const { return m_completed; }
  // The window of the last burst sent.
  std::int32_t GetLastWindow() const { return m_nLastWindow; }

private:
  std::int32_t SendFragments(const CString& own, const CString& target);
  std::int32_t Transmit(const CString& own, const CString& target);
  // One burst and its wait for an answer; false when the thread's stop
  // flag ended it, failed when the write budget ran out.
  bool RunBurst(const CString& own, const CString& target, std::int32_t window,
                std::vector<std::uint32_t>& inFlight, bool& failed);
  void SendCancel(const CString& own, const CString& target);
  void AppendFrame(CByteArray& bytes, const CCommFrame& frame);
  std::int32_t DrawMessageId();
  bool TakeWriteBudget(std::int32_t& step);
  bool TakeReadBudget(std::int32_t& step);
  bool ReadLineInto();

  void HandleFrame(std::unique_ptr<CCommFrame> frame, const CString& own);
  void OfferFragment(std::unique_ptr<CCommFrame1> fragment);
  // Whether the slot takes the fragment (and with it its ownership).
  bool SlotTakes(CCommRxSlot& slot, std::unique_ptr<CCommFrame1>& fragment);
  void CapSlot(CCommRxSlot& slot);
  void AnswerQuestion(const CCommFrame& question);
  void TakeAnswer(const CCommFrame& answer);
  void CancelSlot(std::int32_t messageId);
  void CompleteSlots(const CString& own);
  std::unique_ptr<CCommMessage> SplitMessage(const CByteArray& bytes);
  void Enqueue(std::unique_ptr<CCommMessage> message);
  bool RemoveQueued(std::uint64_t serial);

  ILinkLine& m_line;
  CByteArray m_outgoing;
  std::deque<std::unique_ptr<CCommMessage>> m_queue;  // oldest first
  std::int32_t m_nReadBudget = 0;
  std::int32_t m_nWriteBudget = 0;
  std::vector<std::unique_ptr<CCommFrame1>> m_sendQueue;
  std::vector<CCommRxSlot> m_slots;     // least recently claimed first
  std::deque<std::int32_t> m_completed;  // newest first
  std::int32_t m_nCurrentId = -1;
  std::int32_t m_nLastSentId = -1;
  std::vector<std::int32_t> m_acked;
  CByteArray m_receiveBuffer;
  std::int32_t m_nReplyCounter = 0;
  std::int32_t m_nLastWindow = 0;
  std::uint64_t m_reassemblyCap = kDefaultReassemblyCap;
  std::uint64_t m_nextSerial = 1;
  bool m_bSeeded = false;
  CLinkRandom m_random;
  CLinkStats m_stats;
};
