// What a trend curve needs of the window document it is loaded into: whether
// the document is a live run-time one (only those give their curves sample
// buffers) and the document's curve counter, which numbers the buffer names
// of its curves in load order. The run context comes with the graphics
// document. The user-window document implements it.
#pragma once

#include <cstdint>

class ICurveDocument {
public:
  virtual ~ICurveDocument() = default;
  virtual bool IsLiveCurveDocument() const = 0;
  // The counter's value, then increments it.
  virtual std::int32_t TakeCurveNumber() = 0;
};
