// CDevChannelDevice: the channel machinery that the driver-library device
// and the network database device share. Each channel has a name, a kind
// (type and direction), a data object, a collect multiple; processing
// groups convert between the device's and the data objects' values. The
// machinery holds the editor's settings that come with the channels in the
// stream form, the per-channel work arrays, the pass mask of a collection
// pass and the channel links to the data objects, and it reads the due data
// objects and writes the changed values back with its own links muted for
// the device's own thread only (CChannelMute): what it writes does not come
// back to it as a write command, while a value that another thread sets
// meanwhile (a strategy setting an output channel) still reaches it.
//
// Channel kinds: 0 unused; 1 integer, 2 float, 3 string, 4 event for input
// channels (collected into their data objects); -1 to -4 the same types for
// output channels (only written to the device). Every per-channel array is
// sized to the largest of the channel names, data ids, kinds, multiples and
// end marks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "devices/DevDealGroup.h"
#include "devices/DevObj.h"
#include "os/CString.h"
#include "os/Collections.h"

class CByteStream;
class CCenterData;
class CDevFieldIo;
class CChannelLink;
class IDevPortParent;

class CDevChannelDevice : public CDevObj {
public:
  // An event text carries a 17-character time stamp first: shorter texts are
  // no event value.
  static constexpr int kEventStampLength = 16;

  CDevChannelDevice();
  ~CDevChannelDevice() override;

  std::int32_t GetCycleLength() const { return m_nCycleLength; }
  std::int32_t GetPassCounter() const { return m_nPassCounter; }
  const CByteArray& GetPropertyBlob() const { return m_propertyBlob; }
  const std::vector<std::int32_t>& GetPassMask() const { return m_passMask; }
  const std::vector<float>& GetLastValues() const { return m_lastValues; }
  const std::vector<CString>& GetLastTexts() const { return m_lastTexts; }
  const std::vector<std::int32_t>& GetChannelMultiples() const { return m_multiples; }
  const std::vector<std::int32_t>& GetChannelEndMarks() const { return m_endMarks; }
  int GetGroupCount() const { return static_cast<int>(m_groups.size()); }
  CChannelLink* GetChannelLink(int channel) const;
  // The per-channel work arrays' size.
  std::int32_t GetWorkChannelCount() const;

protected:
  struct Choice {
    bool present = false;
    std::vector<CString> texts;
  };

  // The settings after the device base: a leading text (the driver's or the
  // editor's name), the property blob, the property texts, choices and
  // editor fields, the channel end marks and multiples, the processing
  // groups. The same items in the same order in both forms (see
  // DevFieldIo.h). A load that fails changes nothing.
  bool LoadChannelSettings(CDevFieldIo& io, CString& leadingText);
  void StoreChannelSettings(CDevFieldIo& io, const CString& leadingText) const;

  // Every setting of another device of the same class: the other is
  // written into a memory archive and read back into this one, so that
  // the run state (thread, port, driver, links, device number) stays. A
  // copy onto itself changes nothing.
  void CopySettingsFrom(const CDevChannelDevice& other);

  struct ChannelSettings;
  // The one list of the settings' items, for both directions and forms.
  static bool ExchangeChannelSettings(CDevFieldIo& io, ChannelSettings& settings,
                                      std::vector<std::unique_ptr<CDevDealGroup>>& groups);

  std::int32_t KindOf(std::int32_t channel) const;
  std::int32_t DataIdOf(std::int32_t channel) const;
  std::int32_t MultipleOf(std::int32_t channel) const;
  static std::int32_t TypeOf(std::int32_t kind) { return kind < 0 ? -kind : kind; }
  static bool IsNumericKind(std::int32_t kind);

  IDevPortParent* PortParent() const;
  // One link per channel with a kind and a data object; output channels
  // take their data object's value at once.
  void AttachLinks();
  void DeleteLinks();
  void SizeWorkArrays();
  // The index of the first end mark equal to 1, else the number of marks.
  std::int32_t FirstEndMark() const;
  // The least cycle of the multiples of the first `channels` channels.
  void ComputeCycleLength(std::int32_t channels);
  // Advances the pass counter; the channel's kind when it is due in this
  // pass (with skipIdle, not when its data object was not read for 120 s).
  void AdvancePassCounter();
  std::int32_t RegularMaskOf(std::int32_t channel, bool skipIdle) const;
  // The due data objects into the last values and texts, links muted.
  void ReadDueObjects(CCenterData& centre);
  // One value into its data object by the channel type, links muted.
  // Virtual so that a device kind (or a check of the mute) can act between
  // the writes of a write-back.
  virtual void WriteObject(CCenterData& centre, std::int32_t dataId, std::int32_t type, float number,
                           const CString& text);
  // Every channel with a data object, a positive mask and the changed mark,
  // links muted; the marks are cleared.
  void WriteChangedObjects(CCenterData& centre);

  std::int32_t m_nPassCounter = 0;
  std::int32_t m_nCycleLength = 1;
  bool m_bNeedsInit = true;
  bool m_bValueArraysReady = false;
  std::vector<double> m_numbers;
  std::vector<CString> m_texts;
  std::vector<std::int32_t> m_states;
  CByteArray m_propertyBlob;
  std::vector<CString> m_propertyTexts1;
  std::vector<CString> m_propertyTexts2;
  std::vector<Choice> m_propertyChoices;
  std::vector<CString> m_editorTexts1;
  std::vector<std::int32_t> m_editorNumbers;
  std::vector<std::int32_t> m_endMarks;
  std::vector<CString> m_editorTexts2;
  std::vector<std::int32_t> m_multiples;
  std::vector<std::unique_ptr<CDevDealGroup>> m_groups;
  std::vector<std::int32_t> m_passMask;
  DealValues m_workValues;
  DealValues m_lastValues;
  std::vector<std::uint8_t> m_changed;
  std::vector<CString> m_lastTexts;
  std::vector<std::unique_ptr<CChannelLink>> m_links;
};
