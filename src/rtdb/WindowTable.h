// What the data centre needs of the main frame's table of user windows, for
// the scripts' question whether a window is open. The runtime shell
// implements it and installs it in the data centre.
#pragma once

#include <cstdint>

class IWindowTable {
public:
  virtual ~IWindowTable() = default;
  // True when the table has a row with that window number, and then its
  // state word; false and the state untouched otherwise.
  virtual bool GetWindowTableFlag(std::int32_t window, std::uint32_t& state) = 0;
};
