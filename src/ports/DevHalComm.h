// CDevHalComm: the serial port device (type 28), a top-level device that
// stands for one serial port, possibly with a modem on it. Its children do
// their I/O through it: it registers its line settings with the data
// centre's port registry (devices on one port number share one transport),
// re-applies them before every exchange under the transport's port lock,
// hands its children the line's descriptor, switches to a child's own phone
// number with the modem, and takes text commands that change numbers or the
// port while running. Its automation object (CDevHalCommProxy) is the face
// drivers and automation clients use.
//
// Lock order: the transport's port lock, then the data centre's lock (the
// status texts go to a string data object from inside the transport).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "devices/DevObj.h"
#include "devices/DevPortParent.h"
#include "ports/DevHalCommProxy.h"
#include "ports/HalComm.h"

class CArchive;
class CDevFieldIo;
class CComPortRegistry;

class CDevHalComm : public CDevObj, public IDevPortParent, public IPortStatusSink {
public:
  static constexpr std::int32_t kTypeId = 28;
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  // The archive form: the device base's, then the class's own fields.
  void Serialize(CArchive& archive) override;

  CDevHalComm();
  ~CDevHalComm() override;

  std::int32_t GetDevType() const override { return kTypeId; }
  std::int32_t EditProperties() override { return 1; }
  void StopRun() override;
  void BeginChild(CDevObj& child) override;
  void EndChild(CDevObj& child) override;
  IDispatchObject* GetIDispatch() override { return &m_proxy; }
  IDevPortParent* GetPortParent() override { return this; }
  std::int32_t AttachThread(CThreadCollect* thread) override;
  std::int32_t WriteChannel(std::unique_ptr<CString> text) override;
  std::int32_t Collect(std::int32_t argument) override;

  // IDevPortParent
  std::int32_t OpenPort() override;
  void FillDriverContext(VexoDriverContext& context) override;
  void UseChildPhone(CDevObj& child) override;
  void Connect() override {}

  // Registers the settings and configures the port; a port that does not
  // open is reported to the main window (request 0x802A, text 162).
  void InitPort();
  void ClosePort();
  std::int32_t Transact(CByteArray& data, int mode, int count, int character, int ms);
  // The line's descriptor, 0 while closed or unregistered.
  void GetPortHandle(std::intptr_t* handle);
  void SetPhoneNumber(const CString& phone);
  std::int32_t ChangePort(std::int32_t port);
  std::int32_t Reopen();
  std::int32_t SetBaudRateText(const CString& text);
  std::int32_t SetStopBitsText(const CString& text);
  std::int32_t SetParity(std::int32_t parity);
  // The status sink: the string data object of the status id gets the text.
  void ShowStatus(const CString& text) override;
  static std::int32_t BaudToIndex(std::int32_t baud);
  // Sets the port number and baud index of the registered settings (the next
  // exchange applies them).
  void SetCommParameters(std::int32_t port, std::int32_t baud);

  // The registry to register with (tests; by default the data centre's).
  void SetPortRegistry(CComPortRegistry* registry) { m_pRegistry = registry; }
  CHalCfgComm* GetRegisteredSettings() const { return m_pRegistered; }
  CHalComm* GetTransport() const;
  CDevObj* GetCurrentChild() const { return m_pCurrentChild; }

  // The stored fields.
  std::int32_t m_nReservedSize = 512;
  std::int32_t m_nStopBits = 0;
  std::int32_t m_nPort = 2;
  std::int32_t m_nParity = 0;
  std::int32_t m_nBaudIndex = 6;
  std::int32_t m_nEightBits = 1;
  std::int32_t m_nRings = 1;
  std::vector<CString> m_childPhones;
  std::vector<CString> m_childNames;
  std::int32_t m_nModem = 0;
  std::int32_t m_nHangUpEachChild = 0;  // 0 to 15
  std::int32_t m_nSpeaker = 0;
  std::int32_t m_nRedialBusy = 0;
  std::int32_t m_nRedialCount = 3;
  std::int32_t m_nRedialWait = 60;
  std::int32_t m_nReservedInt = 0;
  CString m_strReserved;
  std::int32_t m_nStatusDataId = -1;
  std::int32_t m_nRtsAroundWrites = 0;
  std::int32_t m_nRtsLead = 0;
  std::int32_t m_nRtsTail = 0;

protected:
  bool LoadTail(CByteStream& stream, CDevLoadContext& context) override;
  void StoreTail(CByteStream& stream) const override;
  // The fields after the base, both forms, one list.
  bool ExchangeTail(CDevFieldIo& io);

private:
  // The operation on the transport under its port lock; `unregistered`
  // without a transport.
  template <typename Operation>
  std::int32_t UnderPortLock(std::int32_t unregistered, Operation operation);
  CHalCfgComm BuildSettings();
  // The index of the child's own phone number, or -1.
  int ChildPhoneIndex(const CDevObj& child) const;
  // Under the port lock: the registered phone number := phone, Configure.
  void ApplyPhone(const CString& phone, bool onlyWhenDifferent);
  void ChangeChildPhone(const CString& argument);
  void ReportInitFailure();

  CDevObj* m_pCurrentChild = nullptr;
  CHalCfgComm* m_pRegistered = nullptr;  // owned by the registry
  CComPortRegistry* m_pRegistry = nullptr;
  CDevHalCommProxy m_proxy{*this};
};
