// CDataObj: one data object of the data centre: its name, type, value, range,
// texts, retained value, alarm information and the channel links through
// which device channels read and write it. Its property numbers 0 to 8 are
// its own, 9 to 29 belong to its alarm information. A value change stores the
// value, tells the main window when event strategies watch the object, writes
// the value through its channel links and evaluates its alarms, and only ever
// posts to other threads.
//
// The record has no lock: every access happens under the data lock of the
// data centre that owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "os/CString.h"

class CAlmInfo;
class CCenterData;
class CChannelLink;
class CGroupWalk;
class IDataMethodStack;

class CDataObj {
public:
  // A fresh record: no type, id -1, database id -1, retained text "0".
  explicit CDataObj(CCenterData* center = nullptr);
  // Clears the needed flag of each link and forgets them; deletes the alarm
  // information and the value storage.
  ~CDataObj();
  CDataObj(const CDataObj&) = delete;
  CDataObj& operator=(const CDataObj&) = delete;

  // --- Properties (result 0, except 1 for the value of a string object that
  // owns no value text).
  int GetProperty(int property, float& f, std::int32_t& i, CString& text, std::int32_t& argType);
  int SetProperty(int property, float f, std::int32_t i, const CString& text, std::int32_t argType);
  // The value read of a float or integer object (what GetProperty does for
  // the value of those types): the links are marked read and the number
  // answered, with no text or type results to fill.
  float ReadFloatValue() {
    if (!m_links.empty()) MarkLinksRead();
    return m_floatValue;
  }
  std::int32_t ReadIntValue() {
    if (!m_links.empty()) MarkLinksRead();
    return m_intValue;
  }
  // The value change of a float object (what SetProperty does for the value
  // of that type set with a float). A value outside the range is dropped
  // without a trace; a new value is told to a watcher and written through the
  // links; the alarms are evaluated also for an unchanged value. Inline, with
  // only what a set must do in the common case (no watcher, no link, no
  // alarm) done here.
  void ChangeFloatValue(float value) {
    if (value < m_floatMin || value > m_floatMax) return;
    if (value != m_floatValue) {
      if (m_changeNotify) NotifyChanged();
      m_floatValue = value;
      if (!m_links.empty()) WriteFloatLinks(value);
    }
    if (m_alarmInfo) EvalFloatAlarms();
  }

  // The value as the retained text; a group with members retains each
  // member in member order and then clears its retained bit. Nested groups
  // are walked down to kMaxGroupDepth, each object once (see CGroupWalk).
  void RetainValue();
  // The same as one start of a walk shared with other objects: an object
  // the walk already retained is not retained again.
  void RetainValue(CGroupWalk& walk);

  // Script methods 0 save now, 1 retain, 2 save at a time, 3 acknowledge;
  // each pushes one float; numbers above 3 do nothing. Answers 0.
  int CallMethod(int method, IDataMethodStack& stack);

  // --- Channel links (the record does not own them).
  // Appends the link with its needed flag; with write now, writes the value
  // ("%d", "%g" or "%s") through it when that text is not empty.
  void AttachLink(CChannelLink* link, bool writeNow, bool needed);
  // Removes the first entry that is this link; true when one was removed.
  bool DetachLink(CChannelLink* link);
  bool HoldsLink(const CChannelLink* link) const;
  const std::vector<CChannelLink*>& GetLinks() const { return m_links; }

  // --- Fields.
  CCenterData* GetCenter() const { return m_center; }
  std::int32_t GetId() const { return m_id; }
  std::int32_t GetType() const { return m_type; }
  const CString& GetName() const { return m_name; }
  std::uint32_t GetChangeMask() const { return m_changeMask; }
  bool GetChangeNotify() const { return m_changeNotify; }
  void SetChangeNotify(bool notify) { m_changeNotify = notify; }
  std::int32_t GetDatabaseId() const { return m_databaseId; }
  std::int32_t GetExtraWord() const { return m_extraWord; }
  std::int32_t GetUserWord() const { return m_userWord; }
  const CString& GetRetainedText() const { return m_retainedText; }
  const CString& GetFirstText() const { return m_firstText; }
  const CString& GetSecondText() const { return m_secondText; }
  float GetSavePeriod() const { return m_savePeriod; }
  CAlmInfo* GetAlarmInfo() const { return m_alarmInfo.get(); }

