/*
 * Carries whole messages over a line that takes limited frames. WriteMessage puts addresses,
 * device names and a tag before the data, cuts the result into numbered fragments and sends them
 * in bursts, each closed by a question, until the peer's answers cover them all. Incoming bytes
 * gather in one buffer, from which ProcessReceived parses frames, fills reassembly slots, answers
 * questions and queues finished messages. DispatchReceived and ReadMessage work on that queue. A
 * send polls through the same receive path, so messages can arrive and be queued while it waits
 * for its answer.
 */
#include "ports/LinkExchange.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace {

// Polls without an answer before a burst counts as unanswered and its fragments are sent again.
constexpr int kBurstPolls = 100;
constexpr int kMaxRetries = 3;
constexpr std::int32_t kFirstWindow = 10;
constexpr std::int32_t kReadStep = 10;
constexpr std::uint32_t kMaxFragments = 0xFFFF;

bool SameText(const CString& a, const CString& b) { return a.CompareNoCase(b.c_str()) == 0; }

// Low byte first on any machine: -2 becomes FE FF FF FF.
void PutWord(CByteArray& out, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.Add(static_cast<BYTE>((v >> (8 * i)) & 0xFF));
}

// Reverses PutWord byte by byte, so the address needs no alignment; four bytes must be readable.
std::int32_t WordAt(const BYTE* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) |
                                   (static_cast<std::uint32_t>(p[3]) << 24));
}

void PutText(CByteArray& out, const CString& text) {
  out.Append(reinterpret_cast<const BYTE*>(text.c_str()), text.GetLength());
  out.Add(0);
}

bool SameTexts(const CCommMessage& a, const CCommMessage& b) {
  return SameText(a.sourceAddress, b.sourceAddress) && SameText(a.targetAddress, b.targetAddress) &&
         SameText(a.sourceDevice, b.sourceDevice) && SameText(a.targetDevice, b.targetDevice);
}

}  // namespace

// SlotTakes keeps the fragments sorted and free of duplicates, so a full count with each index at
// its own place proves the message whole. Indices 0 and 5 with a count of 2 do not pass.
bool CCommRxSlot::IsComplete() const {
  if (IsFree() || fragments.size() != fragmentCount) return false;
  for (std::size_t i = 0; i < fragments.size(); ++i) {
    if (fragments[i]->GetFragmentIndex() != i) return false;
  }
  return true;
}

void CCommRxSlot::Reset() {
  fragments.clear();
  messageId = -1;
  fragmentCount = 0xFFFFFFFFu;
  claimed = 0;
  heldBytes = 0;
}

// The generator of the Microsoft C runtime's rand: results run from 0 to 32767, and state 1 gives
// 41.
std::int32_t CLinkRandom::Next() {
  m_state = m_state * 214013u + 2531011u;
  return static_cast<std::int32_t>((m_state >> 16) & 0x7FFF);
}

// The list of completed ids starts full of placeholders, so CompleteSlots can drop one and add one
// and keep its length constant.
CLinkExchange::CLinkExchange(ILinkLine& line)
    : m_line(line), m_slots(kSlotCount), m_completed(kCompletedCount, kFreeCompletedId) {}

CLinkExchange::~CLinkExchange() = default;

// --- sending -----------------------------------------------------------------

