// The plain C views of the runtime's arrays and of a device's property
// stream that a driver library reads and writes in place during a call
// (DriverAbi.h). Each view wraps the runtime's own container; the view's
// C record is what the driver receives. A view lives on the caller's stack
// for the duration of the call, except the property stream, which the
// driver module owns.
#pragma once

#include <cstdint>
#include <vector>

#include "devices/DriverAbi.h"
#include "os/Collections.h"
#include "os/CString.h"

class CDriverTextView {
public:
  // With resizable false the driver cannot change the count.
  explicit CDriverTextView(std::vector<CString>& texts, bool resizable = false);
  CDriverTextView(const CDriverTextView&) = delete;
  CDriverTextView& operator=(const CDriverTextView&) = delete;
  VexoTextArray* Get() { return &m_view; }

private:
  static const char* GetText(const VexoTextArray* self, intptr_t index, intptr_t* length);
  static int32_t SetText(VexoTextArray* self, intptr_t index, const char* text, intptr_t length);
  static int32_t Resize(VexoTextArray* self, intptr_t count);

  VexoTextArray m_view{};
  std::vector<CString>& m_texts;
};

// A one-entry text view over a single text (a device's name, its description).
class CDriverSingleTextView {
public:
  explicit CDriverSingleTextView(CString& text);
  ~CDriverSingleTextView();
  CDriverSingleTextView(const CDriverSingleTextView&) = delete;
  CDriverSingleTextView& operator=(const CDriverSingleTextView&) = delete;
  VexoTextArray* Get() { return m_view.Get(); }

private:
  CString& m_text;
  std::vector<CString> m_one;
  CDriverTextView m_view;
};

class CDriverIntView {
public:
  explicit CDriverIntView(std::vector<std::int32_t>& items, bool resizable = false);
  CDriverIntView(const CDriverIntView&) = delete;
  CDriverIntView& operator=(const CDriverIntView&) = delete;
  VexoIntArray* Get() { return &m_view; }

private:
  static int32_t Resize(VexoIntArray* self, intptr_t count);

  VexoIntArray m_view{};
  std::vector<std::int32_t>& m_items;
};

class CDriverDoubleView {
public:
  explicit CDriverDoubleView(std::vector<double>& items);
  VexoDoubleArray* Get() { return &m_view; }

private:
  VexoDoubleArray m_view{};
};

// The property stream of a driver: a copy of the device's property blob,
// in reading mode at its start. A driver that rewrites its settings starts
// writing at 0; the bytes up to the position are what it stored.
class CDriverPropertyStream {
public:
  explicit CDriverPropertyStream(const CByteArray& blob);
  CDriverPropertyStream(const CDriverPropertyStream&) = delete;
  CDriverPropertyStream& operator=(const CDriverPropertyStream&) = delete;
  VexoPropertyStream* Get() { return &m_view; }

  // The bytes from the start up to the position.
  CByteArray BytesToPosition() const;
  std::int32_t GetPosition() const { return m_position; }
  bool IsStoring() const { return m_storing; }

private:
  static CDriverPropertyStream& Of(const VexoPropertyStream* self);
  static int32_t Read(VexoPropertyStream* self, void* buffer, int32_t length);
  static int32_t Write(VexoPropertyStream* self, const void* data, int32_t length);
  static int32_t ReadInt32(VexoPropertyStream* self, int32_t* value);
  static int32_t WriteInt32(VexoPropertyStream* self, int32_t value);
  static int32_t Position(const VexoPropertyStream* self);
  static int32_t Length(const VexoPropertyStream* self);
  static void BeginWrite(VexoPropertyStream* self);

  VexoPropertyStream m_view{};
  std::vector<std::uint8_t> m_bytes;
  std::int32_t m_position = 0;
  bool m_storing = false;
};
