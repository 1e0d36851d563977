// The serial, parent-port and I/O-port built-ins: each pops its arguments,
// resolves its variables, hands the work to the owner's port operations or
// to the port-I/O library, and pushes its integer result. The byte-array
// receivers find their own failure codes before the port is touched and
// copy what came into the start of the target without resizing it (246
// replaces the target's content instead).
#include <algorithm>
#include <cstring>

#include "devscript/DevScriptDeviceBuiltins.h"
#include "devscript/DevScriptEngine.h"
#include "devscript/DevScriptGlobals.h"
#include "devscript/DevScriptOpCodes.h"
#include "devscript/DevScriptOwner.h"
#include "devscript/DevScriptPorts.h"

namespace devscript {

namespace {

// Gives none both for an engine without an owner and for an owner without ports. The handlers test
// this only after popping their arguments, so the stack ends up the same with or without ports.
IDevScriptPorts* PortsOf(CDevScriptEngine& engine) {
  IDevScriptOwner* owner = engine.GetOwner();
  return owner != nullptr ? owner->Ports() : nullptr;
}

// The cast makes the argument match "%ld" where std::int32_t is not long; a variadic call does not
// convert it.
CString NumberText(std::int32_t v) {
  CString text;
  text.Format("%ld", static_cast<long>(v));
  return text;
}

// The bytes of a byte-array cell within its bound.
CByteArray BytesOfCell(const CDevScriptValue& cell) {
  CByteArray bytes;
  // A negative bound counts as 0 and a bound beyond the array is cut to its size: bound 10 with 6
  // bytes gives 6, bound -1 gives none. The result is a copy, so the port operations never work on
  // the script's own array.
  const int n = std::max(0, std::min(cell.m_nBound, cell.m_arrBytes.GetSize()));
  bytes.Append(cell.m_arrBytes.GetData(), n);
  return bytes;
}

// The byte length of a byte-array cell: its bound, never beyond its bytes.
std::int32_t LengthOf(const CDevScriptValue& cell) {
  return std::max(0, std::min(cell.m_nBound, cell.m_arrBytes.GetSize()));
}

// Copies min(received, target length) bytes into the start of the target:
// the number copied.
int CopyInto(CDevScriptValue& target, const CByteArray& got) {
  // With 8 bytes received and a target of 5, the first 5 are copied and 3 dropped; with 3
  // received, the last 2 bytes of the target keep their old values.
  const int n = std::min(got.GetSize(), LengthOf(target));
  // The test keeps memcpy from being given the null data pointer of an empty array, which is
  // undefined even for length 0.
  if (n > 0) std::memcpy(target.m_arrBytes.GetData(), got.GetData(), static_cast<std::size_t>(n));
  return n;
}

// A byte-array variable of 331 to 335: none for a bad index (*code the
// missing code), or the cell when it is a byte array; another type reports
// and gives none with the not-a-byte-array code.
CDevScriptValue* ByteArrayArg(CDevScriptEngine& engine, const DsRef& ref, int missing, int notBytes, int& code) {
  // `code` is written only on failure, so callers read it only when the result is null. The two
  // codes are parameters because each built-in has its own failure numbers.
  CDevScriptValue* cell = engine.ResolveArrayRef(ref.kind, ref.index);
  if (cell == nullptr) {
    code = missing;
    return nullptr;
  }
  if (cell->m_nType != DSV_BYTE_ARRAY) {
    engine.ReportError(CString("不是字节数组，操作失败"));
    code = notBytes;
    return nullptr;
  }
  return cell;
}

// Stores a received text or byte into a scalar variable of the type.
bool StoreText(CDevScriptEngine& engine, const DsRef& ref, const CString& text) {
  // The variable must already hold a string: no conversion is made, and an unresolved reference or
  // another type gives false with the variable unchanged.
  CDevScriptValue* cell = engine.ResolveScalarRef(ref.kind, ref.index);
  if (cell == nullptr || cell->m_nType != DSV_STRING) return false;
  cell->m_strValue = text;
  return true;
}

// Same rule as StoreText, for a variable that must already be of byte type.
bool StoreByte(CDevScriptEngine& engine, const DsRef& ref, BYTE b) {
  CDevScriptValue* cell = engine.ResolveScalarRef(ref.kind, ref.index);
  if (cell == nullptr || cell->m_nType != DSV_BYTE) return false;
  cell->m_byValue = b;
  return true;
}

// Returns a copy, so the text does not depend on the stack while the remaining arguments are
// popped. A missing string becomes an empty one.
CString TextArg(CScriptStack& stack) {
  const CString* text = stack.PopString();
  return text != nullptr ? *text : CString();
}

// 227 and 326 to 328: a negative result passes unchanged and stores nothing.
int AfterTextRead(CDevScriptEngine& engine, const DsRef& target, int result, const CString& text) {
  // A result of 0 or more still turns into -1 when the target cannot take the text, so the script
  // sees a non-negative number only if its variable was set.
  if (result < 0) return result;
  return StoreText(engine, target, text) ? result : -1;
}

// Arguments come off in the reverse of the order they were pushed, so the order of the pops is the
// calling convention. For 327 the script pushes send text, target, count, ms, and ms is popped
// first. Swapping two pops would misread every argument below them.
int SerialText(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, IDevScriptPorts* ports) {
  CString text;
  switch (n) {
    case 227: {
      const std::int32_t ms = stack.PopInt();
      const std::int32_t count = stack.PopInt();
      const DsRef target = PopRef(stack);
      if (ports == nullptr) return -1;
      const int r = ports->ReadSerialText(text, count, ms);
      return AfterTextRead(engine, target, r, text);
    }
    case 326: {
      const std::int32_t ms = stack.PopInt();
      const CString terminator = TextArg(stack);
      const DsRef target = PopRef(stack);
      if (ports == nullptr) return -1;
      return AfterTextRead(engine, target, ports->SerialReadUntilText(text, terminator, ms), text);
    }
    case 327: {
      const std::int32_t ms = stack.PopInt();
      const std::int32_t count = stack.PopInt();
      const DsRef target = PopRef(stack);
      const CString send = TextArg(stack);
      if (ports == nullptr) return -1;
      return AfterTextRead(engine, target, ports->SerialWriteReadCountText(send, text, count, ms), text);
    }
    // 328 is reached by default; a number added to the dispatch in CallPortBuiltin without its own
    // case here would run as 328.
    default: {  // 328
      const std::int32_t ms = stack.PopInt();
      const CString terminator = TextArg(stack);
      const DsRef target = PopRef(stack);
      const CString send = TextArg(stack);
      if (ports == nullptr) return -1;
      return AfterTextRead(engine, target, ports->SerialWriteReadUntilText(send, text, terminator, ms), text);
    }
  }
}

// 248, 265, 267: the number as "%ld" text to the parent's setter.
int SetterResult(std::uint32_t n, CScriptStack& stack, IDevScriptPorts* ports) {
  // The integer 9600 reaches the setter as the text "9600"; the range is not checked here.
  const CString text = NumberText(stack.PopInt());
  if (ports == nullptr) return -1;
  int ok = 0;
  if (n == 248) ok = ports->SetParityText(text);
  if (n == 265) ok = ports->SetBaudRateText(text);
  if (n == 267) ok = ports->SetStopBitsText(text);
  // The setters answer non-zero for success, while the script gets 0 for success and -1 for
  // failure, so the sense is turned round.
  return ok != 0 ? 0 : -1;
}

// These built-ins take no arguments, so the stack is not needed here. A number without a case
// falls to PurgeSend.
int Getter(std::uint32_t n, IDevScriptPorts* ports) {
  if (ports == nullptr) return -1;
  switch (n) {
    case 301: return ports->GetSerialBaudRate();
    case 320: return ports->GetSerialByteSize();
    case 321: return ports->GetSerialStopBits();
    case 322: return ports->GetSerialParity();
    case 323: return ports->PurgeBoth();
    case 324: return ports->PurgeReceive();
    default: return ports->PurgeSend();  // 325
  }
}

// 246: the parent's reply replaces the target's content.
int ReceiveParentBytes(CDevScriptEngine& engine, CScriptStack& stack, IDevScriptPorts* ports) {
  const DsRef target = PopRef(stack);
  // Without ports the two parent byte-array built-ins answer 0, where the serial ones answer a
  // negative code.
  if (ports == nullptr) return 0;
  CByteArray got;
  const int n = ports->ReadParent(got);
  // Zero or a negative result goes back as it is, and the target keeps its old content.
  if (n <= 0) return n;
  // A local is reached through the engine's reference lookup; any other kind is taken as a global
  // index and goes through the owner's globals.
  if (target.kind == DEVSCRIPT_REF_LOCAL) {
    CDevScriptValue* cell = engine.ResolveArrayRef(target.kind, target.index);
    if (cell != nullptr && cell->m_nType == DSV_BYTE_ARRAY) {
      cell->m_arrBytes = got;
      // The bound has to follow the new size, because LengthOf and BytesOfCell take the smaller of
      // the two: an old bound of 4 would hide the rest of a 10-byte reply.
      cell->m_nBound = got.GetSize();
    }
  } else if (IDevScriptOwner* owner = engine.GetOwner()) {
    owner->Globals().SetGlobalByteArray(target.index, got);
  }
  return n;
}

// 247: the source's bytes to the parent.
int SendParentBytes(CDevScriptEngine& engine, CScriptStack& stack, IDevScriptPorts* ports) {
  const DsRef source = PopRef(stack);
  if (ports == nullptr) return 0;
  // Stays empty when a local is unresolved or not a byte array; WriteParent is then still called,
  // with no bytes.
  CByteArray bytes;
  if (source.kind == DEVSCRIPT_REF_LOCAL) {
    const CDevScriptValue* cell = engine.ResolveArrayRef(source.kind, source.index);
    if (cell != nullptr && cell->m_nType == DSV_BYTE_ARRAY) bytes = BytesOfCell(*cell);
  } else if (IDevScriptOwner* owner = engine.GetOwner()) {
    owner->Globals().GetGlobalByteArray(source.index, bytes);
  }
  return ports->WriteParent(bytes);
}

int SendBytes(CDevScriptEngine& engine, CScriptStack& stack, IDevScriptPorts* ports) {
  const std::int32_t count = stack.PopInt();
  const DsRef source = PopRef(stack);
  if (ports == nullptr) return -1;
  int code = 0;
  // The codes tell the causes apart: -1 no ports, -3 a reference that does not resolve, -2 a
  // variable of another type.
  CDevScriptValue* cell = ByteArrayArg(engine, source, -3, -2, code);
  if (cell == nullptr) return code;
  return ports->SerialWrite(BytesOfCell(*cell), count);
}

int ReceiveBytes(CDevScriptEngine& engine, CScriptStack& stack, IDevScriptPorts* ports) {
  const std::int32_t ms = stack.PopInt();
  const std::int32_t count = stack.PopInt();
  const DsRef target = PopRef(stack);
  if (ports == nullptr) return -3;
  int code = 0;
  // A bad reference and a wrong type share -3 here, the same number as for missing ports.
  CDevScriptValue* cell = ByteArrayArg(engine, target, -3, -3, code);
  if (cell == nullptr) return code;
  // Tested before the read, so a request that cannot fit takes nothing from the port: count 10
  // with a target of 8 gives -4.
  if (count > LengthOf(*cell)) return -4;
  CByteArray got;
  const int r = ports->SerialReadCount(got, count, ms);
  if (r < 0) return r;
  // Only `got` is filled by the port, so a failed read leaves the target unchanged; after a short
  // read just the bytes that came are overwritten.
  CopyInto(*cell, got);
  return r;
}

int ReceiveBytesUntil(CDevScriptEngine& engine, CScriptStack& stack, IDevScriptPorts* ports) {
  const std::int32_t ms = stack.PopInt();
  const std::int32_t length = stack.PopInt();
  // The end pattern was pushed after the target, so it is popped first, although the target is
  // checked first below.
  const DsRef pattern = PopRef(stack);
  const DsRef target = PopRef(stack);
  if (ports == nullptr) return -3;
  int code = 0;
  CDevScriptValue* out = ByteArrayArg(engine, target, -3, -3, code);
  if (out == nullptr) return code;
  // Both arrays are resolved before the port is used, and the first failure returns, so at most
  // one type error is reported for a call.
  CDevScriptValue* end = ByteArrayArg(engine, pattern, -3, -3, code);
  if (end == nullptr) return code;
  CByteArray got;
  const int r = ports->SerialReadUntil(got, BytesOfCell(*end), length, ms);
  // Copied whatever the sign of r, unlike in ReceiveBytes: bytes left in `got` by a failed read
  // still reach the target. More bytes than the target holds are cut, yet r is returned as the
  // port gave it.
  CopyInto(*out, got);
  return r;
}

// Pushed as source, send count, target, receive count, ms, and popped from the end. Every failure
// found before the port is used gives -5.
int SendReceiveBytes(CDevScriptEngine& engine, CScriptStack& stack, IDevScriptPorts* ports) {
  const std::int32_t ms = stack.PopInt();
  const std::int32_t receiveCount = stack.PopInt();
  const DsRef target = PopRef(stack);
  const std::int32_t sendCount = stack.PopInt();
  const DsRef source = PopRef(stack);
  if (ports == nullptr) return -5;
  int code = 0;
  CDevScriptValue* in = ByteArrayArg(engine, source, -5, -5, code);
  if (in == nullptr) return code;
  CDevScriptValue* out = ByteArrayArg(engine, target, -5, -5, code);
  if (out == nullptr) return code;
  // Refused before anything is sent, so the peer does not get a request whose answer would not
  // fit.
  if (receiveCount > LengthOf(*out)) return -5;
  CByteArray got;
  const int r = ports->SerialWriteReadCount(BytesOfCell(*in), sendCount, got, receiveCount, ms);
  // As in ReceiveBytesUntil, the copy does not depend on r.
  CopyInto(*out, got);
  return r;
}

// Pushed as source, send count, target, pattern, length, ms. All three arrays must resolve before
// anything is sent; each failure up to there gives -4.
int SendReceiveBytesUntil(CDevScriptEngine& engine, CScriptStack& stack, IDevScriptPorts* ports) {
  const std::int32_t ms = stack.PopInt();
  const std::int32_t length = stack.PopInt();
  const DsRef pattern = PopRef(stack);
  const DsRef target = PopRef(stack);
  const std::int32_t sendCount = stack.PopInt();
  const DsRef source = PopRef(stack);
  if (ports == nullptr) return -4;
  int code = 0;
  CDevScriptValue* in = ByteArrayArg(engine, source, -4, -4, code);
  if (in == nullptr) return code;
  CDevScriptValue* out = ByteArrayArg(engine, target, -4, -4, code);
  if (out == nullptr) return code;
  CDevScriptValue* end = ByteArrayArg(engine, pattern, -4, -4, code);
  if (end == nullptr) return code;
  CByteArray got;
  ports->SerialWriteReadUntil(BytesOfCell(*in), sendCount, got, BytesOfCell(*end), length, ms);
  // Unlike the other receivers, this one answers the number of bytes stored, not the port's
  // result: 12 received into a target of 8 gives 8, and nothing received gives 0.
  return CopyInto(*out, got);
}

using PortInFn = std::int32_t (*)(std::int32_t, std::int32_t);
using PortOutFn = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t);

// The name must match the library's export exactly. Note that 337 is an input although its
// neighbour 336 is an output; PortIo splits them the same way, and both lists must agree, since
// the split decides how the function is called.
const char* PortExport(std::uint32_t n) {
  switch (n) {
    case 261: return "Inp";
    case 262: return "Inpw";
    case 337: return "Inpd";
    case 263: return "Outp";
    case 264: return "Outpw";
    default: return "Outpd";  // 336
  }
}

int PortIo(std::uint32_t n, CScriptStack& stack, IDevScriptPorts* ports) {
  const bool output = n == 263 || n == 264 || n == 336;
  // An output has its value on top of the port number; an input has only the port number, so
  // popping a value there would take the port instead.
  const std::int32_t value = output ? stack.PopInt() : 0;
  const std::int32_t port = stack.PopInt();
  // Handle 0 means the library is not available.
  if (ports == nullptr || ports->GetPortIoHandle() == 0) return -1;
  void* fn = ports->FindPortIoExport(PortExport(n));
  if (fn == nullptr) return -1;
  const std::int32_t handle = ports->GetPortIoHandle();
  // The compiler cannot check this cast: the export must take exactly these arguments, three for
  // an output and two for an input. An output reports success as 0.
  if (output) return reinterpret_cast<PortOutFn>(fn)(handle, port, value) == 0 ? 0 : -1;
  const std::int32_t r = reinterpret_cast<PortInFn>(fn)(handle, port);
  // Any negative answer is folded into -1; other readings pass unchanged.
  return r < 0 ? -1 : r;
}

}  // namespace