std::int32_t CLinkExchange::WriteMessage(const BYTE* data, std::int32_t length, std::int32_t budget,
                                         std::int32_t tag, const CString& sourceDevice,
                                         const CString& targetDevice, const CString& replyAddress) {
  if (!m_line.LinkReady()) return kNotReady;
  if (length <= 0) return kDelivered;
  if (!m_line.CheckLine()) return kNotReady;
  std::int32_t scaled = budget;
  m_line.ScaleBudget(scaled);
  const std::int32_t fragmentSize = std::max<std::int32_t>(1, m_line.GetFragmentSize());
  // Larger messages get more budget, one poll step per fragment's worth of data: 1000 bytes at a
  // step of 10 and fragments of 200 add 50.
  const std::int64_t extra =
      static_cast<std::int64_t>(length) * std::max<std::int32_t>(0, m_line.GetPollStep()) / fragmentSize;
  // A send in progress keeps its own budget: a nested write is refused first.
  if (!m_outgoing.IsEmpty() || !m_sendQueue.empty()) return kNotReady;
  // A negative scaled budget counts as 0, and the sum is capped to the 32-bit range.
  m_nWriteBudget = static_cast<std::int32_t>(
      std::min<std::int64_t>(std::numeric_limits<std::int32_t>::max(), std::max<std::int64_t>(0, scaled) + extra));
  CString own, target;
  m_line.GetOwnAddress(own);
  m_line.GetRemoteAddress(target);
  // The line's remote address must be known even when a reply address is given, which replaces it
  // only after this check.
  if (own.IsEmpty() || target.IsEmpty()) return kNotReady;
  if (!replyAddress.IsEmpty()) target = replyAddress;
  // SplitMessage reads the four texts and the tag back in just this order.
  PutText(m_outgoing, own);
  PutText(m_outgoing, target);
  PutText(m_outgoing, sourceDevice);
  PutText(m_outgoing, targetDevice);
  PutWord(m_outgoing, tag);
  m_outgoing.Append(data, length);
  // Encoded as a whole, header included, before it is cut up; the receiver decodes only after
  // joining the fragments.
  m_line.EncodeOutgoing(m_outgoing);
  const std::int32_t result = SendFragments(own, target);
  // A filled buffer marks a send in progress, so leaving it would make each later write return
  // kNotReady.
  m_outgoing.RemoveAll();
  return result;
}

// Joins two draws into one positive id, so 1 and 2 give 65538. The values 0 and -1 and the
// previous id are avoided, -1 being the mark for no message. After eight tries the last draw is
// used as it is.
std::int32_t CLinkExchange::DrawMessageId() {
  if (!m_bSeeded) {
    m_random.Seed(m_line.TickCount());
    m_bSeeded = true;
  }
  std::int32_t id = 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::int32_t r1 = m_random.Next();
    const std::int32_t r2 = m_random.Next();
    id = r1 * 65536 + r2;
    if (id != 0 && id != -1 && id != m_nLastSentId) break;
    // The attempt number is added because the seconds alone would mostly repeat the same seed and
    // so the same id.
    m_random.Seed(static_cast<std::uint32_t>(m_line.Seconds()) + static_cast<std::uint32_t>(attempt));
  }
  m_nLastSentId = id;
  return id;
}

std::int32_t CLinkExchange::SendFragments(const CString& own, const CString& target) {
  if (!m_sendQueue.empty()) return kNotReady;
  const std::int32_t size = std::max<std::int32_t>(1, m_line.GetFragmentSize());
  const std::int32_t total = m_outgoing.GetSize();
  // Rounds up: 1050 bytes in fragments of 500 make 3, the last with 50 bytes.
  const std::uint32_t count = static_cast<std::uint32_t>((total + size - 1) / size);
  // More fragments than a frame can number would never be accepted.
  if (count > kMaxFragments) return kNotReady;
  m_nCurrentId = DrawMessageId();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::int32_t start = static_cast<std::int32_t>(i) * size;
    const std::int32_t n = std::min(size, total - start);
    m_sendQueue.push_back(
        std::make_unique<CCommFrame1>(m_outgoing.GetData() + start, n, m_nCurrentId, count, i, own, target));
  }
  const std::int32_t result = Transmit(own, target);
  m_sendQueue.clear();
  // From here TakeAnswer ignores late answers to this message.
  m_nCurrentId = -1;
  return result;
}

void CLinkExchange::AppendFrame(CByteArray& bytes, const CCommFrame& frame) { frame.AppendTo(bytes); }

void CLinkExchange::SendCancel(const CString& own, const CString& target) {
  CByteArray bytes;
  AppendFrame(bytes, CCommFrame8(m_nCurrentId, own, target));
  m_line.WriteBytes(bytes, target);
  ++m_stats.cancelsSent;
}

// Takes a whole step, or hands back the rest in step and returns false. A budget of 25 with steps
// of 10 goes to 15, then 5, then fails with a step of 5.
bool CLinkExchange::TakeWriteBudget(std::int32_t& step) {
  if (m_nWriteBudget >= step) {
    m_nWriteBudget -= step;
    return true;
  }
  step = m_nWriteBudget;
  m_nWriteBudget = 0;
  return false;
}

