/*
 * Drives a communication line and the child devices that talk over it. A tick merely posts a
 * message; Collect does the work, opening or closing the line as an optional control channel asks,
 * checking it at intervals, and running the message exchange before and after the protocol
 * children. m_bLineState holds the last wanted state, so the line is touched only when that
 * changes. The device's settings are texts in three parallel arrays, and a single routine both
 * loads and stores them.
 */
#include "ports/DevCommBase.h"

#include "devices/DevFieldIo.h"
#include "os/Archive.h"

#include <cctype>
#include <limits>

#include "common/ByteStream.h"
#include "os/Clock.h"
#include "os/Encoding.h"
#include "os/Thread.h"
#include "rtdb/CenterData.h"
#include "rtdb/ChannelLink.h"
#include "script/ThreadCollect.h"

namespace {


}  // namespace

CDevCommBase::CDevCommBase() : m_dispatch(this), m_exchange(*this) {
  // Counting starts at construction, so the first line check comes only after a full interval.
  m_nLastLineCheck = ::GetTickCount();
  SetCollectPeriod(0);
  SetEnabled(1);
}

CDevCommBase::~CDevCommBase() = default;

void CDevCommBase::OnTick(std::uint32_t) {
  if (GetEnabled() != 0) PostToThread(kCollectMessage, GetMessageParam(), 0);
}

std::int32_t CDevCommBase::AttachThread(CThreadCollect* thread) {
  // Attaching counts as a contact, so the time without one is measured from here and not from an
  // older stamp.
  m_nLastContact = GetSteadySeconds();
  return CDevObj::AttachThread(thread);
}

std::int32_t CDevCommBase::Collect(std::int32_t) {
  CEnabledHold hold(*this);
  // While the line is not wanted, the children are not ticked and no messages are exchanged.
  if (!LinkReady()) return 0;
  const std::uint32_t now = ::GetTickCount();
  // The 32-bit tick count wraps after about 49.7 days. When the stored tick is larger than the
  // present one, the interval starts over from now.
  if (m_nLastLineCheck > now) m_nLastLineCheck = now;
  if (now - m_nLastLineCheck > kLineCheckMs) {
    CheckLine();
    m_nLastLineCheck = now;
  }
  m_exchange.Exchange();
  TickChildren();
  // The second run lets messages the children handed over during their tick go on without waiting
  // for the next Collect.
  m_exchange.Exchange();
  return 0;
}

void CDevCommBase::TickChildren() {
  const std::uint32_t tick = ::GetTickCount();
  for (int i = 0; i < GetChildCount(); ++i) {
    CDevObj* child = GetChild(i);
    // Children that do not implement the link protocol interface are passed over.
    auto* protocol = dynamic_cast<ILinkProtocolDevice*>(child);
    if (!protocol) continue;
    CDevChildGuard guard(*this, *child);
    protocol->TickFromParent(tick);
  }
}

// Only the first channel can control the line, and a negative data id there means that none is
// assigned.
bool CDevCommBase::HasControlChannel() const {
  return GetChannelCount() > 0 && !GetChannelDataIds().empty() && GetChannelDataIds()[0] >= 0;
}

// Without a control channel the line is always wanted. Otherwise the kind selects how the value is
// read: 1 or -1 as an integer, 2 or -2 as a float, with nonzero meaning on. Any other kind leaves
// the line on.
bool CDevCommBase::IsControlOn() {
  if (!HasControlChannel()) return true;
  const std::int32_t id = GetChannelDataIds()[0];
  const std::int32_t kind = GetChannelKinds().empty() ? 0 : GetChannelKinds()[0];
  CCenterData* center = GetCenterData();
  if (kind == 1 || kind == -1) {
    std::int32_t value = 0;
    // A value that cannot be read means: line not wanted.
    return center && center->GetIntValue(id, value) == 0 && value != 0;
  }
  if (kind == 2 || kind == -2) {
    float value = 0.0f;
    return center && center->GetFloatValue(id, value) == 0 && value != 0.0f;
  }
  return true;
}

