// The class records of the graphic classes, their connections and their
// handlers: each class that the archive form creates by name declares its
// record in its body and defines it in its source.
#pragma once

#include "os/ArchiveClass.h"

// The class record of a class, declared in its class body (which it
// leaves public): the record itself and the answer of GetRuntimeClass. The
// source defines the record with IMPLEMENT_DRAW_CLASS.
#define DECLARE_DRAW_CLASS()          \
public:                               \
  static const CRuntimeClass kClass; \
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }

// The record of class `name`, named exactly as the class, of schema 0, with
// the record of `base` as its base link and default construction as its
// create function.
#define IMPLEMENT_DRAW_CLASS(name, base) \
  const CRuntimeClass name::kClass{#name, 0, &base::kClass, CreateObjectOf<name>}