bool CLinkExchange::TakeReadBudget(std::int32_t& step) {
  if (m_nReadBudget >= step) {
    // Only a quarter is charged, in whole numbers: a step of 10 costs 2, so a budget of 100 lasts
    // for 46 steps before the remaining 8 is too little.
    m_nReadBudget -= step / 4;
    return true;
  }
  step = m_nReadBudget;
  m_nReadBudget = 0;
  return false;
}

// Each round first judges the burst before it, by the marks TakeAnswer set, then adapts the window
// and sends the fragments still unmarked. There is no limit on rounds as such; the loop ends on
// delivery, an interruption, a failed wait, a spent budget or repeated loss of a lone fragment.
std::int32_t CLinkExchange::Transmit(const CString& own, const CString& target) {
  const std::size_t count = m_sendQueue.size();
  m_acked.assign(count, 0);
  std::int32_t window = kFirstWindow;
  std::vector<std::uint32_t> inFlight;
  int retries = 0;
  if (m_line.ListenBeforeSend()) {
    ReceiveWait(m_line.GetPollSleep());
    std::int32_t wait = 0;
    // Listens until a wait passes without new bytes, so as not to talk into the peer's traffic.
    // The first wait is 10 ms, later ones a random 10 to 110 ms; after 1000 rounds it sends
    // regardless.
    for (int round = 0; round < 1000; ++round) {
      m_random.Seed(m_line.TickCount());
      wait += 10;
      if (!m_line.WaitMs(0)) return kNotReady;
      if (!ReceiveWait(wait)) break;
      wait = m_random.Next() * 10 * 10 / 32767;
    }
  }
  for (;;) {
    if (m_line.WriteWaiting() || !m_line.IsControlOn() || m_line.StopRequested()) return kInterrupted;
    if (!inFlight.empty()) {
      std::size_t lost = 0;
      for (std::uint32_t index : inFlight) lost += m_acked[index] == 0 ? 1 : 0;
      // A lone fragment that stays unmarked gets a random pause of 10 to 810 ms, which keeps two
      // stations from repeating in step. The third such loss in a row gives up.
      if (lost == 1 && inFlight.size() == 1) {
        m_random.Seed(m_line.TickCount());
        ReceiveWait(m_random.Next() * 800 / 32767 + 10);
        if (++retries >= kMaxRetries) return kGaveUp;
      } else {
        retries = 0;
      }
      // Full success widens the window eightfold, from 10 to 80 if the line's maximum allows. More
      // than half lost halves it: 6 of 10 lost gives 5, while 5 of 10 leaves it at 10.
      if (lost == 0) {
        window = std::min<std::int32_t>(window * 8, std::max<std::int32_t>(1, m_line.GetMaxWindow()));
      } else if (lost > inFlight.size() / 2) {
        window = std::max<std::int32_t>(window / 2, 1);
      }
    }
    if (std::all_of(m_acked.begin(), m_acked.end(), [](std::int32_t a) { return a != 0; })) return kDelivered;
    bool failed = false;
    if (!RunBurst(own, target, window, inFlight, failed)) return kNotReady;
    if (failed) {
      SendCancel(own, target);
      return kInterrupted;
    }
  }
}

// Sends the first unmarked fragments up to the window and the closing question in one write, then
// polls for the answer. Without one the marks stay as they were, so Transmit sees the fragments as
// lost. False means a wait was cut short; a spent budget is reported through failed.
bool CLinkExchange::RunBurst(const CString& own, const CString& target, std::int32_t window,
                             std::vector<std::uint32_t>& inFlight, bool& failed) {
  m_nLastWindow = window;
  inFlight.clear();
  for (std::size_t i = 0; i < m_acked.size() && static_cast<std::int32_t>(inFlight.size()) < window; ++i) {
    if (m_acked[i] == 0) inFlight.push_back(static_cast<std::uint32_t>(i));
  }
  CByteArray bytes;
  for (std::uint32_t index : inFlight) AppendFrame(bytes, *m_sendQueue[index]);
  AppendFrame(bytes, CCommFrame2(m_nCurrentId, own, target));
  m_line.WriteBytes(bytes, target);
  ++m_stats.burstsSent;
  const std::int32_t savedBudget = m_nWriteBudget;
  const std::int32_t replies = m_nReplyCounter;
  for (int n = 1;; ++n) {
    ReceiveWait(0);
    if (!m_line.WaitMs(0)) return false;
    ProcessReceived();
    std::int32_t step = m_line.GetPollStep();
    if (!TakeWriteBudget(step)) {
      SendCancel(own, target);
      failed = true;
      break;
    }
    ReceiveWait(step);
    if (m_nReplyCounter != replies || n >= kBurstPolls) break;
  }
  // An answer gives back what this burst used, so the budget limits the time without a reply and
  // not the length of the whole transfer.
  if (m_nReplyCounter != replies) m_nWriteBudget = savedBudget;
  return true;
}