// Opens or closes the line only when the wanted state differs from m_bLineState, so calling this
// on every round does not reopen it. The result says that the line is wanted; whether OpenLine
// succeeded is not looked at.
bool CDevCommBase::LinkReady() {
  if (HasControlChannel()) {
    const std::uint8_t state = IsControlOn() ? 1 : 0;
    if (state != m_bLineState) {
      m_bLineState = state;
      if (state == 1) {
        OpenLine();
      } else {
        CloseLine();
      }
    }
    return state != 0;
  }
  if (m_bLineState == 0) {
    OpenLine();
    m_bLineState = 1;
  }
  return true;
}

bool CDevCommBase::StopRequested() {
  if (g_bStopDevices.load() != 0) return true;
  MSG msg{};
  // PM_NOREMOVE leaves the close message in the queue for the message loop. The peek sees only the
  // calling thread's own queue.
  return ::PeekMessage(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE) != FALSE;
}

bool CDevCommBase::WriteWaiting() {
  MSG msg{};
  return ::PeekMessage(&msg, nullptr, WMD_DEVICE_WRITE, WMD_DEVICE_WRITE, PM_NOREMOVE) != FALSE;
}

// False means the thread is stopping and the caller should give up its work. The sleep itself is
// not cut short, so a long wait delays the stop by as much.
bool CDevCommBase::WaitMs(std::uint32_t milliseconds) {
  const CThreadCollect* thread = GetCollectThread();
  if (thread && thread->IsStopping()) return false;
  ::Sleep(milliseconds);
  return !(thread && thread->IsStopping());
}

// Reads nothing itself; it only notes the time of contact when bytes has content. An empty array
// is no failure.
bool CDevCommBase::ReadBytes(CByteArray& bytes) {
  if (!bytes.IsEmpty()) m_nLastContact = GetSteadySeconds();
  return true;
}

// Names are compared without regard to case and the first match is taken. True says that the child
// was found, not how its collection went.
bool CDevCommBase::CollectChildNamed(const CString& name) {
  for (int i = 0; i < GetChildCount(); ++i) {
    CDevObj* child = GetChild(i);
    if (child->GetName().CompareNoCase(name.c_str()) == 0) {
      CollectChild(*child, 1);
      return true;
    }
  }
  return false;
}

std::uint32_t CDevCommBase::TickCount() { return ::GetTickCount(); }
std::int64_t CDevCommBase::Seconds() { return GetClockSeconds(); }

std::int32_t CDevCommBase::WriteMessage(const BYTE* data, std::int32_t length, std::int32_t budget,
                                        std::int32_t tag, const CString& sourceDevice,
                                        const CString& targetDevice, const CString& replyAddress) {
  return m_exchange.WriteMessage(data, length, budget, tag, sourceDevice, targetDevice, replyAddress);
}

std::int32_t CDevCommBase::ReadMessage(CByteArray& out, std::int32_t budget, std::int32_t keepAll,
                                       const CString& ownDevice, CString& sourceAddress, CString& sourceDevice) {
  return m_exchange.ReadMessage(out, budget, keepAll, ownDevice, sourceAddress, sourceDevice);
}

// Takes the number an option text begins with: "8 - 38400" gives 8. Leading blanks and one sign
// are accepted; a text without digits there gives 0.
std::int32_t CDevCommBase::LeadingNumber(const CString& text) {
  const std::string& s = text.str();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  std::int64_t value = 0;
  bool digits = false;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    digits = true;
    value = value * 10 + (s[i] - '0');
    // Checking after each digit keeps the 64-bit value from overflowing on long texts. The limit
    // applies before the sign, so "-2147483648" gives 0 as well.
    if (value > std::numeric_limits<std::int32_t>::max()) return 0;
  }
  if (!digits) return 0;
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::int32_t CDevCommBase::GetPropertyNumber(int index) const { return LeadingNumber(GetPropertyValue(index)); }

const CString& CDevCommBase::GetPropertyValue(int index) const {
  // The result is a reference, so an index out of range needs an empty text that outlives the
  // call.
  static const CString kNone;
  return index >= 0 && index < m_values.GetSize() ? m_values[index] : kNone;
}

