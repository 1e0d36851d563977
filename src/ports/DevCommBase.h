// CDevCommBase: the base of the link devices (UDP, multi-port card, modem).
// A link device is a top-level device that owns one line to its peer
// stations and carries the messages of its child protocol devices over it
// with the message exchange (LinkExchange.h). The base holds what the links
// share: the three property arrays (names, values, option lists whose
// options are joined by the byte 0x01; a value is used by its leading
// number), the control channel 0 that switches the line on and off, the
// collection pass and the messaging object the children use. A subclass
// supplies the line through the link operations below.
#pragma once

#include <cstdint>
#include <memory>

#include "devices/DevObj.h"
#include "devices/LinkFaces.h"
#include "os/Collections.h"
#include "ports/DevCommDispatch.h"
#include "ports/LinkExchange.h"

class CArchive;
class CDevFieldIo;

class CDevCommBase : public CDevObj, public ILinkDevice, protected ILinkLine {
public:
  static constexpr std::uint32_t kLineCheckMs = 10000;
  static constexpr char kOptionSeparator = '\x01';

  CDevCommBase();
  ~CDevCommBase() override;

  // The link devices' archive form: the device base's, then the property
  // names, values and options as text arrays.
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  void Serialize(CArchive& archive) override;

  // Posts a collect whenever enabled; a pass holds enabled at 0, so no tick
  // posts while it runs.
  void OnTick(std::uint32_t tick) override;
  std::uint32_t MsUntilDue(std::uint32_t) const override { return 0; }
  // Sets the last contact to now, then attaches as every device does.
  std::int32_t AttachThread(CThreadCollect* thread) override;
  // The pass: the control check, the line check every 10 s, the exchange,
  // the children's ticks and the exchange again. Always 0.
  std::int32_t Collect(std::int32_t argument) override;

  ILinkDispatch& GetLinkDispatch() override { return m_dispatch; }
  // The published automation form of the messaging object.
  IDispatchObject* GetIDispatch() override { return m_dispatch.IsBound() ? &m_dispatch : nullptr; }
  CDevCommDispatch& GetDispatchObject() { return m_dispatch; }

  // Messages for the children (LinkExchange.h for the results).
  std::int32_t WriteMessage(const BYTE* data, std::int32_t length, std::int32_t budget, std::int32_t tag,
                            const CString& sourceDevice, const CString& targetDevice,
                            const CString& replyAddress);
  std::int32_t ReadMessage(CByteArray& out, std::int32_t budget, std::int32_t keepAll,
                           const CString& ownDevice, CString& sourceAddress, CString& sourceDevice);

  // The control check with its side effects (OpenLine / CloseLine on change).
  bool LinkReady() override;
  // The value test of the control channel alone; true without one.
  bool IsControlOn() override;
  // The device stop flag, or a close message waiting in this thread's queue.
  bool StopRequested() override;
  // False at once, or after the sleep, when the collection thread is stopping.
  bool WaitMs(std::uint32_t milliseconds) override;

  // Property i used as a number: its leading decimal integer, 0 for none.
  std::int32_t GetPropertyNumber(int index) const;
  static std::int32_t LeadingNumber(const CString& text);
  const CString& GetPropertyValue(int index) const;
  void SetPropertyValue(int index, const CString& value);
  const CStringArray& GetPropertyNames() const { return m_names; }
  const CStringArray& GetPropertyValues() const { return m_values; }
  const CStringArray& GetPropertyOptions() const { return m_options; }
  // Replaces the three arrays (what loading does).
  void SetProperties(const CStringArray& names, const CStringArray& values, const CStringArray& options);

  // The last moment the line delivered bytes (or the device attached), in
  // steady seconds (GetSteadySeconds): how long the line has been silent
  // does not change when the calendar clock is set.
  std::int64_t GetLastContact() const { return m_nLastContact; }
  bool GetLineState() const { return m_bLineState != 0; }
  bool IsLineUp() const { return m_bLineUp != 0; }
  CLinkExchange& GetExchange() { return m_exchange; }

  // The link operations a subclass supplies.
  virtual void OpenLine() {}
  virtual void CloseLine() {}
  std::int32_t GetMaxWindow() override { return 64; }
  void ScaleBudget(std::int32_t&) override {}
  std::int32_t GetFragmentSize() override { return 512; }
  std::int32_t GetPollSleep() override { return 1; }
  std::int32_t GetPollStep() override { return 10; }
  void GetOwnAddress(CString&) override {}
  void GetRemoteAddress(CString&) override {}
  virtual std::int32_t Reserved33() { return 0; }
  virtual std::int32_t Reserved34() { return 0; }
  bool ListenBeforeSend() override { return false; }
  void WriteBytes(const CByteArray&, const CString&) override {}
  // The base notes the contact when bytes came; a link reads its line first.
  bool ReadBytes(CByteArray& bytes) override;
  bool CheckLine() override { return true; }
  void EncodeOutgoing(CByteArray&) override {}
  void DecodeIncoming(CByteArray&) override {}

protected:
  // Holds the device's enabled field at 0 for its lifetime (a collection
  // pass, a command), so that no tick posts meanwhile; restores it on every
  // path.
  class CEnabledHold {
  public:
    explicit CEnabledHold(CDevObj& device) : m_device(device), m_saved(device.GetEnabled()) { device.SetEnabled(0); }
    ~CEnabledHold() { m_device.SetEnabled(m_saved); }
    CEnabledHold(const CEnabledHold&) = delete;
    CEnabledHold& operator=(const CEnabledHold&) = delete;

  private:
    CDevObj& m_device;
    std::int32_t m_saved;
  };

  bool LoadTail(CByteStream& stream, CDevLoadContext& context) override;
  void StoreTail(CByteStream& stream) const override;
  // The property names, values and options, both forms.
  bool ExchangeTail(CDevFieldIo& io);
  // Adds one property (the constructor's default table).
  void AddProperty(const CString& name, const CString& value, const CString& options);
  // Options joined by the separator byte.
  static CString JoinOptions(const std::vector<CString>& options);
  // The five serial-line properties of the modem and multi-port card links:
  // port ("2 - COM3"), baud rate by the given options ("8 - 38400"), byte
  // size, parity and stop bits.
  void AddSerialLineProperties(const std::vector<CString>& baudOptions);

  void SetLineUp(bool up) { m_bLineUp = up ? 1 : 0; }

  bool WriteWaiting() override;
  bool CollectChildNamed(const CString& name) override;
  std::uint32_t TickCount() override;
  std::int64_t Seconds() override;

private:
  bool HasControlChannel() const;
  void TickChildren();

  std::uint32_t m_nLastLineCheck = 0;
  std::uint8_t m_bLineState = 0;
  CDevCommDispatch m_dispatch;
  std::int64_t m_nLastContact = 0;
  std::uint8_t m_bLineUp = 1;
  CStringArray m_names;
  CStringArray m_values;
  CStringArray m_options;
  CLinkExchange m_exchange;
};
