/*
 * Turns a box request into a button id: the style bits give the buttons and the default answer,
 * and a replaceable backend shows the box. A request made on the UI thread goes straight to
 * ShowModal; one from another thread reaches the same function through a sent message and
 * OnMessage. ShowModal either answers at once, while dialogs are being ended, or keeps a modal
 * scope around the backend's Show. The headless backend guards its records and queued answers with
 * one mutex, so other threads can queue and read while a box is answered.
 */
#include "os/MessageBox.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

#include "os/Encoding.h"
#include "os/MessageCoreInternal.h"
#include "os/Messages.h"
#include "os/ModalScope.h"
#include "os/Thread.h"

namespace {

std::atomic<IMessageBoxBackend*> g_backend{nullptr};

// How many CEndingDialogsScope objects live on this thread.
thread_local int t_endingDialogs = 0;

// Runs a box request on the UI thread: wParam carries the request of the
// blocked sender, whose stack keeps it alive until the answer is back.
class CMessageBoxService final : public CMessageTarget {
public:
  static constexpr UINT kShowBox = WM_APP + 0x7F00;

  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM /*lParam*/) override {
    // The result 0 is no button id, so it cannot be mistaken for an answer.
    if (message != kShowBox || wParam == 0) return 0;
    const auto* request = reinterpret_cast<const MessageBoxRequest*>(wParam);
    return ShowModal(*request);
  }

  // The box is modal over its owner; while the dialogs are being ended it
  // takes their answer instead.
  static int ShowModal(const MessageBoxRequest& request) {
    // The count is the one of the thread that shows the box: a scope on the UI thread also answers
    // requests sent by workers, and the backend neither sees nor records them.
    if (t_endingDialogs > 0) return GetEndingDialogsAnswer(request.style);
    // Must outlive the Show call: the answer is computed before the scope ends.
    CModalScope scope(request.owner);
    return GetMessageBoxBackend().Show(request);
  }
};

CMessageBoxService& Service() {
  static CMessageBoxService service;
  return service;
}

}  // namespace

std::vector<int> GetMessageBoxButtons(UINT style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    // MB_OK and the unassigned type values 6 to 15 land here, so the list is never empty;
    // GetDefaultButton relies on that when it calls front().
    default: return {IDOK};
  }
}

int GetDefaultButton(UINT style) {
  const std::vector<int> buttons = GetMessageBoxButtons(style);
  // The mask leaves a zero-based index: MB_YESNO | MB_DEFBUTTON2 is 0x0104, which gives 1 and so
  // IDNO. MB_OK | MB_DEFBUTTON3 gives 2, past the single button, and falls back to IDOK.
  const size_t index = (style & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

CEndingDialogsScope::CEndingDialogsScope() { ++t_endingDialogs; }

CEndingDialogsScope::~CEndingDialogsScope() { --t_endingDialogs; }

int GetEndingDialogsAnswer(UINT style) {
  const std::vector<int> buttons = GetMessageBoxButtons(style);
  // The order matters for MB_YESNOCANCEL, which has both buttons and yields IDNO.
  // MB_ABORTRETRYIGNORE has neither and goes on to its default button.
  for (int wanted : {IDNO, IDCANCEL}) {
    if (std::find(buttons.begin(), buttons.end(), wanted) != buttons.end()) return wanted;
  }
  return GetDefaultButton(style);
}

std::string MessageBoxTextLine(const CString& text) {
  std::string line = Utf8FromGbk(text);
  std::replace(line.begin(), line.end(), '\r', ' ');
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

int ShowMessageBox(const CString& text, const CString& caption, UINT style, HWND owner) {
  MessageBoxRequest request;
  request.text = text;
  request.caption = caption;
  request.style = style;
  request.owner = owner;
  request.requestingThreadId = GetCurrentThreadId();

  DWORD ui = GetUiThreadId();
  if (ui == 0) {
    // No UI thread yet: a worker cannot show the box itself; any other
    // thread is where the user interface lives.
    if (CWinThread::GetCurrent() != nullptr) return 0;
    InitUiThread();
    // Read again because the comparison below needs the new id; a stale 0 would send the request
    // to no thread.
    ui = GetUiThreadId();
  }
  if (ui == GetCurrentThreadId()) return CMessageBoxService::ShowModal(request);
  return static_cast<int>(SendMessageToThread(ui, Service(), CMessageBoxService::kShowBox,
                                              reinterpret_cast<WPARAM>(&request), 0));
}

void SetMessageBoxBackend(IMessageBoxBackend* backend) { g_backend.store(backend); }

IMessageBoxBackend& GetMessageBoxBackend() {
  IMessageBoxBackend* backend = g_backend.load();
  return backend != nullptr ? *backend : GetHeadlessMessageBoxes();
}

// ---------------------------------------------------------------------------
// Headless backend

struct CHeadlessMessageBoxes::Impl {
  mutable std::mutex mutex;
  std::vector<Record> records;
  std::deque<int> answers;
};

CHeadlessMessageBoxes::CHeadlessMessageBoxes() : m_impl(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
CHeadlessMessageBoxes::~CHeadlessMessageBoxes() = default;

int CHeadlessMessageBoxes::Show(const MessageBoxRequest& request) {
  std::lock_guard<std::mutex> guard(m_impl->mutex);
  int answer = GetDefaultButton(request.style);
  if (!m_impl->answers.empty()) {
    // A queued answer is taken as it is, without a check that the style has that button.
    answer = m_impl->answers.front();
    m_impl->answers.pop_front();
  }
  Record record;
  record.text = request.text;
  record.caption = request.caption;
  record.style = request.style;
  record.owner = request.owner;
  record.requestingThreadId = request.requestingThreadId;
  record.shownOnThreadId = GetCurrentThreadId();
  const HWND root = msgcore::RootWindow(request.owner);
  // Without an owner there is no root window, and the record says false.
  record.ownerDisabled = root != nullptr && !msgcore::IsWindowEnabled(root);
  record.answer = answer;
  m_impl->records.push_back(record);
  return answer;
}

void CHeadlessMessageBoxes::QueueAnswer(int button) {
  std::lock_guard<std::mutex> guard(m_impl->mutex);
  m_impl->answers.push_back(button);
}

std::vector<CHeadlessMessageBoxes::Record> CHeadlessMessageBoxes::GetRecords() const {
  std::lock_guard<std::mutex> guard(m_impl->mutex);
  // Returns a copy made under the lock, so the caller can walk it while further boxes are
  // recorded.
  return m_impl->records;
}

void CHeadlessMessageBoxes::Reset() {
  std::lock_guard<std::mutex> guard(m_impl->mutex);
  m_impl->records.clear();
  m_impl->answers.clear();
}

CHeadlessMessageBoxes& GetHeadlessMessageBoxes() {
  static CHeadlessMessageBoxes boxes;
  return boxes;
}