// Returns 0 when the number was handled and 1 when it is not a port built-in. In that second case
// nothing has been popped or pushed, so the caller can still try the number elsewhere.
int CallPortBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack) {
  IDevScriptPorts* ports = PortsOf(engine);
  int result = 0;
  switch (n) {
    case 227:
    case 326:
    case 327:
    case 328: result = SerialText(engine, n, stack, ports); break;
    case 228: {
      // The whole cell is popped so that its type can be tested; a cell that is not a text is used
      // up, and this is the one handled path that skips the push at the end.
      CScriptValue cell;
      stack.Pop(cell);
      const CString* text = cell.AsString();
      if (text == nullptr) return 0;  // not a text: nothing pushed
      result = ports != nullptr ? ports->WriteParentText(*text) : 0;
      break;
    }
    case 248:
    case 265:
    case 267: result = SetterResult(n, stack, ports); break;
    case 301:
    case 320:
    case 321:
    case 322:
    case 323:
    case 324:
    case 325: result = Getter(n, ports); break;
    case 329: {
      const BYTE b = stack.PopByte();
      result = ports != nullptr ? ports->WriteSerialByte(b) : -1;
      break;
    }
    case 330: {
      const std::int32_t ms = stack.PopInt();
      const DsRef target = PopRef(stack);
      BYTE b = 0;
      result = ports != nullptr ? ports->SerialReadByte(b, ms) : -1;
      // The byte is stored only after a successful read; if the target is not a byte variable, the
      // result becomes -1 although a byte was taken from the port.
      if (result >= 0 && !StoreByte(engine, target, b)) result = -1;
      break;
    }
    case 246: result = ReceiveParentBytes(engine, stack, ports); break;
    case 247: result = SendParentBytes(engine, stack, ports); break;
    case 331: result = SendBytes(engine, stack, ports); break;
    case 332: result = ReceiveBytes(engine, stack, ports); break;
    case 333: result = ReceiveBytesUntil(engine, stack, ports); break;
    case 334: result = SendReceiveBytes(engine, stack, ports); break;
    case 335: result = SendReceiveBytesUntil(engine, stack, ports); break;
    case 261:
    case 262:
    case 263:
    case 264:
    case 336:
    case 337: result = PortIo(n, stack, ports); break;
    default: return 1;
  }
  // Shared by the cases that break out of the switch, so the handlers return their result and must
  // not push it themselves.
  stack.PushInt(result);
  return 0;
}

}  // namespace devscript
