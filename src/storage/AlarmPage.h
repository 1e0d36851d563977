// CAlarmPage: one page of the alarm table's ring. A page owns a run of the
// table's sectors and, while loaded, their bytes as one buffer of
// (sectors x 1008) bytes laid out as:
//
//   from offset 0 upward        the records, one after the other in the order
//                               of writing
//   S - 2 (16-bit LE)           end of the used area (first free byte)
//   S - 4 - 2k (16-bit LE)      end offset of the page's record k
//
// Record k starts at 0 for k = 0 and otherwise at the end of record k - 1
// (the word at S - 2 - 2k). A fresh page is all zeros. Every offset is read
// from stored bytes and therefore checked before it is used.
#pragma once

#include <cstdint>
#include <vector>

#include "os/Collections.h"
#include "os/OleDateTime.h"
#include "storage/SectorExtent.h"

class CByteStream;
class CStorageDiskBase;
class CAlarmTable;

class CAlarmPage {
public:
  // Largest buffer whose offsets fit the 16-bit words of the layout.
  static constexpr std::int32_t kMaxBufferSize = 0xFFFF;

  explicit CAlarmPage(CAlarmTable* table);
  virtual ~CAlarmPage();
  CAlarmPage(const CAlarmPage&) = delete;
  CAlarmPage& operator=(const CAlarmPage&) = delete;

  // The page record of the table header: int32 first number, int32 last
  // number, first time and last time (six int32 each), int32 extent count,
  // the extents as (int32 first, int32 last). Loading refuses a record that
  // does not fit the stream, a negative extent count and a last number
  // below first - 1.
  virtual bool Serialize(CByteStream& stream);

  // --- the buffer layout (static, so that copies can be read as well) ----
  // Number of bytes the page's sectors carry.
  static std::int32_t BufferSizeFor(const SectorExtentList& extents);
  // Whether a record of `length` bytes fits a buffer that holds `count`
  // records and whose used area ends at `used`: used + length + 2 count + 2
  // must stay strictly below S - 2.
  static bool Fits(std::int32_t bufferSize, std::int32_t used, std::int64_t count, std::int32_t length);
  // The bytes of record k of a buffer (empty when its end lies before its
  // start, or when the stored offsets lie outside the buffer). False only
  // when k itself is outside the buffer's directory.
  static bool GetRecord(const CByteArray& buffer, std::int64_t k, const BYTE*& data, std::int32_t& length);
  // Stored end of the used area.
  static std::int32_t GetUsedEnd(const CByteArray& buffer);

  // --- the page ----------------------------------------------------------
  // Adds a record to the loaded buffer; false when the page is full (or not
  // loaded). On success `number` is the record's number.
  bool AddRecord(const CByteArray& record, std::int32_t& number);
  // Takes in the records the loaded buffer holds behind the last number:
  // record k belongs to the page when the directory words of records
  // count..k rise without falling below the record before and the word of
  // record k equals the end of the used area. The numbers and times grow
  // by them. The header that counts a record is saved right after the
  // record's sectors; a process killed between the two, a header save that
  // failed, or a table written while headers followed only at flushes
  // leaves records behind the count, which a load finds this way. The end
  // of the used area then becomes the end of the last record the page
  // keeps, so that the next record never lands behind bytes of a write
  // that reached the disk only in part. False when there were none.
  bool TakeUncountedRecords();
  // Records in the page (last - first + 1, never negative).
  std::int64_t GetRecordCount() const;
  bool HoldsNumber(std::int32_t number) const;

  // Reads the page's sectors into the buffer: false (and not loaded) when
  // fewer bytes than the buffer's size come back. The buffer then holds what
  // the sectors hold: nothing is changed. A sector whose full frame fails
  // its check alone was rewritten in place when a power cut came, one of
  // its halves of the new write and the other of the write before: its
  // bytes are taken as they stand, for every record a write of the page
  // left as it was is the same in both. Such sectors are rewritten whole
  // by the page's next write, and their indexes among the page's sectors
  // are added to `cutSectors` when given.
  bool Load(CStorageDiskBase& disk, std::vector<int>* cutSectors = nullptr);
  // The disk sector of the page's sector `index` (0 for the first).
  std::uint32_t SectorAt(int index) const;
  // Writes the sectors whose bytes changed in the buffer since they were
  // read or last written, and reads none: true when they all reached the
  // disk (also when none had changed). A buffer that is not of the page's
  // size is not written (false).
  bool Write(CStorageDiskBase& disk);
  // Sets the page up on its sectors with a zeroed buffer, loaded; every
  // sector is to be written.
  void InitEmpty(const SectorExtentList& extents, std::int32_t firstNumber);
  // Takes the bytes as the page's buffer (of the page's size), loaded; every
  // sector is to be written.
  void Replace(const CByteArray& bytes);
  // Notes that `length` bytes of the buffer from `offset` on changed.
  void MarkChanged(std::int64_t offset, std::int64_t length);

  // The first and last time take in the record's time (its first int32).
  void WidenTimes(const BYTE* record, std::int32_t length);

  COleDateTime m_firstTime{0.0};
  COleDateTime m_lastTime{0.0};
  std::int32_t m_nFirstNumber = 0;
  std::int32_t m_nLastNumber = -1;
  CAlarmTable* m_pTable;  // not owned
  bool m_bLoaded = false;
  SectorExtentList m_extents;
  CByteArray m_buffer;

private:
  // Reads the sectors one at a time, taking cut ones as they stand.
  bool ReadSectorBySector(CStorageDiskBase& disk, std::vector<int>& cutSectors);
  // Sets the end of the used area to the end of the page's last record.
  void SettleUsedEnd();

  // One flag per sector of the loaded buffer: its bytes changed since the
  // sector was read or written.
  std::vector<std::uint8_t> m_changed;
};
