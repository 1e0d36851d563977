/*
 * Routes reads and sets of an object's properties by property number and then by object type. A
 * value set ends in one Change method per type, which stores the value and, as far as the type
 * calls for it, notifies the main window, writes the links and evaluates the alarms. Sets of the
 * other properties record a bit in the change mask instead. Retaining turns the current value into
 * text, for a group by walking its members. The load methods fill the same fields without any of
 * these effects, so they belong before normal use.
 */
#include "rtdb/DataObj.h"

#include "common/MainWindowMessages.h"
#include "common/TimeFormat.h"
#include "os/Time.h"
#include "rtdb/AlmInfo.h"
#include "rtdb/CenterData.h"
#include "rtdb/ChannelLink.h"
#include "rtdb/DataMethodStack.h"
#include "rtdb/GroupWalk.h"
#include "rtdb/MainWindowPost.h"
#include "rtdb/RtdbTypes.h"
#include "rtdb/ValueText.h"

using namespace rtdb;

namespace {

// The stamp an event text starts with: 14 digits of the local time and "000"
// for the milliseconds.
constexpr const char* kEventStampPattern = "%Y%m%d%H%M%S000";

// An argument that is not marked integer is taken from f, a text argument included.
std::int32_t IntegerOfArg(float f, std::int32_t i, std::int32_t argType) {
  return argType == kArgInteger ? i : TruncateToInt(f);
}

// A float holds whole numbers exactly only up to 2^24: the integer 16777217 becomes 16777216.0.
float FloatOfArg(float f, std::int32_t i, std::int32_t argType) {
  return argType == kArgInteger ? static_cast<float>(i) : f;
}

}  // namespace

CDataObj::CDataObj(CCenterData* center) : m_center(center) {}

CDataObj::~CDataObj() {
  for (CChannelLink* link : m_links) {
    // Must come before NoteDetached, after which the device may free the link. The test below
    // leaves the attachment note alone when it names another centre or another object id.
    link->SetNeeded(false);
    if (link->GetAttachedCenter() == m_center && link->GetAttachedId() == m_id) link->NoteDetached();
  }
  m_links.clear();
}

// --- Properties --------------------------------------------------------------

int CDataObj::GetProperty(int property, float& f, std::int32_t& i, CString& text, std::int32_t& argType) {
  // Each case fills only the results its type of answer needs, and an unknown number fills none,
  // so the caller must set all four beforehand and go by argType afterwards.
  switch (property) {
    case kPropValue:
      // Only a read of the value marks the links; reading a name, bound or text does not keep a
      // channel collected.
      MarkLinksRead();
      GetValue(f, i, text, argType);
      break;
    case kPropName:
      text = m_name;
      argType = kArgText;
      break;
    case kPropMinimum: GetBound(false, f, i, argType); break;
    case kPropMaximum: GetBound(true, f, i, argType); break;
    case kPropFirstText:
      text = m_firstText;
      f = 0.0f;
      i = 0;
      argType = kArgText;
      break;
    case kPropSecondText:
      text = m_secondText;
      argType = kArgText;
      break;
    case kPropRetainedText:
      text = m_retainedText;
      argType = kArgText;
      break;
    case kPropType:
      f = static_cast<float>(m_type);
      i = m_type;
      text.Empty();
      argType = kArgInteger;
      break;
    case kPropUserWord:
      f = static_cast<float>(m_userWord);
      i = m_userWord;
      text.Empty();
      argType = kArgInteger;
      break;
    default:
      if (property < kFirstAlarmProperty || property > kLastProperty) break;
      // Without alarm information just the argument type is answered; f, i and text keep what the
      // caller put in them.
      if (m_alarmInfo)
        m_alarmInfo->GetProperty(property, f, i, text, argType);
      else
        argType = property == kPropAlarmText ? kArgText : kArgFloat;
      break;
  }
  return 0;
}

