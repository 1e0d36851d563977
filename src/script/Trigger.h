// CTriggerObj: the base of the triggers that say when a strategy block runs,
// the triggers that need no test of their own (user, start, end, interrupt),
// the key trigger, and the factory by type code.
//
// A trigger's strategy field holds the strategy number as read from the
// entry and, once the load has tied it to its block, the block's index.
#pragma once

#include <cstdint>
#include <memory>

class CByteStream;
class IStgyDataAccess;

// Trigger type codes.
constexpr std::int32_t STGY_TRIGGER_USER = 0x30002;
constexpr std::int32_t STGY_TRIGGER_START = 0x30003;
constexpr std::int32_t STGY_TRIGGER_END = 0x30004;
constexpr std::int32_t STGY_TRIGGER_KEY = 0x30005;
constexpr std::int32_t STGY_TRIGGER_LOOP = 0x30006;
constexpr std::int32_t STGY_TRIGGER_EVENT = 0x30007;
constexpr std::int32_t STGY_TRIGGER_ALARM = 0x30008;
constexpr std::int32_t STGY_TRIGGER_INTERRUPT = 0x30009;

// Trigger kinds, by which the load sorts the triggers into the scheduler's
// lists.
constexpr std::int32_t STGY_KIND_START = 0;
constexpr std::int32_t STGY_KIND_EXIT = 1;
constexpr std::int32_t STGY_KIND_LOOP = 2;
constexpr std::int32_t STGY_KIND_USER = 3;
constexpr std::int32_t STGY_KIND_EVENT = 4;
constexpr std::int32_t STGY_KIND_ALARM = 5;
constexpr std::int32_t STGY_KIND_KEY = 6;
constexpr std::int32_t STGY_KIND_INTERRUPT = 7;

class CTriggerObj {
public:
  explicit CTriggerObj(std::int32_t kind) : m_kind(kind) {}
  virtual ~CTriggerObj() = default;
  CTriggerObj(const CTriggerObj&) = delete;
  CTriggerObj& operator=(const CTriggerObj&) = delete;

  // Asked on the strategy thread before a run for the trigger: 1 run, 0 do
  // not run. The base answers 1.
  virtual std::int32_t Confirm(IStgyDataAccess& data);
  // Reads the base members, then the class's own data.
  virtual void LoadFromStream(CByteStream& stream);

  // Base members in stream order.
  std::int32_t m_number = -1;    // the pool limits busy runs per trigger number
  std::int32_t m_strategy = 0;   // strategy number, then the block's index
  std::int32_t m_kind;           // set by the class, replaced by the value read
  std::int32_t m_reserved = 0;
};

class CTriggerUser final : public CTriggerObj {
public:
  CTriggerUser() : CTriggerObj(STGY_KIND_USER) {}
};

class CTriggerStart final : public CTriggerObj {
public:
  CTriggerStart() : CTriggerObj(STGY_KIND_START) {}
};

class CTriggerEnd final : public CTriggerObj {
public:
  CTriggerEnd() : CTriggerObj(STGY_KIND_EXIT) {}
};

class CTriggerInterrupt final : public CTriggerObj {
public:
  CTriggerInterrupt() : CTriggerObj(STGY_KIND_INTERRUPT) {}
  void LoadFromStream(CByteStream& stream) override;
  // Interrupt triggers with these numbers get no thread.
  bool IsReservedNumber() const { return m_interrupt == 2 || (m_interrupt >= 11 && m_interrupt <= 15); }

  std::int32_t m_interrupt = 0;
};

// The rights check of the current user; the users and rights implement it.
class IStgyRightsCheck {
public:
  virtual ~IStgyRightsCheck() = default;
  // True when the current user holds the rights mask (0 allows everyone).
  virtual bool CheckRight(std::uint32_t mask) = 0;
};

class CTriggerKey final : public CTriggerObj {
public:
  CTriggerKey() : CTriggerObj(STGY_KIND_KEY) {}
  void LoadFromStream(CByteStream& stream) override;
  // Same key code (virtual key in the low 16 bits; 1 Shift, 2 Ctrl, 3 both in
  // the high 16 bits) and the current user holds the right mask. Without a
  // rights check only mask 0 is held.
  bool Accepts(std::int32_t keyCode, IStgyRightsCheck* rights) const;

  std::int32_t m_keyCode = 0;
  std::uint32_t m_rightMask = 0;
};

// A new trigger for a code of the table above; none for any other code.
std::unique_ptr<CTriggerObj> CreateTrigger(std::int32_t code);
