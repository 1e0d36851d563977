/*
 * Carries out a row's window actions as requests to the main window. Loading fills three
 * separately counted lists, which Execute reads by action index through WindowOf and FlagOf, so
 * the lists may differ in length. Open, request, print and close block the strategy thread until
 * they are handled; leaving is only posted.
 */
#include "script/StgyFuncWnd.h"

#include "common/MainWindowMessages.h"
#include "common/ByteStream.h"
#include "os/Messages.h"
#include "os/StringTable.h"
#include "script/StgyStream.h"

namespace {

template <typename T>
void ReadList(CByteStream& stream, std::vector<T>& list, void (*read)(CByteStream&, T&)) {
  list.clear();
  const std::int32_t count = stgy::ReadInt(stream);
  // The stored count is not relied on: a cut entry ends the loop at the stream's end, and a
  // negative count gives an empty list.
  for (std::int32_t i = 0; i < count && !stgy::AtEnd(stream); ++i) {
    T value{};
    read(stream, value);
    list.push_back(value);
  }
}

void ReadIntValue(CByteStream& stream, std::int32_t& value) { value = stgy::ReadInt(stream); }

}  // namespace

void CStgyFuncWnd::LoadFromStream(CByteStream& stream) {
  ReadList<std::int32_t>(stream, m_windows, ReadIntValue);
  ReadList<std::int32_t>(stream, m_flags, ReadIntValue);
  ReadList<CString>(stream, m_texts, stgy::ReadText);
}

std::int32_t CStgyFuncWnd::WindowOf(int action) const {
  // A missing entry yields window 0, which is a valid number for a request; only a negative one
  // suppresses it.
  return action < static_cast<int>(m_windows.size()) ? m_windows[static_cast<size_t>(action)] : 0;
}

bool CStgyFuncWnd::FlagOf(int action) const {
  return action < static_cast<int>(m_flags.size()) && m_flags[static_cast<size_t>(action)] != 0;
}

void CStgyFuncWnd::SendWindowRequest(int action, unsigned int message) const {
  const std::int32_t window = WindowOf(action);
  if (!FlagOf(action) || window < 0) return;
  ::SendMessage(GetMainWindowTarget(), message, static_cast<WPARAM>(window), 0);
}

void CStgyFuncWnd::Leave() const {
  if (!FlagOf(kActionLeave) || kActionLeave >= static_cast<int>(m_texts.size())) return;
  const CString& text = m_texts[kActionLeave];
  if (text.IsEmpty()) return;
  // The stored text selects the action by matching a string resource, ignoring case; any other
  // text does nothing.
  if (text.CompareNoCase(LoadResString(IDS_EXIT_RUNTIME)) == 0) {
    ::PostMessage(GetMainWindowTarget(), WM_CLOSE, 0, 0);
  } else if (text.CompareNoCase(LoadResString(IDS_EXIT_SYSTEM)) == 0 ||
             text.CompareNoCase(LoadResString(IDS_RESTART_SYSTEM)) == 0) {
    ::PostMessage(GetMainWindowTarget(), WMU_SYSTEM_EXIT, 1, 0);
  }
}

ScriptResult CStgyFuncWnd::Execute(CStrategyRun&, std::int32_t& continueFlag) {
  continueFlag = 1;
  SendWindowRequest(kActionOpen, WMU_OPEN_WINDOW);
  SendWindowRequest(kActionRequest, WMU_HIDE_WINDOW);
  SendWindowRequest(kActionPrint, WMU_PRINT_WINDOW);
  Leave();
  SendWindowRequest(kActionClose, WMU_CLOSE_WINDOW);
  return SCRIPT_OK;
}