int CDataObj::SetProperty(int property, float f, std::int32_t i, const CString& text, std::int32_t argType) {
  switch (property) {
    // Value sets leave the change mask alone here, unlike the property cases below.
    case kPropValue:
      switch (m_type) {
        case kTypeInteger:
          // An argument that is neither integer nor float, such as a text, sets 0.
          ChangeInt(argType == kArgInteger ? i : argType == kArgFloat ? TruncateToInt(f) : 0);
          break;
        case kTypeFloat:
          // The range test in ChangeFloatValue also applies to the 0.0 that stands for a text
          // argument: with a range of 10 to 50 it is dropped and the old value stays.
          ChangeFloatValue(argType == kArgInteger ? static_cast<float>(i) : argType == kArgFloat ? f : 0.0f);
          break;
        case kTypeString: return ChangeString(text);
        // The time stamp is added only for an event text argument with a nonzero i; a plain text
        // is stored as it comes.
        case kTypeEvent: ChangeEvent(text, argType == kArgEventText && i != 0); break;
        default: break;
      }
      break;
    case kPropMinimum: SetBound(false, f, i, argType); break;
    case kPropMaximum: SetBound(true, f, i, argType); break;
    case kPropFirstText:
      m_firstText = text;
      m_changeMask |= kChangeFirstText;
      break;
    case kPropSecondText:
      m_secondText = text;
      m_changeMask |= kChangeSecondText;
      break;
    case kPropRetainedText:
      m_retainedText = text;
      m_changeMask |= kChangeRetained;
      // Runs on each set, even of an equal text, and after the text and its bit are in place so
      // that the save works with the new state.
      if (m_center != nullptr) m_center->SaveRetainedValues();
      break;
    case kPropUserWord:
      m_userWord = IntegerOfArg(f, i, argType);
      m_changeMask |= kChangeUserWord;
      break;
    default:
      // The alarm information answers the change bits of what it set. Without it the set is
      // ignored, and the result is still 0.
      if (property >= kFirstAlarmProperty && property <= kLastProperty && m_alarmInfo)
        m_changeMask |= m_alarmInfo->SetProperty(property, f, i, text, argType);
      break;
  }
  return 0;
}

void CDataObj::GetValue(float& f, std::int32_t& i, CString& text, std::int32_t& argType) const {
  switch (m_type) {
    case kTypeInteger:
      i = m_intValue;
      // i is the exact value; f is rounded for magnitudes above 2^24.
      f = static_cast<float>(m_intValue);
      argType = kArgInteger;
      break;
    case kTypeFloat:
      f = m_floatValue;
      i = TruncateToInt(m_floatValue);
      argType = kArgFloat;
      break;
    case kTypeString:
      // An object without a text leaves the caller's text as it was, while the argument type still
      // says text.
      if (m_text) text = *m_text;
      argType = kArgText;
      break;
    case kTypeEvent:
      if (m_text) text = *m_text;
      // An event answers its change count beside the text, so a reader can tell a new event from
      // the one it saw last.
      i = m_changeCount;
      argType = kArgEventText;
      break;
    default: break;
  }
}

void CDataObj::GetBound(bool maximum, float& f, std::int32_t& i, std::int32_t& argType) const {
  if (m_type == kTypeInteger) {
    i = maximum ? m_intMax : m_intMin;
    f = static_cast<float>(i);
    argType = kArgInteger;
  } else if (m_type == kTypeFloat) {
    f = maximum ? m_floatMax : m_floatMin;
    i = TruncateToInt(f);
    argType = kArgFloat;
  } else {
    // Strings, events and groups have no bounds and answer 0 as a float.
    f = 0.0f;
    i = 0;
    argType = kArgFloat;
  }
}

void CDataObj::SetBound(bool maximum, float f, std::int32_t i, std::int32_t argType) {
  if (m_type == kTypeInteger) {
    (maximum ? m_intMax : m_intMin) = IntegerOfArg(f, i, argType);
  } else if (m_type == kTypeFloat) {
    (maximum ? m_floatMax : m_floatMin) = FloatOfArg(f, i, argType);
  } else {
    // Leaves before the mask is touched, so a bound set on a type without bounds records no
    // change.
    return;
  }
  m_changeMask |= maximum ? kChangeMaximum : kChangeMinimum;
}

// --- Value changes -----------------------------------------------------------

void CDataObj::ChangeInt(std::int32_t value) {
  // The value is stored before the notification and the link writes. The text is formatted once
  // for all links, and only when there are some.
  if (value != m_intValue) {
    m_intValue = value;
    NotifyChanged();
    if (!m_links.empty()) {
      CString text;
      FormatIntText(text, value);
      WriteLinks(text);
    }
  }
  // Runs also for an unchanged value: a switch alarm is evaluated again.
  if (m_alarmInfo) m_alarmInfo->EvalInt();
}

// Called from the inline ChangeFloatValue only when the object has links and the value differs
// from the old one.
void CDataObj::WriteFloatLinks(float value) {
  CString text;
  FormatFloatText(text, value);
  WriteLinks(text);
}

// Needs m_alarmInfo to be set; ChangeFloatValue tests it before the call.
void CDataObj::EvalFloatAlarms() { m_alarmInfo->EvalFloat(); }