// --- reading the line --------------------------------------------------------

bool CLinkExchange::ReadLineInto() {
  CByteArray chunk;
  m_line.ReadBytes(chunk);
  if (chunk.IsEmpty()) return false;
  // Appended behind what the parser left, so a frame split over two reads is joined again.
  m_receiveBuffer.Append(chunk.GetData(), chunk.GetSize());
  return true;
}

// With zero or less it drains the line, parses as it goes and returns true whatever came. With a
// positive time it only collects bytes, waits the full time after the line falls silent, and
// returns whether more had arrived by then.
bool CLinkExchange::ReceiveWait(std::int32_t milliseconds) {
  const auto sleep = static_cast<std::uint32_t>(std::max<std::int32_t>(0, m_line.GetPollSleep()));
  if (milliseconds <= 0) {
    while (ReadLineInto()) {
      ProcessReceived();
      if (!m_line.WaitMs(sleep)) break;
    }
    return true;
  }
  std::int64_t elapsed = 0;
  while (ReadLineInto()) {
    if (!m_line.WaitMs(sleep)) break;
    // Counts poll steps, not measured time, so that a peer sending without pause cannot hold the
    // loop forever.
    if (elapsed > milliseconds) break;
    elapsed += std::max<std::int32_t>(1, m_line.GetPollStep());
  }
  if (!m_line.WaitMs(static_cast<std::uint32_t>(milliseconds))) return false;
  return ReadLineInto();
}

// True when at least one frame was parsed, even one for another station; callers use it to see
// whether traffic is still coming.
bool CLinkExchange::ProcessReceived() {
  bool parsed = false;
  CString own;
  m_line.GetOwnAddress(own);
  for (;;) {
    // A positive poll sleep only gathers bytes here; zero or less would take the branch of
    // ReceiveWait that calls ProcessReceived again.
    ReceiveWait(m_line.GetPollSleep());
    std::unique_ptr<CCommFrame> frame = ParseCommFrames(m_receiveBuffer, &m_stats.frames);
    if (!frame) break;
    parsed = true;
    HandleFrame(std::move(frame), own);
  }
  CompleteSlots(own);
  return parsed;
}

void CLinkExchange::HandleFrame(std::unique_ptr<CCommFrame> frame, const CString& own) {
  if (!SameText(frame->GetTargetName(), own)) {
    ++m_stats.foreignFrames;
    return;
  }
  switch (frame->GetKind()) {
    case CCommFrame::kFragment:
      // The kind decides the concrete type, and ownership moves on with the cast pointer.
      OfferFragment(std::unique_ptr<CCommFrame1>(static_cast<CCommFrame1*>(frame.release())));
      break;
    case CCommFrame::kQuestion: AnswerQuestion(*frame); break;
    case CCommFrame::kAnswer: TakeAnswer(*frame); break;
    case CCommFrame::kCancel: CancelSlot(frame->GetMessageId()); break;
    default: break;
  }
}

// --- reassembly --------------------------------------------------------------

