// The storage settings ("VexoE.ini" in the program directory) are written
// anew while the runtime runs only by the host link's download. The writer
// tells storage through this notice, so that the store picks the new
// settings up at its next write instead of reading the file for every
// record. One listener at a time: the data-group store of the run.
#pragma once

class IStorageSettingsListener {
public:
  virtual ~IStorageSettingsListener() = default;
  // The settings file was written anew. May be called on any thread; the
  // listener only notes it and reads the file on its own thread.
  virtual void OnStorageSettingsWritten() = 0;
};

// Installs the listener (replacing one before it); null removes it.
void SetStorageSettingsListener(IStorageSettingsListener* listener);
// Removes the listener when it is this one (a listener going away).
void ClearStorageSettingsListener(IStorageSettingsListener* listener);
// Tells the installed listener, if any, that the settings were written.
void NotifyStorageSettingsWritten();
