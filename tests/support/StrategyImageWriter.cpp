/*
 * Builds the byte image of a set of strategies by hand from blocks of rows and a list of triggers.
 * The functions in stgyimg turn their arguments into elements, each a code and its data bytes;
 * rows gather condition and function elements, and StrategyImageWriter keeps blocks and triggers
 * in the order they were added until Build writes them out. StgyBytes does the encoding
 * throughout, with little-endian 32-bit numbers and length-prefixed texts and blocks. An element's
 * data has no length of its own in the image, so a reader must know from the code how much to
 * take, and the order of fields in each function is part of the format.
 */
#include "support/StrategyImageWriter.h"

// The value is made unsigned before the shifts so that negative numbers give their two's
// complement bytes. The low byte goes first: 0x20002 becomes 02 00 02 00, and -1 becomes four FF
// bytes.
StgyBytes& StgyBytes::Int(std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
  return *this;
}

// The length counts bytes, not characters, and no terminator follows: "ab" gives 02 00 00 00 61
// 62.
StgyBytes& StgyBytes::Text(const std::string& text) {
  Int(static_cast<std::int32_t>(text.size()));
  m_bytes.insert(m_bytes.end(), text.begin(), text.end());
  return *this;
}

// An empty block still takes four bytes, its zero length. Use Raw where the format has no length.
StgyBytes& StgyBytes::Block(const StgyByteVector& bytes) {
  Int(static_cast<std::int32_t>(bytes.size()));
  return Raw(bytes);
}