bool CLinkExchange::SlotTakes(CCommRxSlot& slot, std::unique_ptr<CCommFrame1>& fragment) {
  // A free slot takes on the id and count of the first fragment, whatever its index. False is
  // returned only for another message's id; true means the fragment was stored or dropped.
  if (slot.IsFree()) {
    slot.messageId = fragment->GetMessageId();
    slot.fragmentCount = fragment->GetFragmentCount();
    slot.claimed = 1;
    slot.heldBytes = static_cast<std::uint64_t>(fragment->GetBody().GetSize());
    slot.fragments.push_back(std::move(fragment));
    return true;
  }
  if (slot.messageId != fragment->GetMessageId()) return false;
  // With fewer than three fragments held neither count can be relied on, so both sides are
  // discarded. From three on the slot's count stands.
  if (slot.fragmentCount != fragment->GetFragmentCount() && slot.fragments.size() < 3) {
    slot.Reset();
    fragment.reset();
    return true;
  }
  const std::uint32_t index = fragment->GetFragmentIndex();
  // Finds the place that keeps the list sorted: with 0, 2 and 5 held, index 3 goes before 5.
  auto at = std::find_if(slot.fragments.begin(), slot.fragments.end(),
                         [index](const std::unique_ptr<CCommFrame1>& f) { return f->GetFragmentIndex() >= index; });
  if (at != slot.fragments.end() && (*at)->GetFragmentIndex() == index) {
    // An identical repeat is dropped; a different body under the same index replaces the old one,
    // and the byte total follows.
    if ((*at)->IsSame(*fragment)) {
      fragment.reset();
    } else {
      slot.heldBytes -= static_cast<std::uint64_t>((*at)->GetBody().GetSize());
      slot.heldBytes += static_cast<std::uint64_t>(fragment->GetBody().GetSize());
      *at = std::move(fragment);
    }
    return true;
  }
  // The size has to be read before the move leaves the pointer empty.
  slot.heldBytes += static_cast<std::uint64_t>(fragment->GetBody().GetSize());
  slot.fragments.insert(at, std::move(fragment));
  return true;
}

void CLinkExchange::OfferFragment(std::unique_ptr<CCommFrame1> fragment) {
  // The slot that holds the message first, so that a message is never split
  // over two slots; then a free slot, which moves to the end of the list (the
  // most recently claimed); else the least recently claimed slot is recycled.
  for (CCommRxSlot& slot : m_slots) {
    if (!slot.IsFree() && slot.messageId == fragment->GetMessageId()) {
      SlotTakes(slot, fragment);
      // SlotTakes may just have emptied the slot over a count mismatch.
      if (!slot.IsFree()) CapSlot(slot);
      return;
    }
  }
  auto target = std::find_if(m_slots.begin(), m_slots.end(), [](const CCommRxSlot& s) { return s.IsFree(); });
  if (target == m_slots.end()) {
    target = m_slots.begin();
    ++m_stats.recycledSlots;
  }
  CCommRxSlot slot = std::move(*target);
  m_slots.erase(target);
  // A recycled slot still holds its old message, and SlotTakes would refuse the new id without
  // this.
  slot.Reset();
  SlotTakes(slot, fragment);
  m_slots.push_back(std::move(slot));
  CapSlot(m_slots.back());
}

// The limit covers all slots together, but only the slot that just grew is emptied. Its sender
// then hears -1 to the next question and starts that message again.
void CLinkExchange::CapSlot(CCommRxSlot& slot) {
  std::uint64_t held = 0;
  for (const CCommRxSlot& s : m_slots) held += s.heldBytes;
  if (held <= m_reassemblyCap) return;
  slot.Reset();
  ++m_stats.cappedSlots;
}

// Tells the sender what has arrived: the indices held so far, -2 for a message completed lately,
// or -1 for one unknown here. An id that has dropped out of the completed list also gets -1.
void CLinkExchange::AnswerQuestion(const CCommFrame& question) {
  const std::int32_t id = question.GetMessageId();
  CByteArray list;
  auto slot = std::find_if(m_slots.begin(), m_slots.end(),
                           [id](const CCommRxSlot& s) { return !s.IsFree() && s.messageId == id; });
  if (slot != m_slots.end()) {
    for (const auto& f : slot->fragments) PutWord(list, static_cast<std::int32_t>(f->GetFragmentIndex()));
  } else if (std::find(m_completed.begin(), m_completed.end(), id) != m_completed.end()) {
    PutWord(list, -2);
  } else {
    PutWord(list, -1);
  }
  CByteArray bytes;
  // The question's target answers its source, so the two names change places.
  AppendFrame(bytes, CCommFrame4(list.GetData(), list.GetSize(), id, question.GetTargetName(),
                                 question.GetSourceName()));
  m_line.WriteBytes(bytes, question.GetSourceName());
  ++m_stats.answersSent;
}

