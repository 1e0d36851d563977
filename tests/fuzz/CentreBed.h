// The data centre's run start over entries on a container on memory: the
// fuzz targets of the data-centre, alarm and user entries put their input
// as one entry beside valid ones of the example project and load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzSupport.h"
#include "os/MessageBox.h"
#include "rtdb/CenterData.h"
#include "rtdb/CentreTestSupport.h"
#include "rtdb/RtdbTestSupport.h"
#include "support/ScopedProgramDirectory.h"

#ifndef VEXO_EXAMPLE_DIR
#error "VEXO_EXAMPLE_DIR names the example project's folder"
#endif

namespace fuzz {

inline CByteArray ExampleEntry(const char* name) {
  std::ifstream in(std::string(VEXO_EXAMPLE_DIR) + "/" + name, std::ios::binary);
  CByteArray bytes;
  bytes.vec().assign(std::istreambuf_iterator<char>(in), {});
  return bytes;
}

class CentreBed {
public:
  CentreBed() {
    SetMessageBoxBackend(nullptr);
    m_centre.SetStorage(&m_container.Storage());
    for (const char* name : {"VEXO_DATACENTRE", "VEXO_ALARMINFO"}) m_container.Put(name, ExampleEntry(name));
  }
  // Loads with `entry` holding the input and the other entries as the
  // example has them; then closes.
  void Run(const char* entry, const std::uint8_t* data, std::size_t size) {
    m_container.Put(entry, ToArray(data, size));
    m_centre.Load();
    m_centre.Close();
  }

private:
  ScopedProgramDirectory m_dir;
  MainWindowRecorder m_mainWindow;
  centre_test::CentreContainer m_container;
  CCenterData m_centre;
};

}  // namespace fuzz
