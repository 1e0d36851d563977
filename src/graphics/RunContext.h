// What a run hands the user-window documents and, through them, their
// graphic objects, in place of program-wide slots. Plain pointers, no
// ownership: the shell's run owns what they point to, fills the context
// when it makes them and empties it before they go. A null member means
// the run has none of that service. A run is on while the context carries
// the engine: an object without a document or context sees no run.
#pragma once

class CScriptArrays;
class CScriptEngine;
class ICurveSampleRegistry;
class IControlHost;
class IHisGridViewLookup;
class IInputDialogs;
class ISaveDataHost;
class IHisCurveDialogs;

struct CRunContext {
  // The run's bytecode engine, put in at the run's start and taken out at
  // its stop; null: no run is on, no expression or script runs.
  const CScriptEngine* pEngine = nullptr;
  // The run's script arrays, which the trend curves load their histories
  // from; null: every array is empty.
  const CScriptArrays* pScriptArrays = nullptr;
  // The registry of the sample buffers that the animation clock fills; the
  // real-time curves register theirs with it. Null: no sampling, the curves
  // stay without buffers.
  ICurveSampleRegistry* pSampleRegistry = nullptr;
  // The history curves' set-up dialogs behind their buttons 6 and 7; null:
  // nothing opens.
  IHisCurveDialogs* pHisCurveDialogs = nullptr;
  // The pop-up input dialogs of the input connections and the edit and
  // combo boxes; null: the stand-ins.
  IInputDialogs* pInputDialogs = nullptr;
  // The user-window view and the main frame as the controls reach them, put
  // in at the run's start and taken out at its stop; null: the controls
  // behave as without a view.
  IControlHost* pControlHost = nullptr;
  // How the history tables find the face of the view that shows them, there
  // for the life of the shell's run wiring; null: the tables work without a
  // view (no scroll offset, no editor window, no more-pages flag).
  IHisGridViewLookup* pHisGridViews = nullptr;
  // What the stored-data browsers need of the shell, there for the life of
  // the shell's run wiring; null: no request is sent, no dialog is shown.
  ISaveDataHost* pSaveDataHost = nullptr;
};
