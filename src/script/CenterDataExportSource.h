// The data export's view of the runtime: the data groups of the data centre
// and the index entries of the storage container.
#pragma once

#include "script/ExportBuiltin.h"

class CCenterData;
class CStorageDiskSet;

class CCenterDataExportSource final : public IDataExportSource {
public:
  CCenterDataExportSource(CCenterData& centre, CStorageDiskSet& container)
      : m_centre(centre), m_container(container) {}

  void GetGroups(std::vector<CExportGroup>& out) override;
  void FlushDataDisk() override;
  int ReadIndexEntry(const CString& name, CByteArray& out) override;
  CString GetProgramDirectory() override;

private:
  CCenterData& m_centre;
  CStorageDiskSet& m_container;
};
