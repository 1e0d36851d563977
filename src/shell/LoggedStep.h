// One step of the shell run in an exception guard: a platform or standard
// exception is written to the exception log and the caller goes on.
#pragma once

#include <exception>

#include "common/ExceptionPolicy.h"
#include "os/Exceptions.h"

template <class Step>
void RunLoggedStep(Step step) {
  try {
    step();
  } catch (const CException& e) {
    LogException(e);
  } catch (const std::exception& e) {
    LogException(CException(e.what()));
  }
}
