// Streams for the device tests: hand-written bytes as a reading stream, and
// what an object writes in its stream form.
#pragma once

#include <memory>
#include <vector>

#include "common/ByteStream.h"
#include "support/ByteBuilder.h"

inline std::unique_ptr<CByteStream> Reading(const CTestBytes& bytes) {
  auto stream = std::make_unique<CByteStream>(1);
  for (BYTE b : bytes.vec()) stream->WriteByte(b);
  stream->Finish();
  stream->SetMode(0);
  return stream;
}

template <class T>
std::vector<BYTE> Written(const T& object) {
  CByteStream out(1);
  object.StoreStream(out);
  out.Finish();
  return out.GetDataOrNull() ? out.GetDataOrNull()->vec() : std::vector<BYTE>{};
}
