// What a trend curve needs of the window document it is loaded into: whether
// the document is a live run-time one (only those give their curves sample
// buffers) and the document's curve counter, which numbers the buffer names
// of its curves in load order, and the run context it was handed. The
// user-window document implements it.
#pragma once

#include <cstdint>

struct CRunContext;

class ICurveDocument {
public:
  virtual ~ICurveDocument() = default;
  virtual bool IsLiveCurveDocument() const = 0;
  // The counter's value, then increments it.
  virtual std::int32_t TakeCurveNumber() = 0;
  // The run's services as the document was handed them; null for none.
  virtual const CRunContext* GetRunContext() const { return nullptr; }
};
