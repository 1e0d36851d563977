// CScriptEngine: the bytecode engine of the data centre. A stack machine that
// runs compiled code words against the data centre's typed access (through
// IScriptDataAccess), calls built-in functions from a CBuiltinTable, and
// reaches object properties and methods through IScriptObjectModel.
//
// Entries:
// - EvalExpression / EvalStringExpression / EvalExpressionWithArgs: check a
//   block, run it from word 0 on a stack of their own and take its value.
// - RunStatementBlock: what the owner of an event handler, cyclic script or
//   strategy program does: check the block, run it from word 1.
// - RunScript / RunScriptWithArgs: the run loop itself, on the caller's stack
//   and temporaries.
// - CallBuiltin / CallBuiltinFunctionEx: the built-in dispatcher.
//
// Code is untrusted: every word, operand, jump target, push and pop is
// checked, and code that breaks the block or the stack ends its run with 7.
// Runs started from within runs (waits, built-ins, methods, pumped messages)
// nest at most kMaxScriptNesting deep on one thread; deeper code ends with 7,
// and so does every run around it (ScriptNesting.h).
// The engine holds no state of its own between runs and may run on several
// threads at once.
#pragma once

#include <cstdint>

#include "script/CodeBlock.h"
#include "script/ScriptResults.h"

class CBuiltinTable;
class CCenterData;
class COleVariant;
class CScriptStack;
class CScriptTemps;
class CString;
class IScriptDataAccess;
class IScriptObjectModel;
struct CScriptFrame;

class CScriptEngine {
public:
  // The data access and the table must outlive the engine; the object model
  // may be none (every object opcode then fails with 13).
  CScriptEngine(IScriptDataAccess& data, const CBuiltinTable& builtins,
                IScriptObjectModel* objectModel = nullptr);
  CScriptEngine(const CScriptEngine&) = delete;
  CScriptEngine& operator=(const CScriptEngine&) = delete;

  void SetObjectModel(IScriptObjectModel* objectModel) { m_objectModel = objectModel; }
  IScriptDataAccess& Data() const { return m_data; }
  // The data centre the access forwards to unchanged, or none: asked of the
  // access once, when the engine is made, rather than at every run.
  CCenterData* DirectCentre() const { return m_directCentre; }
  IScriptObjectModel* ObjectModel() const { return m_objectModel; }
  const CBuiltinTable& Builtins() const { return m_builtins; }

  // Expressions. `out` is written only on success.
  ScriptResult EvalExpression(const CByteArray& code, float& out, bool uiThread) const;
  ScriptResult EvalStringExpression(const CByteArray& code, CString& out, bool uiThread) const;
  // args: the caller's argument array; code addresses element k + 2.
  ScriptResult EvalExpressionWithArgs(const CByteArray& code, float& out, bool uiThread,
                                      const COleVariant* args, int argCount) const;

  // A statement block: 0 for an empty block, 9 for a size that is not a
  // multiple of 4, 8 for a missing end word (none of them runs anything);
  // else the run's result.
  ScriptResult RunStatementBlock(const CByteArray& code, bool uiThread) const;

  // The run loop from word `start` of the block.
  ScriptResult RunScript(const CCodeView& code, std::uint32_t start, CScriptStack& stack,
                         CScriptTemps& temps, bool uiThread) const;
  ScriptResult RunScriptWithArgs(const CCodeView& code, std::uint32_t start, CScriptStack& stack,
                                 CScriptTemps& temps, bool uiThread, const COleVariant* args,
                                 int argCount) const;

  // The dispatcher: numbers 0-125, 181, 215, 216, 800, 801 and 812 here
  // (58 answers 2 and touches nothing); every other word goes unchanged to
  // CallBuiltinFunctionEx (126-312).
  BuiltinResult CallBuiltin(std::uint32_t word, CScriptFrame& frame) const;
  BuiltinResult CallBuiltinFunctionEx(std::uint32_t word, CScriptFrame& frame) const;

  // Writes an output argument: a copy of the path is handed to the object
  // model's SetPropertyByRef. Its result; 1 without an object model.
  int SetObjectProperty(const CByteArray& path, float f, std::int32_t i, const CString& text,
                        int type) const;

private:
  BuiltinResult RunEntry(std::int32_t number, std::uint32_t word, CScriptFrame& frame) const;

  IScriptDataAccess& m_data;
  CCenterData* m_directCentre;
  const CBuiltinTable& m_builtins;
  IScriptObjectModel* m_objectModel;
};
