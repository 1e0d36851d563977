// Objects to and from archive bytes in tests: an object read from
// hand-written bytes (with the archive's document), and the bytes our
// writer gives for an object.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "os/Archive.h"

namespace archive_bytes {

// The object the bytes hold; every byte is to be read.
template <class T>
std::unique_ptr<T> LoadObject(const std::vector<BYTE>& bytes, CObject* document = nullptr) {
  CArchive ar(bytes.data(), bytes.size());
  ar.m_pDocument = document;
  std::unique_ptr<T> object = ReadObjectAs<T>(ar);
  EXPECT_EQ(ar.GetBytesLeft(), 0u);
  return object;
}

inline std::vector<BYTE> StoredObject(const CObject& object) {
  CArchive ar;
  ar.WriteObject(&object);
  return ar.GetBytes();
}

}  // namespace archive_bytes
