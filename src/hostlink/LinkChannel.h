// CLinkChannel: the base of the host-link transports (serial line, TCP
// socket, local copy-data channel). It owns the read loop that drains the
// transport into the input buffer, the frame parser that cuts a framed
// channel's input into commands, the dispatch that runs them, the sending
// of framed replies, and the byte and string operations of the script port
// functions.
//
// Frame parser rules, over the input buffer:
//   - fewer than 18 bytes: wait for more;
//   - no start mark FA FA at the front: drop one byte;
//   - a length above 0x800000: drop 6 bytes, and say on standard error
//     that a frame of that size was refused (once, until a frame is taken
//     again: start marks inside the refused payload claim sizes too);
//   - fewer than length + 18 bytes: wait for more;
//   - check bytes unequal, or unequal to the payload XOR, or no end mark
//     FB FB: drop the whole claimed frame;
//   - otherwise build the command and drop the frame.
// A transport that loses bytes on its way (a serial line) also drops a
// partial frame that stays silent: when no byte has come for the
// transport's silence limit while the input holds the start of a frame, the
// held bytes are dropped and scanning goes on with what comes next, so that
// a frame cut off in the middle does not hold up every later command until
// its claimed length has come. Transports without a limit keep a partial
// frame until its claimed length has come.
//
// The input of a framed channel never holds more than the largest frame the
// length check accepts (kMaxLinkInput): the read loop stops taking bytes
// from the transport at that size and leaves the rest for the next poll, so
// every frame the parser accepts can complete and no burst is lost.
//
// One poll takes at most kMaxFramesPerPoll frames and handles the commands
// they bring; the frames after them wait in the input for the next poll, so
// that a burst of commands never holds the polling (UI) thread for long.
//
// A transport that changes its connection does so only at the start of a
// poll (BeginLinkPoll) and then drops the input and the queued commands of
// the connection before (DiscardLinkInput): no poll mixes the bytes of two
// connections, and no reply goes to a connection that did not ask.
//
// All of a channel's work runs on the thread that polls it; the script port
// functions reach a channel only under the manager's port lock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "os/Collections.h"
#include "os/CString.h"

class CLinkManager;
class CLinkMessage;

class CLinkChannel {
public:
  // Bytes one Read of the read loop asks for.
  static constexpr int kReadChunk = 4096;
  // Bytes one read of pending input for the script port functions asks for.
  static constexpr int kPortReadChunk = 260;
  // Frames one poll takes from the input at most.
  static constexpr int kMaxFramesPerPoll = 8;

  explicit CLinkChannel(CLinkManager* manager);
  virtual ~CLinkChannel();
  CLinkChannel(const CLinkChannel&) = delete;
  CLinkChannel& operator=(const CLinkChannel&) = delete;

  // Writes the bytes to the transport; the transport's result (-1 when the
  // write failed).
  virtual int Write(const BYTE* data, int count) = 0;
  // Reads at most maxCount bytes that are available now; 0 when none are.
  virtual int Read(BYTE* buffer, int maxCount) = 0;

  // With true the channel becomes its manager's active channel; the framed
  // flag takes the value.
  void SetActive(bool active);
  bool IsFramed() const { return m_bFramed; }
  CLinkManager* GetManager() const { return m_pManager; }

  // The three steps of a poll. ReadLinkInput starts with BeginLinkPoll;
  // ParseLinkFrames takes at most kMaxFramesPerPoll frames;
  // DispatchLinkMessages runs every queued command in arrival order.
  int ReadLinkInput();
  int ParseLinkFrames();
  void DispatchLinkMessages();
  // True while work of the current connection waits: queued commands, or
  // input the last parse left because it had taken its most frames.
  bool HasPendingLinkWork() const { return !m_commands.empty() || m_bMoreFrames; }

  // Frames the message and writes the frame in one call; Write's result.
  int SendLinkPacket(const CLinkMessage& message);

  // Queues a parsed command (the command factory calls this).
  void QueueMessage(std::unique_ptr<CLinkMessage> message);
  size_t GetQueuedMessageCount() const { return m_commands.size(); }

  // The byte and string operations behind the script port functions:
  // 0 done, -1 when the transport failed.
  int WriteByte(BYTE value);
  // Reads pending input, then moves the first buffered byte into out (out
  // unchanged when none is buffered); 0.
  int ReadByte(int& out);
  // Writes the text's bytes and one zero byte.
  int WriteString(const CString& text);
  // Reads pending input, then moves the bytes before the first zero byte
  // into out and drops them with the zero; without a zero byte everything
  // buffered; 0.
  int ReadString(CString& out);
  // Reads pending input; the number of buffered bytes.
  int GetInputCount();
  // Appends the result of one Read of at most kPortReadChunk bytes.
  void ReadPendingInput();

  size_t GetInputSize() const { return m_input.size() - m_inputStart; }

protected:
  // A complete frame whose check bytes and end mark are good: `frame`
  // points at its start mark, the payload follows the 16-byte header.
  // Builds and queues its command.
  virtual void OnLinkFrame(const BYTE* frame, std::uint32_t payloadLength);
  // Called first in every ReadLinkInput: where a transport accepts, drops
  // or replaces its connection. Does nothing here.
  virtual void BeginLinkPoll() {}
  // How long a partial frame may stay silent before it is dropped; 0 (the
  // default): it is kept until its claimed length has come.
  virtual std::uint32_t GetPartialFrameSilenceMs() const { return 0; }
  // Drops the buffered input and every queued command: the connection they
  // came from is gone. Safe from inside a command's Handle (a write that
  // loses the connection).
  void DiscardLinkInput();

private:
  const BYTE* InputData() const { return m_input.data() + m_inputStart; }
  void AppendInput(const BYTE* data, size_t count);
  void ConsumeInput(size_t count);
  // The read loop of ReadLinkInput: the bytes taken from the transport.
  int DrainTransport();
  // After the read loop: notes when bytes came, and drops a partial frame
  // that has been silent for the transport's limit.
  void DropSilentPartialFrame(int bytesRead);
  // The line on standard error for a frame header whose length is over the
  // limit; `frame` points at its start mark.
  void SayOversizedFrame(const BYTE* frame, std::uint32_t payloadLength);

  bool m_bFramed = false;
  std::array<BYTE, kReadChunk> m_readBuffer{};
  // Bytes received and not yet consumed: m_input from m_inputStart on.
  std::vector<BYTE> m_input;
  size_t m_inputStart = 0;
  std::deque<std::unique_ptr<CLinkMessage>> m_commands;
  // Set when the last parse stopped at kMaxFramesPerPoll.
  bool m_bMoreFrames = false;
  // Set when a frame over the limit was said and no frame was taken since.
  bool m_bOversizeSaid = false;
  // When the read loop last took bytes (kept for transports with a
  // silence limit).
  std::uint32_t m_lastInputTick = 0;
  CLinkManager* m_pManager;
};
