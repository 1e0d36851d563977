// Helpers of the graphic object tests: a reading stream over hand-written
// bytes, and a document of a plain object list.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/ByteStream.h"
#include "graphics/DrawContainers.h"
#include "graphics/DrawFactory.h"
#include "graphics/DrawObj.h"
#include "graphics/GraphReader.h"
#include "graphics/RunContext.h"
#include "support/ByteBuilder.h"
#include "support/GraphRecordWriter.h"

// A stream in reading mode over the bytes.
inline std::unique_ptr<CByteStream> ReadingStream(const CTestBytes& bytes) {
  auto s = std::make_unique<CByteStream>(1);
  if (bytes.size()) s->Write(bytes.vec().data(), static_cast<std::int32_t>(bytes.size()));
  s->Finish();
  s->SetMode(0);
  return s;
}

// Loads one object record (type code first) and checks that it took exactly
// the record's bytes.
struct LoadResult {
  std::unique_ptr<CDrawObj> obj;
  std::string fault;
  std::int32_t position = 0;
};

inline LoadResult LoadRecord(const CTestBytes& bytes, IDrawDocument* doc = nullptr) {
  auto stream = ReadingStream(bytes);
  CGraphReader in(*stream);
  LoadResult r;
  r.obj = LoadDrawObject(in, doc);
  r.fault = in.Fault();
  r.position = stream->GetPosition();
  return r;
}

template <class T>
T* As(const LoadResult& r) {
  return dynamic_cast<T*>(r.obj.get());
}

class ListDocument : public IDrawDocument {
public:
  std::int32_t GetDrawObjectCount() const override { return static_cast<std::int32_t>(objects.size()); }
  CDrawObj* GetDrawObjectAt(std::int32_t index) const override {
    return index >= 0 && index < GetDrawObjectCount() ? objects[static_cast<size_t>(index)].get() : nullptr;
  }
  CDrawView* GetDrawView() const override { return view; }
  const CRunContext* GetRunContext() const override { return &run; }
  // Appends with the next index and this document.
  template <class T>
  T* Add(CRect rc, std::int32_t useBrush = 0) {
    auto obj = std::make_unique<T>();
    T* p = obj.get();
    p->m_rcPos = rc;
    p->m_bUseBrush = useBrush;
    p->m_pDocument = this;
    p->m_nIndex = GetDrawObjectCount();
    objects.push_back(std::move(obj));
    return p;
  }
  CDrawObjArray objects;
  CDrawView* view = nullptr;
  CRunContext run;
};