StgyBytes& StgyBytes::Raw(const StgyByteVector& bytes) {
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

// The condition cell is present even when the list is empty: Build then writes 1 and a count of 0,
// unlike a row without a cell, which gets a single 0.
StgyRowSpec StgyRow(std::vector<StgyElement> conditions, StgyElement function) {
  StgyRowSpec row;
  row.hasConditions = true;
  row.conditions = std::move(conditions);
  row.hasFunction = true;
  row.function = std::move(function);
  return row;
}

// Leaves hasConditions and the condition list at the defaults of StgyRowSpec.
StgyRowSpec StgyRowWithoutCell(StgyElement function) {
  StgyRowSpec row;
  row.hasFunction = true;
  row.function = std::move(function);
  return row;
}

StrategyImageWriter& StrategyImageWriter::AddBlock(StgyBlockSpec block) {
  m_blocks.push_back(std::move(block));
  return *this;
}

StrategyImageWriter& StrategyImageWriter::AddTrigger(StgyElement trigger) {
  m_triggers.push_back(std::move(trigger));
  return *this;
}

// Changes no member, so it may be called again after more blocks or triggers are added. With
// nothing added the image is eight zero bytes, the two counts.
StgyByteVector StrategyImageWriter::Build() const {
  StgyBytes out;
  out.Int(static_cast<std::int32_t>(m_blocks.size()));
  for (const StgyBlockSpec& block : m_blocks) {
    out.Int(static_cast<std::int32_t>(block.rows.size()));
    for (const StgyRowSpec& row : block.rows) {
      // The presence word is written for each row, and the count and elements follow only when it
      // is 1.
      out.Int(row.hasConditions ? 1 : 0);
      if (row.hasConditions) {
        out.Int(static_cast<std::int32_t>(row.conditions.size()));
        for (const StgyElement& c : row.conditions) out.Int(c.code).Raw(c.data);
      }
      out.Int(row.hasFunction ? 1 : 0);
      if (row.hasFunction) out.Int(row.function.code).Raw(row.function.data);
    }
    // The block's name, number and enabled word come after its rows, not before them.
    out.Text(block.name).Int(block.number).Int(block.enabled);
  }
  out.Int(static_cast<std::int32_t>(m_triggers.size()));
  for (const StgyElement& t : m_triggers) out.Int(t.code).Raw(t.data);
  return out.Bytes();
}

namespace stgyimg {
namespace {

// The data is optional because some elements consist of their code alone. The codes are grouped by
// their high word: 1 for functions, 2 for conditions, 3 for triggers.
StgyElement Make(std::int32_t code, const StgyBytes& data = StgyBytes()) { return StgyElement{code, data.Bytes()}; }

// The 16 bytes that begin each trigger's data; the fourth word is fixed at zero. Triggers with
// further fields append them to the returned object.
StgyBytes Base(const TriggerBase& base) {
  StgyBytes b;
  b.Int(base.number).Int(base.strategy).Int(base.kind).Int(0);
  return b;
}

}  // namespace

StgyElement ConnSpc() { return Make(0x20002); }

// The compare block comes first and varies in length, so the eight words behind it have no fixed
// offset. With an empty block the data is 4 + 32 = 36 bytes.
StgyElement ConnData(const ConnDataSpec& s) {
  StgyBytes b;
  b.Block(s.compare).Int(s.dataId).Int(s.dataType).Int(s.selector).Int(s.valueTest).Int(s.thirdTest);
  b.Int(s.alarmTest).Int(s.reserved).Int(s.alarmKind);
  return Make(0x20003, b);
}

StgyElement ConnIF(std::int32_t mode, const StgyByteVector& expression) {
  return Make(0x20004, StgyBytes().Int(mode).Block(expression));
}

StgyElement FuncSpc() { return Make(0x10002); }
StgyElement FuncAddin() { return Make(0x10003); }
StgyElement FuncExit() { return Make(0x10007); }
StgyElement FuncProc() { return Make(0x10008); }
StgyElement FuncSnd() { return Make(0x10009); }
StgyElement FuncSvr() { return Make(0x1000A); }

StgyElement FuncCallStgy(std::int32_t number) { return Make(0x10004, StgyBytes().Int(number)); }

StgyElement FuncDev(const std::string& device, std::int32_t operation, std::int32_t argument, const std::string& text) {
  return Make(0x10006, StgyBytes().Text(device).Int(operation).Int(argument).Text(text));
}

// Each of the three lists has its own count, and they need not match in length. One window with no
// flags or texts gives four words: 1, the window, 0, 0.
StgyElement FuncWnd(const std::vector<std::int32_t>& windows, const std::vector<std::int32_t>& flags,
                    const std::vector<std::string>& texts) {
  StgyBytes b;
  b.Int(static_cast<std::int32_t>(windows.size()));
  for (std::int32_t w : windows) b.Int(w);
  b.Int(static_cast<std::int32_t>(flags.size()));
  for (std::int32_t f : flags) b.Int(f);
  b.Int(static_cast<std::int32_t>(texts.size()));
  for (const std::string& t : texts) b.Text(t);
  return Make(0x1000C, b);
}

StgyElement FuncProg(const StgyByteVector& program) { return Make(0x1000E, StgyBytes().Block(program)); }

StgyElement FuncData(const FuncDataSpec& s) {
  StgyBytes b;
  b.Block(s.value).Block(s.second);
  // No count is written for the limits or for the modes below; their number comes from
  // FuncDataSpec and is part of the layout.
  for (const StgyByteVector& limit : s.limits) b.Block(limit);
  b.Int(s.dataId).Int(s.dataType).Int(s.indirect).Int(s.assign).Int(s.reserved).Int(s.save);
  b.Int(s.acknowledge).Int(s.limitMask);
  for (std::int32_t mode : s.limitModes) b.Int(mode);
  return Make(0x1000D, b);
}

StgyElement FuncTimer(const StgyByteVector& preset, const StgyByteVector& run, const StgyByteVector& reset,
                      std::int32_t elapsedId, std::int32_t outputId) {
  return Make(0x1000B, StgyBytes().Block(preset).Block(run).Block(reset).Int(elapsedId).Int(outputId).Int(0));
}

// Reset comes before preset here, while FuncTimer takes preset first. Both are byte vectors, so
// the compiler will not notice if a caller swaps them.
StgyElement FuncCounter(const StgyByteVector& reset, const StgyByteVector& preset, std::int32_t sourceId,
                        std::int32_t sourceKind, std::int32_t countId, std::int32_t mode, std::int32_t outputId) {
  StgyBytes b;
  b.Block(reset).Block(preset).Int(sourceId).Int(sourceKind).Int(countId).Int(mode).Int(outputId).Int(0);
  return Make(0x10005, b);
}

StgyElement TriggerUser(TriggerBase base) { return Make(0x30002, Base(base)); }
StgyElement TriggerStart(TriggerBase base) { return Make(0x30003, Base(base)); }
StgyElement TriggerEnd(TriggerBase base) { return Make(0x30004, Base(base)); }

StgyElement TriggerKey(TriggerBase base, std::int32_t keyCode, std::uint32_t rightMask) {
  return Make(0x30005, Base(base).Int(keyCode).Int(static_cast<std::int32_t>(rightMask)));
}

// The unit and mode share one word: unit + 1 in the high half and mode in the low half, so unit 2
// with mode 1 gives 0x00030001. The mask keeps a negative mode from spilling into the unit: mode
// -1 with unit 0 gives 0x0001FFFF.
StgyElement TriggerLoop(TriggerBase base, const TriggerLoopSpec& s) {
  const std::int32_t packed =
      static_cast<std::int32_t>((static_cast<std::uint32_t>(s.unit + 1) << 16) | (static_cast<std::uint32_t>(s.mode) & 0xFFFFu));
  StgyBytes b = Base(base);
  b.Int(packed).Int(s.period).Int(s.month).Int(s.day).Int(s.hour).Int(s.minute).Int(s.second).Int(0);
  return Make(0x30006, b);
}

StgyElement TriggerEvent(TriggerBase base, const std::string& dataName, std::int32_t delay, std::int32_t eventKind) {
  StgyBytes b = Base(base);
  // A fixed two-byte block stands between the base and the data name, so the name's length starts
  // at byte 16 + 6 = 22 of the data.
  b.Block({0xAA, 0xBB}).Text(dataName).Int(delay).Int(eventKind);
  return Make(0x30007, b);
}

// The fixed text "alarm" takes 4 + 5 = 9 bytes, which puts the state at byte 16 + 8 + 9 = 33 of
// the data, off any four-byte boundary.
StgyElement TriggerAlarm(TriggerBase base, std::int32_t dataId, std::int32_t groupFlag, std::int32_t state,
                         std::int32_t delay) {
  return Make(0x30008, Base(base).Int(dataId).Int(groupFlag).Text("alarm").Int(state).Int(delay));
}

StgyElement TriggerInterrupt(TriggerBase base, std::int32_t interrupt) {
  return Make(0x30009, Base(base).Int(interrupt));
}

}  // namespace stgyimg