int CDataObj::ChangeString(const CString& text) {
  // A string object gets its text storage from LoadText. Until then each set fails with 1, whereas
  // ChangeEvent creates missing storage itself.
  if (!m_text) return 1;
  if (text != *m_text) {
    *m_text = text;
    NotifyChanged();
    if (!m_links.empty()) WriteLinks(text);
  }
  return 0;
}

void CDataObj::ChangeEvent(const CString& text, bool stamp) {
  CString event;
  if (stamp) {
    // The milliseconds are a fixed 000, so two stamped sets of the same text within one second
    // give equal events and the second is not counted as a change.
    FormatTime(event, CTime::GetCurrentTime(), kEventStampPattern);
    event += text;
  } else {
    event = text;
  }
  if (!m_text) m_text = std::make_unique<CString>();
  if (!m_previousText) m_previousText = std::make_unique<CString>();
  // Upper and lower case count as equal: "pump on" after "Pump on" keeps the stored text, the
  // previous text and the count.
  if (event.CompareNoCase(*m_text) != 0) {
    *m_previousText = *m_text;
    *m_text = event;
    ++m_changeCount;
  }
  // Every set of an event object is an event alarm, changed or not. Event
  // objects tell nobody else and write to no channel.
  if (m_alarmInfo) m_alarmInfo->EvalEvent();
}

void CDataObj::NotifyChanged() const {
  // Posts the id without the value. The id passes through an unsigned 32-bit type so that a
  // negative one is not sign-extended in a 64-bit WPARAM.
  if (m_changeNotify)
    PostToMainWindow(WMU_WATCHED_DATA_CHANGED, static_cast<WPARAM>(static_cast<std::uint32_t>(m_id)), 0);
}

void CDataObj::MarkLinksRead() {
  for (CChannelLink* link : m_links) link->MarkRead();
}

void CDataObj::WriteLinks(const CString& text) {
  for (CChannelLink* link : m_links) link->Write(text);
}

// --- Retained value and methods ----------------------------------------------

// Retains the objects of a walk: a group with members has them walked and
// then loses its retained bit; every other object retains its own value.
class CDataObj::RetainVisitor : public IGroupWalkVisitor {
public:
  // Answers whether the walk should go on into the members, hence true only for a group that has
  // them.
  bool Enter(CDataObj& object) override {
    if (object.m_type != kTypeGroup) {
      object.RetainOwnValue();
      return false;
    }
    return object.m_hasMembers;
  }
  void Leave(CDataObj& group) override { group.m_changeMask &= ~kChangeRetained; }
};

void CDataObj::RetainValue() {
  if (m_type == kTypeGroup && m_hasMembers && m_center != nullptr) {
    // A fresh walk, so objects are kept from being retained twice within this call only; the
    // overload below shares a walk between several starts.
    CGroupWalk walk(*m_center);
    RetainValue(walk);
  } else if (m_type == kTypeGroup) {
    // Without a centre the member ids cannot be resolved, so nothing is retained and just the bit
    // is cleared.
    if (m_hasMembers) m_changeMask &= ~kChangeRetained;
  } else {
    RetainOwnValue();
  }
}

void CDataObj::RetainValue(CGroupWalk& walk) {
  RetainVisitor visitor;
  walk.Walk(*this, visitor);
}

void CDataObj::RetainOwnValue() {
  switch (m_type) {
    case kTypeInteger:
      FormatIntText(m_retainedText, m_intValue);
      m_changeMask |= kChangeRetained;
      break;
    case kTypeFloat:
      // A value outside the range, or NaN, which fails both comparisons, keeps the earlier
      // retained text. LoadFloatValue can bring one in, since it tests no range. A fresh record
      // has the range 0 to 0, so until a range is set only 0 is retained.
      if (m_floatMin <= m_floatValue && m_floatValue <= m_floatMax) {
        FormatFloatText(m_retainedText, m_floatValue);
        m_changeMask |= kChangeRetained;
      }
      break;
    case kTypeString:
    case kTypeEvent:
      if (m_text) {
        m_retainedText = *m_text;
        m_changeMask |= kChangeRetained;
      }
      break;
    default: break;
  }
}

