// The archive loaders as the fuzz target and the deterministic fuzz test
// drive them: the first byte of an input chooses the loader (0 a user-window
// document, 1 the control document, 2 one object of any class, in a user
// window; other values as their remainder by 3), the rest is the archive.
// A refused archive is the archive's exception; anything else escaping, a
// crash or a sanitizer report is a finding. What loads is drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "gdi/Dc.h"
#include "gdi/Surface.h"
#include "graphics/DrawObj.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "shell/CtrlDoc.h"
#include "shell/UserDoc.h"

namespace archive_load {

enum class Loaded { refused, document, control, object };

inline void Draw(C0DocUser& doc) {
  CSurface surface(320, 240, 0x00FFFFFF);
  CDC dc(&surface);
  doc.DrawLayers(&dc, nullptr, nullptr, 1);
}

inline Loaded LoadArchiveInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return Loaded::refused;
  CArchive ar(data + 1, size - 1);
  try {
    switch (data[0] % 3) {
      case 0: {
        C0DocUser doc;
        try {
          doc.Serialize(ar);
        } catch (const CArchiveException&) {
          // What was read before the fault was filed: it must draw.
          Draw(doc);
          return Loaded::refused;
        }
        Draw(doc);
        return Loaded::document;
      }
      case 1: {
        C0DocCtrl doc;
        doc.Serialize(ar);
        return Loaded::control;
      }
      default: {
        C0DocUser doc;
        ar.m_pDocument = &doc;
        std::unique_ptr<CDrawObj> obj = ReadObjectAs<CDrawObj>(ar);
        if (obj) doc.AddObject(std::move(obj));
        Draw(doc);
        return Loaded::object;
      }
    }
  } catch (const CArchiveException&) {
    return Loaded::refused;
  }
}

}  // namespace archive_load
