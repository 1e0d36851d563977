// The runtime's string table: the system's own texts by numeric id, as the
// message boxes and displays load them. The texts are written in UTF-8 in
// StringTable.inc and turned into GBK once, at the first load.
#pragma once

#include "os/CString.h"

enum ResStringId : unsigned int {
#define VEXO_RES_STRING(name, id, text) name = id,
#include "os/StringTable.inc"
#undef VEXO_RES_STRING
};

// The text of the id in GBK; an empty text when the id is not in the table.
CString LoadResString(unsigned int id);
