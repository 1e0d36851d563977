// The opcodes that leave the data centre's plain data: object properties,
// methods, object paths, and the waits.
#include "os/Clock.h"
#include "os/Messages.h"
#include "os/Sync.h"
#include "script/CodeBlock.h"
#include "script/OpCodes.h"
#include "script/ScriptDataAccess.h"
#include "script/ScriptEngine.h"
#include "script/ScriptFlags.h"
#include "script/ScriptObjectModel.h"
#include "script/ScriptPump.h"
#include "script/ScriptRunner.h"
#include "script/ScriptText.h"

namespace {

// A worker-thread wait looks at the stop event this long per pass, and every
// pass counts this much against the time limit.
constexpr DWORD kWaitStepMs = 30;
// The method wait on the UI thread sleeps this long between passes.
constexpr std::uint32_t kMethodWaitSleepMs = 10;
constexpr float kMethodWaitMinimumMs = 10.0f;

void AppendWord(CByteArray& bytes, std::uint32_t word) {
  const BYTE b[4] = {static_cast<BYTE>(word), static_cast<BYTE>(word >> 8),
                     static_cast<BYTE>(word >> 16), static_cast<BYTE>(word >> 24)};
  bytes.Append(b, 4);
}

}  // namespace

void PumpWaitingScriptMessages() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_CLOSE) {
      // Closing is held back while a script waits: the request goes to the
      // back of the queue and this pass ends.
      PostMessage(msg.hwnd, WM_CLOSE, msg.wParam, msg.lParam);
      break;
    }
    if (msg.message == WM_QUIT) {
      // The quit request belongs to the thread's own message loop; keep it.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    DispatchMessage(&msg);
  }
}

bool CScriptRunner::OpObject(std::uint32_t op) {
  CByteArray& path = m_resources.ObjectPath();
  if (!ReadByteBlock(path)) return false;
  if (op == OP_PushObjectPath || op == OP_PushObjectPath2 || op == OP_PushObjectPath3) {
    m_stack.PushObjectPath(path);
    return true;
  }
  IScriptObjectModel* model = m_engine.ObjectModel();
  static const CString kNoText;
  switch (op) {
    case OP_SetPropertyInt: {
      const std::int32_t v = m_stack.PopInt();
      if (m_stack.HasFault()) return Fault();
      if (!model || model->SetPropertyByRef(path, 0.0f, v, kNoText, SCRIPT_PROP_INT) != 0) break;
      return true;
    }
    case OP_SetPropertyFloat: {
      const float f = m_stack.PopFloat();
      if (m_stack.HasFault()) return Fault();
      if (!model || model->SetPropertyByRef(path, f, 0, kNoText, SCRIPT_PROP_FLOAT) != 0) break;
      return true;
    }
    case OP_SetPropertyString:
    case OP_SetPropertyString2: {
      // The string stays a temporary of the run.
      const CString* text = m_stack.PopString();
      if (m_stack.HasFault()) return Fault();
      if (!model || model->SetPropertyByRef(path, 0.0f, 0, text ? *text : kNoText, SCRIPT_PROP_TEXT) != 0)
        break;
      return true;
    }
    default: {  // the property reads
      float f = 0.0f;
      std::int32_t i = 0;
      int type = 0;
      m_text.Empty();
      if (!model || model->GetPropertyByRef(path, f, i, m_text, type) != 0) break;
      const bool asText = op == OP_GetPropertyText || op == OP_GetPropertyText2;
      if (asText) {
        if (type == SCRIPT_PROP_TEXT || type == SCRIPT_PROP_EVENT_TEXT) {
          if (CString* top = TopText()) *top += m_text;
        }
        return true;
      }
      switch (type) {
        case SCRIPT_PROP_INT: PushIntAsMode(i); break;
        case SCRIPT_PROP_FLOAT: PushFloatAsMode(f); break;
        case SCRIPT_PROP_TEXT:
        case SCRIPT_PROP_EVENT_TEXT: {
          const double v = ParseDecimalPrefix(m_text.c_str());
          if (m_mode == kModeFloat) m_stack.PushFloat(static_cast<float>(v));
          else m_stack.PushInt(TruncToInt32(v));
          break;
        }
        default: break;  // a property of another type pushes nothing
      }
      return true;
    }
  }
  m_result = SCRIPT_OBJECT_FAILED;
  return false;
}

