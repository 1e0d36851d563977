// What a run hands the user-window documents and, through them, their
// graphic objects, in place of program-wide slots. Plain pointers, no
// ownership: the shell's run owns what they point to, fills the context
// when it makes them and empties it before they go. A null member (or an
// absent face) means the run has none of that service. A run is on while
// the context carries the engine: an object without a document or context
// sees no run.
//
// The services of this folder and the folders below it are members; the
// faces that the folders above declare for themselves (the controls' host,
// the curves' sample registry and dialogs, the tables' views and hosts, the
// set-point run managers) sit in `faces`, found by their type, so that a new
// face of an upper folder changes nothing here.
#pragma once

#include <array>
#include <cstddef>

class CCenterData;
class CScriptArrays;
class CScriptEngine;
class IAutomationStrategies;
class IInputDialogs;
class IPopupInput;

// The key of a face type: the address of this member, one per type and
// program.
template <class Face>
struct RunFaceKey {
  static constexpr char kKey = 0;
};

// A small fixed table of faces by type: no allocation, a lookup is a walk
// over a handful of slots.
class CRunFaces {
  template <class T>
  struct Named {
    using Type = T;
  };

public:
  static constexpr std::size_t kCapacity = 8;

  // The face of that type, or null.
  template <class Face>
  Face* Get() const {
    for (const Slot& slot : m_slots) {
      if (slot.key == &RunFaceKey<Face>::kKey) return static_cast<Face*>(slot.face);
    }
    return nullptr;
  }

  // Puts the face of that type in, in place of one there before; null takes
  // it out. The type is always named (Set<IFace>(p)): a derived pointer must
  // not become a face of its own class. False, and nothing put in, when all
  // slots are taken: a face that does not fit must not go unnoticed.
  template <class Face>
  [[nodiscard]] bool Set(typename Named<Face>::Type* face) {
    const void* key = &RunFaceKey<Face>::kKey;
    Slot* free = nullptr;
    for (Slot& slot : m_slots) {
      if (slot.key == key) {
        slot = face != nullptr ? Slot{key, face} : Slot{};
        return true;
      }
      if (free == nullptr && slot.key == nullptr) free = &slot;
    }
    if (face == nullptr) return true;
    if (free == nullptr) return false;
    *free = Slot{key, face};
    return true;
  }

  // Takes the face of that type out (nothing when there is none).
  template <class Face>
  void Remove() {
    const void* key = &RunFaceKey<Face>::kKey;
    for (Slot& slot : m_slots) {
      if (slot.key == key) slot = Slot{};
    }
  }

private:
  struct Slot {
    const void* key = nullptr;
    void* face = nullptr;
  };
  std::array<Slot, kCapacity> m_slots{};
};

struct CRunContext {
  // The run's bytecode engine, put in at the run's start and taken out at
  // its stop; null: no run is on, no expression or script runs.
  const CScriptEngine* pEngine = nullptr;
  // The run's data centre, which the objects read and write while a run is
  // on; null: none (every read and write is refused).
  CCenterData* pCenterData = nullptr;
  // The run's script arrays, which the trend curves load their histories
  // from; null: every array is empty.
  const CScriptArrays* pScriptArrays = nullptr;
  // The pop-up input dialogs of the input connections and the edit and
  // combo boxes; null: the stand-ins.
  IInputDialogs* pInputDialogs = nullptr;
  // The pop-up keyboard and keypad of the stand-ins and of the objects' own
  // dialogs; null: the widgets' built-in ones.
  IPopupInput* pPopupInput = nullptr;
  // The run's strategies, which a combo box runs by name; null: none runs.
  IAutomationStrategies* pStrategies = nullptr;
  // The faces of the folders above, each documented with its interface.
  CRunFaces faces;
};

// Puts a face into the run's context that the program cannot run without:
// when it does not fit (all slots taken), the program says which face on
// standard error and stops, since the run would otherwise go on without it.
[[noreturn]] void StopOnRunFaceRefused(const char* faceName);
template <class Face>
void PutRunFace(CRunContext& run, Face* face, const char* faceName) {
  if (!run.faces.Set<Face>(face)) StopOnRunFaceRefused(faceName);
}

// The face of that type of a context, or null (also for a null context).
template <class Face>
Face* GetRunFace(const CRunContext* run) {
  return run != nullptr ? run->faces.Get<Face>() : nullptr;
}