void CDevCommBase::SetPropertyValue(int index, const CString& value) {
  if (index >= 0 && index < m_values.GetSize()) m_values[index] = value;
}

void CDevCommBase::SetProperties(const CStringArray& names, const CStringArray& values,
                                 const CStringArray& options) {
  m_names = names;
  m_values = values;
  m_options = options;
}

// The three arrays belong together by index, so each property adds one entry to all of them, even
// when its options are empty.
void CDevCommBase::AddProperty(const CString& name, const CString& value, const CString& options) {
  m_names.Add(name);
  m_values.Add(value);
  m_options.Add(options);
}

CString CDevCommBase::JoinOptions(const std::vector<CString>& options) {
  CString joined;
  for (size_t i = 0; i < options.size(); ++i) {
    if (i > 0) joined += kOptionSeparator;
    joined += options[i];
  }
  return joined;
}

// The order of the AddProperty calls fixes the indexes by which the settings are read later. The
// leading number is the option's position, not the quantity: "2 - COM3" is port 3, and sizes[3] is
// 8 data bits. The baud default is fixed here, so baudOptions should list 38400 under number 8 to
// agree with it.
void CDevCommBase::AddSerialLineProperties(const std::vector<CString>& baudOptions) {
  std::vector<CString> ports;
  for (int i = 0; i < 8; ++i) {
    CString option;
    option.Format("%d - COM%d", i, i + 1);
    ports.push_back(option);
  }
  const CString bit = GbkFromUtf8("位");
  const std::vector<CString> sizes = {"0 - 5" + bit, "1 - 6" + bit, "2 - 7" + bit, "3 - 8" + bit};
  const std::vector<CString> parities = {"0 - " + GbkFromUtf8("无校验"), "1 - " + GbkFromUtf8("奇校验"),
                                         "2 - " + GbkFromUtf8("偶校验")};
  const std::vector<CString> stops = {"0 - 1" + bit, "1 - 2" + bit};
  AddProperty(GbkFromUtf8("串口端口号*"), "2 - COM3", JoinOptions(ports));
  AddProperty(GbkFromUtf8("通讯波特率*"), "8 - 38400", JoinOptions(baudOptions));
  AddProperty(GbkFromUtf8("数据位位数*"), sizes[3], JoinOptions(sizes));
  AddProperty(GbkFromUtf8("数据校验方式*"), parities[0], JoinOptions(parities));
  AddProperty(GbkFromUtf8("停止位位数*"), stops[0], JoinOptions(stops));
}

// Loads or stores, as io directs, in the order names, values, options, which is the stored layout.
// It works on copies, so a load that fails halfway leaves the present properties unchanged.
bool CDevCommBase::ExchangeTail(CDevFieldIo& io) {
  std::vector<CString> names = m_names.vec();
  std::vector<CString> values = m_values.vec();
  std::vector<CString> options = m_options.vec();
  if (!io.Texts(names) || !io.Texts(values) || !io.Texts(options)) return false;
  if (!io.IsLoading()) return true;
  CStringArray n, v, o;
  n.vec() = std::move(names);
  v.vec() = std::move(values);
  o.vec() = std::move(options);
  SetProperties(n, v, o);
  return true;
}

bool CDevCommBase::LoadTail(CByteStream& stream, CDevLoadContext&) {
  CDevStreamIo io(stream);
  return ExchangeTail(io);
}

void CDevCommBase::StoreTail(CByteStream& stream) const {
  CDevStreamIo io(stream);
  // ExchangeTail is not const because loading replaces the arrays; when storing it returns before
  // that step, so the object is not changed.
  const_cast<CDevCommBase*>(this)->ExchangeTail(io);
}

void CDevCommBase::Serialize(CArchive& archive) {
  // The base class's part comes first in the archive, for loading and storing alike.
  CDevObj::Serialize(archive);
  CDevArchiveIo io(archive);
  ExchangeTail(io);
}

// The base is never built by itself: its record creates nothing.
const CRuntimeClass CDevCommBase::kClass{"CDevCommBase", 0, &CDevObj::kClass, nullptr};
