// What the script methods of a data object need of the operand stack of the
// run that calls them: arguments are popped last first, one result is pushed.
// The script engine's operand stack implements it.
#pragma once

#include <cstdint>

class IDataMethodStack {
public:
  virtual ~IDataMethodStack() = default;
  virtual std::int32_t PopInteger() = 0;
  virtual void PushFloat(float value) = 0;
};
