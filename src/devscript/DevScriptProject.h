// The script device's own part of its project entry: procedures with their
// parameters, device globals, string table, per-channel tables, processing
// groups and the designer's fields the run keeps only to write them back.
//
// Stream form (after the device base), in order:
//   1 raw block (int32 n, n bytes)        11 int32
//   2 channel classes (list of int32)     12 named lists {name; texts; numbers}
//   3 channel names (list of string)      13 event procedures
//   4 collect multiples (list of int32)   14 string table (list of string)
//   5 second name list (list of string)   15 callable procedures
//   6 second number list (list of int32)  16 globals {name; type; bound}
//   7 word                                17 method procedures
//   8 int32                               18 28 bytes (int32, three 8-byte values), kept as read
//   9 processing groups (count, groups)   19 header: 3 strings, 2 times, 2 strings
//  10 two strings                         20 data blocks {id; int32 n, n bytes}
// A procedure: name, text, return VARTYPE (word), code (int32 n, n bytes),
// parameters {name; text; VARTYPE word; by-reference int32}.
//
// Reading is strict: every count is checked against the bytes left before
// anything is allocated, and the device takes the part only when all 20
// items were read; a cut or oversized entry leaves it as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "devices/DevDealGroup.h"
#include "devscript/DevScriptGlobals.h"
#include "devscript/DevScriptValue.h"
#include "os/Collections.h"

class CArchive;
class CByteStream;

struct CDevScriptNamedList {
  CString m_strName;
  std::vector<CString> m_texts;
  std::vector<std::int32_t> m_numbers;
};

struct CDevScriptBlock {
  std::int32_t m_nId = -1;
  CByteArray m_data;
};

// The two times are kept as the six stored numbers (year, month, day, hour,
// minute, second) so that they are written back as read, valid or not; the
// archive form keeps its own 12 bytes per time (status, then the date).
struct CDevScriptHeader {
  CString m_strText1, m_strText2, m_strText3;
  std::int32_t m_time1[6] = {};
  std::int32_t m_time2[6] = {};
  CString m_strText4, m_strText5;
  BYTE m_archiveTime1[12] = {};
  BYTE m_archiveTime2[12] = {};
};

// The bytes of item 18.
constexpr int kDevScriptDroppedBytes = 28;

struct CDevScriptProject {
  CDevScriptProject() = default;
  CDevScriptProject(const CDevScriptProject&) = delete;
  CDevScriptProject& operator=(const CDevScriptProject&) = delete;
  CDevScriptProject(CDevScriptProject&&) = default;
  CDevScriptProject& operator=(CDevScriptProject&&) = default;

  CByteArray m_rawBlock;
  CByteArray m_rawBlock2;  // archive form only
  std::vector<std::int32_t> m_classes;
  std::vector<CString> m_channelNames;
  std::vector<std::int32_t> m_multiples;
  std::vector<CString> m_names2;
  std::vector<std::int32_t> m_numbers2;
  std::uint16_t m_nWord = 0;
  std::int32_t m_nValue1 = 0;
  std::vector<std::unique_ptr<CDevDealGroup>> m_groups;
  CString m_strText1, m_strText2;
  std::int32_t m_nValue2 = 0;
  std::vector<CDevScriptNamedList> m_namedLists;
  std::vector<CDevScriptProc> m_events;
  std::vector<CString> m_strings;
  std::vector<CDevScriptProc> m_callables;
  // Globals as stored: name, type, bound (the run's cells are made from them).
  struct Global {
    CString m_strName;
    std::int32_t m_nType = 0;
    std::int32_t m_nBound = 0;
  };
  std::vector<Global> m_globals;
  std::vector<CDevScriptProc> m_methods;
  BYTE m_dropped[kDevScriptDroppedBytes] = {};
  CDevScriptHeader m_header;
  std::vector<CDevScriptBlock> m_blocks;
};

// Reads the 20 items; false (project partly filled) on a cut or damaged entry.
bool ReadDevScriptProject(CByteStream& stream, CDevScriptProject& project);
void WriteDevScriptProject(CByteStream& stream, const CDevScriptProject& project);

// One procedure record in the stream form.
bool ReadDevScriptProc(CByteStream& stream, CDevScriptProc& proc);
void WriteDevScriptProc(CByteStream& stream, const CDevScriptProc& proc);

// The archive form of the script part: the raw blocks and the five leading
// tables in both directions; loading goes on with the rest (32-bit counts).
// Archive errors are thrown (CArchiveException).
void SerializeDevScriptProject(CArchive& archive, CDevScriptProject& project);
void SerializeDevScriptProc(CArchive& archive, CDevScriptProc& proc);