void CLinkExchange::TakeAnswer(const CCommFrame& answer) {
  if (answer.GetMessageId() != m_nCurrentId || m_nCurrentId == -1) return;
  // Counted before the payload is checked, so even an unusable answer ends the polling in
  // RunBurst.
  ++m_nReplyCounter;
  const CByteArray& payload = answer.GetBody();
  if (payload.IsEmpty() || payload.GetSize() % 4 != 0) return;
  const std::int32_t first = WordAt(payload.GetData());
  if (first == -2) {
    std::fill(m_acked.begin(), m_acked.end(), 1);
    return;
  }
  // An answer lists everything the peer holds, so it replaces the earlier marks; fragments the
  // peer has lost since are sent again.
  std::fill(m_acked.begin(), m_acked.end(), 0);
  if (first == -1) return;
  for (int at = 0; at + 4 <= payload.GetSize(); at += 4) {
    const std::int32_t v = WordAt(payload.GetData() + at);
    // Indices outside the current message are ignored.
    if (v >= 0 && static_cast<std::size_t>(v) < m_acked.size()) m_acked[static_cast<std::size_t>(v)] = 1;
  }
}

// One match is enough, as OfferFragment never spreads a message over two slots.
void CLinkExchange::CancelSlot(std::int32_t messageId) {
  for (CCommRxSlot& slot : m_slots) {
    if (!slot.IsFree() && slot.messageId == messageId) {
      slot.Reset();
      return;
    }
  }
}

// Null when a text lacks its terminator or fewer than four bytes remain for the tag; empty texts
// and empty data are accepted. Texts of 1, 1, 0 and 1 characters put the tag at byte 7 and the
// data at 11.
std::unique_ptr<CCommMessage> CLinkExchange::SplitMessage(const CByteArray& bytes) {
  auto message = std::make_unique<CCommMessage>();
  CString* texts[4] = {&message->sourceAddress, &message->targetAddress, &message->sourceDevice,
                       &message->targetDevice};
  const int size = bytes.GetSize();
  const char* p = reinterpret_cast<const char*>(bytes.GetData());
  int at = 0;
  for (CString* text : texts) {
    int end = at;
    while (end < size && p[end] != 0) ++end;
    if (end >= size) return nullptr;
    *text = CString(p + at, end - at);
    at = end + 1;
  }
  if (size - at < 4) return nullptr;
  message->tag = WordAt(bytes.GetData() + at);
  at += 4;
  message->data.Append(bytes.GetData() + at, size - at);
  return message;
}

void CLinkExchange::CompleteSlots(const CString& own) {
  for (CCommRxSlot& slot : m_slots) {
    if (!slot.IsComplete()) continue;
    try {
      m_completed.pop_back();
      // Noted before decoding, so the sender hears -2 and stops even if the message then proves
      // malformed or foreign.
      m_completed.push_front(slot.messageId);
      CByteArray joined;
      for (const auto& f : slot.fragments) joined.Append(f->GetBody().GetData(), f->GetBody().GetSize());
      slot.Reset();
      m_line.DecodeIncoming(joined);
      std::unique_ptr<CCommMessage> message = SplitMessage(joined);
      if (!message) {
        ++m_stats.malformedMessages;
      } else if (!SameText(message->targetAddress, own)) {
        ++m_stats.foreignMessages;
      } else {
        Enqueue(std::move(message));
      }
    } catch (const std::exception&) {
      // One message that cannot be built loses only itself.
      slot.Reset();
      ++m_stats.malformedMessages;
    }
  }
}