bool CScriptRunner::OpCallMethod() {
  CByteArray& path = m_resources.ObjectPath();
  if (!ReadByteBlock(path)) return false;
  IScriptObjectModel* model = m_engine.ObjectModel();
  const int r = model ? model->CallMethodByRef(path, m_frame) : SCRIPT_METHOD_FAILED;
  switch (r) {
    case SCRIPT_METHOD_FAILED:
      m_result = SCRIPT_OBJECT_FAILED;
      return false;
    case SCRIPT_METHOD_DROP_TWO:
      m_stack.Drop();
      m_stack.Drop();
      m_stack.PushInt(1);
      return true;
    case SCRIPT_METHOD_WAIT: return OpMethodWait();
    default: return true;
  }
}

bool CScriptRunner::ReadWaitExpression(CByteArray& expression) {
  // The block's bytes go straight from the code into the expression, with no
  // copy of the block between: a block that nests further waits holds all of
  // them, and each wait makes its own expression of it.
  const BYTE* bytes = nullptr;
  std::uint32_t count = 0;
  if (!ReadBlockSpan(bytes, count)) return false;
  expression.RemoveAll();
  expression.vec().reserve(static_cast<std::size_t>(count) + 8);
  AppendWord(expression, SCRIPT_FLOAT_MARK);
  expression.Append(bytes, static_cast<int>(count));
  AppendWord(expression, SCRIPT_END_WORD);
  return true;
}

bool CScriptRunner::WorkerWaitStep() {
  const DWORD w = m_data.GetStopEvent().Wait(kWaitStepMs);
  return w != WAIT_OBJECT_0 && !ScriptsStopRequested();
}

bool CScriptRunner::EvaluateCondition(const CByteArray& expression, float& condition) {
  float v = 0.0f;
  if (m_engine.EvalExpression(expression, v, m_frame.uiThread) == SCRIPT_OK) condition = v;
  // A failed condition leaves the wait waiting, except when the nesting bound
  // was reached below it (or in a script run by the pumped messages): then
  // this wait, and each one it is nested in, ends its run with the same 7.
  if (m_nesting.Unwinding()) return Fault();
  return true;
}

bool CScriptRunner::OpWaitUntil() {
  float limit = m_stack.PopFloat();
  float condition = m_stack.PopFloat();
  if (m_stack.HasFault()) return Fault();
  float result = 1.0f;
  CByteArray expression;
  if (!ReadWaitExpression(expression)) return false;
  while (condition == 0.0f) {
    if (m_frame.uiThread) {
      PumpWaitingScriptMessages();
      if (ScriptsStopRequested()) break;
    } else if (!WorkerWaitStep()) {
      break;
    }
    if (limit > 0.0f) {
      limit -= static_cast<float>(kWaitStepMs);
      if (limit <= 0.0f) {
        result = 0.0f;
        break;
      }
    }
    if (!EvaluateCondition(expression, condition)) return false;
  }
  m_stack.PushFloat(result);
  return true;
}

bool CScriptRunner::OpMethodWait() {
  float limit = m_stack.PopFloat();
  float condition = m_stack.PopFloat();
  if (m_stack.HasFault()) return Fault();
  float result = 1.0f;
  CByteArray expression;
  if (!ReadWaitExpression(expression)) return false;
  std::uint32_t last = GetTickCount();
  while (condition == 0.0f) {
    if (m_frame.uiThread) {
      PumpWaitingScriptMessages();
      if (ScriptsStopRequested()) break;
      // Real time counts here: the tick's advance since the last pass.
      const std::uint32_t now = GetTickCount();
      if (now > last) limit -= static_cast<float>(now - last);
      last = now;
      if (limit <= kMethodWaitMinimumMs) {
        result = 0.0f;
        break;
      }
      Sleep(kMethodWaitSleepMs);
    } else {
      if (!WorkerWaitStep()) break;
      if (limit > 0.0f) {
        limit -= static_cast<float>(kWaitStepMs);
        if (limit <= 0.0f) {
          result = 0.0f;
          break;
        }
      }
    }
    if (!EvaluateCondition(expression, condition)) return false;
  }
  m_stack.PushFloat(result);
  return true;
}
