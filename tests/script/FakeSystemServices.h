// System services that record what the built-ins ask of them.
#pragma once

#include <string>
#include <vector>

#include "os/CString.h"
#include "os/SystemServices.h"

// Stands in for the operating system: calls that act or search are logged in order, and the
// answers come from fields that a test sets beforehand. No key is sent and no process is started
// or closed.
class RecordingSystemServices : public ISystemServices {
public:
  struct Key {
    int code;
    bool up;
    bool extended;
    bool operator==(const Key& o) const { return code == o.code && up == o.up && extended == o.extended; }
  };
  struct Started {
    std::string commandLine;
    int show;
  };

  void SendKeyEvent(BYTE virtualKey, bool keyUp, bool extended) override {
    keys.push_back(Key{virtualKey, keyUp, extended});
  }
  bool StartProgram(const CString& commandLine, int showCommand) override {
    // Logged even when startResult is false, so a refused start can still be checked.
    started.push_back(Started{commandLine.str(), showCommand});
    return startResult;
  }
  bool FindWindowProcess(const CString& title, DWORD& processId) override {
    searched.push_back(title.str());
    // The title must match exactly; on a miss processId is left untouched.
    if (title.str() != windowTitle) return false;
    processId = windowProcess;
    return true;
  }
  int CloseProcessGently(DWORD processId, DWORD timeoutMs) override {
    // The two lists grow together, so equal positions belong to the same call.
    closed.push_back(processId);
    timeouts.push_back(timeoutMs);
    return closeResult;
  }
  bool GetMemoryStatus(MemoryStatus& out) override {
    out = memory;
    return true;
  }

  std::vector<Key> keys;
  std::vector<Started> started;
  bool startResult = true;
  std::vector<std::string> searched;
  std::string windowTitle;
  DWORD windowProcess = 4242;
  std::vector<DWORD> closed;
  std::vector<DWORD> timeouts;
  int closeResult = CLOSE_PROCESS_ENDED;
  MemoryStatus memory;
};