void CLinkExchange::Enqueue(std::unique_ptr<CCommMessage> message) {
  // A message with tag 0 replaces the first queued one with the same four texts, so only the
  // latest waits. If the queue is still at the limit, the oldest with tag 0 makes room; other tags
  // are not pushed out here.
  if (message->tag == 0) {
    auto same = std::find_if(m_queue.begin(), m_queue.end(),
                             [&](const std::unique_ptr<CCommMessage>& q) { return SameTexts(*q, *message); });
    if (same != m_queue.end()) m_queue.erase(same);
    if (m_queue.size() >= kTagZeroLimit) {
      auto oldest = std::find_if(m_queue.begin(), m_queue.end(),
                                 [](const std::unique_ptr<CCommMessage>& q) { return q->tag == 0; });
      if (oldest != m_queue.end()) m_queue.erase(oldest);
    }
  }
  // Serials identify a message while positions in the queue change.
  message->serial = m_nextSerial++;
  m_queue.push_back(std::move(message));
  // The clearing takes the message just added with it.
  if (m_queue.size() >= kQueueClearAt) {
    m_queue.clear();
    ++m_stats.queueClears;
  }
}

bool CLinkExchange::RemoveQueued(std::uint64_t serial) {
  auto it = std::find_if(m_queue.begin(), m_queue.end(),
                         [serial](const std::unique_ptr<CCommMessage>& q) { return q->serial == serial; });
  if (it == m_queue.end()) return false;
  m_queue.erase(it);
  return true;
}

// --- handing messages on -----------------------------------------------------

std::int32_t CLinkExchange::DispatchReceived() {
  while (!m_queue.empty()) {
    // Serial and name are copied first, so nothing depends on the entry staying in place during
    // the call to the child.
    const std::uint64_t serial = m_queue.back()->serial;
    const CString device = m_queue.back()->targetDevice;
    if (m_line.CollectChildNamed(device)) {
      RemoveQueued(serial);
      return 1;
    }
    RemoveQueued(serial);
    ++m_stats.unclaimedMessages;
  }
  return 0;
}

// Goes on as long as frames keep arriving, handing over a message after each pass. The first pass
// without a frame makes the last handover and gives the result.
std::int32_t CLinkExchange::Exchange() {
  for (;;) {
    ReceiveWait(5);
    if (!m_line.WaitMs(0)) return 0;
    if (!ProcessReceived()) return DispatchReceived();
    DispatchReceived();
    // Allows up to five waits of 5 ms for more bytes before the next pass.
    for (int i = 0; i < 5; ++i) {
      if (ReceiveWait(5)) break;
    }
  }
}

std::int32_t CLinkExchange::ReadMessage(CByteArray& out, std::int32_t budget, std::int32_t keepAll,
                                        const CString& ownDevice, CString& sourceAddress,
                                        CString& sourceDevice) {
  if (!m_line.LinkReady()) return kNone;
  m_nReadBudget = budget;
  m_line.ScaleBudget(m_nReadBudget);
  if (ownDevice.IsEmpty()) return kNone;
  const auto forMe = [&](const std::unique_ptr<CCommMessage>& q) { return SameText(q->targetDevice, ownDevice); };
  // Without keepAll the older messages for this device are dropped and only the newest is kept;
  // other devices' messages stay.
  if (keepAll == 0) {
    auto newest = std::find_if(m_queue.rbegin(), m_queue.rend(), forMe);
    if (newest != m_queue.rend()) {
      const std::uint64_t keep = (*newest)->serial;
      m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                   [&](const std::unique_ptr<CCommMessage>& q) { return forMe(q) && q->serial != keep; }),
                    m_queue.end());
    }
  }
  for (;;) {
    auto found = std::find_if(m_queue.begin(), m_queue.end(), forMe);
    if (found != m_queue.end()) {
      // The message is copied and stays queued, so a second read finds it again; DispatchReceived
      // removes it by serial once the child has claimed it.
      out.Copy((*found)->data);
      sourceAddress = (*found)->sourceAddress;
      sourceDevice = (*found)->sourceDevice;
      return kDelivered;
    }
    std::int32_t step = kReadStep;
    if (!TakeReadBudget(step)) return kNone;
    ReceiveWait(step);
    if (!m_line.WaitMs(0)) return kNone;
    bool parsed = false;
    while (ProcessReceived()) {
      parsed = true;
      // Waits up to ten poll sleeps for the next bytes, so a message in several bursts is taken in
      // one go.
      for (int i = 0; i < 10; ++i) {
        if (ReceiveWait(m_line.GetPollSleep())) break;
      }
    }
    // Gives back the full 10 although only 2 were charged, so the wait lengthens while frames keep
    // coming.
    if (parsed) m_nReadBudget += step;
  }
}
