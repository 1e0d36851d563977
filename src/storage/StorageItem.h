// CStorageItem: a named item of a container disk's directory. Each item
// knows its kind, its length, its name and the extents that hold its bytes,
// and answers the operations the disk forwards to it. Kinds:
//   0 the alarm table "VEXO_ALARM" (CAlarmTable)
//   1 a plain byte entry (CStorageEntry)
//   2 the data-group store "VEXO_DB" (CStorageManager)
// The base answers 4 ("not supported by this kind") to every operation;
// each kind overrides what it supports.
#pragma once

#include <cstdint>
#include <memory>

#include "os/CString.h"
#include "storage/SectorExtent.h"
#include "storage/StorageResult.h"

class CByteArray;
class CByteStream;
class CStringArray;
class COleDateTime;
class CStorageDiskBase;
// The answer of a time-range query: one value list per requested field, in
// the order of the request. Defined with the history queries.
class CQueryResult;

enum StorageItemKind : int {
  kItemKindAlarmTable = 0,
  kItemKindEntry = 1,
  kItemKindDataStore = 2,
};

class CStorageItem {
public:
  CStorageItem(int kind, CStorageDiskBase* disk);
  virtual ~CStorageItem();
  CStorageItem(const CStorageItem&) = delete;
  CStorageItem& operator=(const CStorageItem&) = delete;

  // Takes over the name and a copy of the extents.
  virtual int Attach(const CString& name, const SectorExtentList& extents);
  virtual int Create(const CString& name, const SectorExtentList& extents, std::int32_t length,
                     std::int32_t unused, std::int32_t pageSize, std::int32_t secondParameter);
  virtual int Read(CByteArray& out);
  virtual int Write(const CByteArray& data);
  virtual int SetDefinition(const CByteArray& definition);
  virtual int GetDefinition(CByteArray& definition);
  virtual int ModifyRecord(std::int32_t recordNumber, const CByteArray& record);
  virtual int ReadRecord(std::int32_t recordNumber, CByteArray& record);
  virtual int QueryByTime(const CStringArray& fields, const COleDateTime& start, const COleDateTime& end,
                          CQueryResult& result);
  virtual int AppendRecord(std::int32_t& recordNumber, const CByteArray& record);
  virtual int GetPageCount(std::int32_t& count);
  virtual int GetPageData(std::int32_t pageIndex, CByteArray& page);
  virtual int Flush();

  // Stores (writing stream) or loads (reading stream) the item header:
  // int32 kind, int32 length, string name, int32 extent count, then each
  // extent as int32 first, int32 last. Kinds with more header fields append
  // them. Loading answers false for a header that does not fit what
  // remains of the stream, a kind other than this item's, or a negative
  // length; the item is then unusable.
  virtual bool SerializeHeader(CByteStream& stream);

  int GetKind() const { return m_nKind; }
  std::int32_t GetLength() const { return m_nLength; }
  const CString& GetName() const { return m_strName; }
  const SectorExtentList& GetExtents() const { return m_extents; }
  CStorageDiskBase* GetDisk() const { return m_pDisk; }

  // The disk upper-cases a stored name when a lookup matches it, so that a
  // looked-up name is stored in upper case from then on.
  void SetName(const CString& name) { m_strName = name; }

protected:
  // Bytes the extents can carry (1008 per sector).
  std::uint64_t GetCapacity() const;

  std::int32_t m_nKind;
  std::int32_t m_nLength = 0;
  CStorageDiskBase* m_pDisk;  // not owned
  CString m_strName;
  SectorExtentList m_extents;
};

// Makes a new item of the kind for the disk: empty name, length 0, no
// extents. Null for a kind this program cannot make.
//
// Kinds: 0 alarm table, 1 byte entry, 2 data-group store. An unknown kind
// gives kStorageBadParameters in `status` (when given); a made item gives
// kStorageOk.
std::unique_ptr<CStorageItem> CreateStorageItem(int kind, CStorageDiskBase* disk, int* status = nullptr);