  // The value fields as they are, for the alarm evaluation and the loaders.
  std::int32_t IntValue() const { return m_intValue; }
  std::int32_t PreviousIntValue() const { return m_previousInt; }
  void SetPreviousIntValue(std::int32_t value) { m_previousInt = value; }
  float FloatValue() const { return m_floatValue; }
  // The value text of a string or event object; null when it owns none.
  const CString* ValueText() const { return m_text.get(); }
  const CString* PreviousText() const { return m_previousText.get(); }
  std::int32_t GetChangeCount() const { return m_changeCount; }
  std::int32_t GetIntMinimum() const { return m_intMin; }
  std::int32_t GetIntMaximum() const { return m_intMax; }
  float GetFloatMinimum() const { return m_floatMin; }
  float GetFloatMaximum() const { return m_floatMax; }
  bool HasMemberArrays() const { return m_hasMembers; }
  const std::vector<std::int32_t>& GetMemberIds() const { return m_memberIds; }
  const std::vector<std::int32_t>& GetMemberTypes() const { return m_memberTypes; }

  // --- Set-up by the load, under the data lock before the run uses the
  // object.
  void SetId(std::int32_t id) { m_id = id; }
  void SetType(std::int32_t type) { m_type = type; }
  void SetName(const CString& name) { m_name = name; }
  void SetDatabaseId(std::int32_t id) { m_databaseId = id; }
  void SetExtraWord(std::int32_t word) { m_extraWord = word; }
  void SetRetainedText(const CString& text) { m_retainedText = text; }
  void SetFirstText(const CString& text) { m_firstText = text; }
  void SetSecondText(const CString& text) { m_secondText = text; }
  void SetSavePeriod(float seconds) { m_savePeriod = seconds; }
  void SetIntRange(std::int32_t minimum, std::int32_t maximum);
  void SetFloatRange(float minimum, float maximum);
  // Value and previous value, as loaded (no range test, nothing notified).
  void LoadIntValue(std::int32_t value);
  void LoadFloatValue(float value);
  // Value and previous-value texts, created when missing; an event object's
  // change counter becomes 0.
  void LoadText(const CString& text);
  void SetChangeCount(std::int32_t count) { m_changeCount = count; }
  // A group's member ids and their type codes (parallel arrays).
  void SetMembers(std::vector<std::int32_t> ids);
  void SetMemberTypes(std::vector<std::int32_t> types);
  // Makes the alarm information with the object as its owner.
  CAlmInfo& CreateAlarmInfo(std::int32_t alarmInfoId);
  void DeleteAlarmInfo();

private:
  class RetainVisitor;

  // The retained text of an integer, float, string or event object.
  void RetainOwnValue();
  void MarkLinksRead();
  void WriteLinks(const CString& text);
  void WriteFloatLinks(float value);
  void EvalFloatAlarms();
  void NotifyChanged() const;
  void ChangeInt(std::int32_t value);
  int ChangeString(const CString& text);
  void ChangeEvent(const CString& text, bool stamp);
  void GetValue(float& f, std::int32_t& i, CString& text, std::int32_t& argType) const;
  void GetBound(bool maximum, float& f, std::int32_t& i, std::int32_t& argType) const;
  void SetBound(bool maximum, float f, std::int32_t i, std::int32_t argType);

  CCenterData* m_center;
  std::vector<CChannelLink*> m_links;
  std::uint32_t m_changeMask = 0;
  bool m_changeNotify = false;
  std::int32_t m_databaseId = -1;
  std::int32_t m_extraWord = 0;
  std::int32_t m_userWord = 0;
  CString m_retainedText{"0"};
  CString m_firstText;
  CString m_name;
  CString m_secondText;
  std::int32_t m_id = -1;
  std::int32_t m_type = 0;
  // Value storage by type: integer and float objects keep their number,
  // string and event objects own their texts, events count their changes,
  // groups hold their members.
  std::int32_t m_intValue = 0;
  std::int32_t m_previousInt = 0;
  float m_floatValue = 0.0f;
  std::unique_ptr<CString> m_text;
  std::unique_ptr<CString> m_previousText;
  float m_savePeriod = 0.0f;
  std::unique_ptr<CAlmInfo> m_alarmInfo;
  std::int32_t m_intMin = 0;
  std::int32_t m_intMax = 0;
  float m_floatMin = 0.0f;
  float m_floatMax = 0.0f;
  std::int32_t m_changeCount = 0;
  bool m_hasMembers = false;
  std::vector<std::int32_t> m_memberIds;
  std::vector<std::int32_t> m_memberTypes;
};