int CDataObj::CallMethod(int method, IDataMethodStack& stack) {
  switch (method) {
    case 0: {
      const std::uint32_t result = m_center != nullptr ? m_center->SaveDataById(m_id) : 0;
      // Turns the result around for the script: 0 from the centre pushes 1, anything else pushes
      // 0.
      stack.PushFloat(result == 0 ? 1.0f : 0.0f);
      break;
    }
    case 1:
      RetainValue();
      stack.PushFloat(0.0f);
      break;
    case 2: {
      // The script passes seconds first and milliseconds second, so they come off the stack in
      // reverse; swapping these two lines would swap the arguments.
      const std::int32_t milliseconds = stack.PopInteger();
      const std::int32_t seconds = stack.PopInteger();
      // Whole seconds in the milliseconds are carried over: 5 seconds and 2500 milliseconds save
      // at second 7, millisecond 500.
      const std::uint32_t result =
          m_center != nullptr ? m_center->SaveDataAtTime(seconds + milliseconds / 1000, milliseconds % 1000, m_id) : 0;
      stack.PushFloat(result == 0 ? 1.0f : 0.0f);
      break;
    }
    case 3:
      // The object's own alarm information comes first; a group's members are acknowledged only
      // when the group has none itself.
      if (m_alarmInfo) {
        m_alarmInfo->Acknowledge();
      } else if (m_type == kTypeGroup && m_center != nullptr) {
        m_center->AckAlarmOfMembers(*this);
      }
      stack.PushFloat(0.0f);
      break;
    // An unknown number neither pops nor pushes, so its arguments stay on the stack.
    default: break;
  }
  return 0;
}

// --- Channel links -----------------------------------------------------------

void CDataObj::AttachLink(CChannelLink* link, bool writeNow, bool needed) {
  if (link == nullptr) return;
  m_links.push_back(link);
  link->SetNeeded(needed);
  if (!writeNow) return;
  CString text;
  switch (m_type) {
    case kTypeInteger: FormatIntText(text, m_intValue); break;
    case kTypeFloat: FormatFloatText(text, m_floatValue); break;
    case kTypeString:
      if (m_text) text = *m_text;
      break;
    default: break;
  }
  // Events and groups leave the text empty and write nothing, as does an empty string. An integer
  // 0 gives "0" and is written.
  if (!text.IsEmpty()) link->Write(text);
}

bool CDataObj::DetachLink(CChannelLink* link) {
  for (auto it = m_links.begin(); it != m_links.end(); ++it) {
    if (*it == link) {
      // Erasing invalidates the iterator, so the loop must end here.
      m_links.erase(it);
      return true;
    }
  }
  return false;
}

bool CDataObj::HoldsLink(const CChannelLink* link) const {
  for (const CChannelLink* held : m_links) {
    if (held == link) return true;
  }
  return false;
}

// --- Set-up ------------------------------------------------------------------

void CDataObj::SetIntRange(std::int32_t minimum, std::int32_t maximum) {
  // Set-up only: no change bit is recorded, as SetBound would do, and the order of the two bounds
  // is not tested.
  m_intMin = minimum;
  m_intMax = maximum;
}

void CDataObj::SetFloatRange(float minimum, float maximum) {
  m_floatMin = minimum;
  m_floatMax = maximum;
}

void CDataObj::LoadIntValue(std::int32_t value) {
  m_intValue = value;
  // Both fields start equal, so the load itself does not look like a change from the previous
  // value.
  m_previousInt = value;
}

void CDataObj::LoadFloatValue(float value) { m_floatValue = value; }

void CDataObj::LoadText(const CString& text) {
  if (!m_text) m_text = std::make_unique<CString>();
  if (!m_previousText) m_previousText = std::make_unique<CString>();
  *m_text = text;
  *m_previousText = text;
  if (m_type == kTypeEvent) m_changeCount = 0;
}

void CDataObj::SetMembers(std::vector<std::int32_t> ids) {
  m_memberIds = std::move(ids);
  // Set even for an empty list, so such a group still takes the member walk in RetainValue.
  m_hasMembers = true;
}

void CDataObj::SetMemberTypes(std::vector<std::int32_t> types) { m_memberTypes = std::move(types); }

CAlmInfo& CDataObj::CreateAlarmInfo(std::int32_t alarmInfoId) {
  // The id is handed over at this moment, so SetId must come first; a later SetId does not pass
  // the new id on. Earlier alarm information is deleted here, which ends any pointer from
  // GetAlarmInfo and any reference from a former call.
  m_alarmInfo = std::make_unique<CAlmInfo>(m_id);
  m_alarmInfo->SetOwner(this);
  m_alarmInfo->SetAlarmInfoId(alarmInfoId);
  return *m_alarmInfo;
}

void CDataObj::DeleteAlarmInfo() { m_alarmInfo.reset(); }
