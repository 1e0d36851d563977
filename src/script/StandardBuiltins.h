// The standard built-ins: the families that reach no service of a run
// (numbers, texts, files, ini and record files, programs and keys). The
// table of a run is made by RegisterRunBuiltins (RunBuiltins.h).
#pragma once

class CBuiltinTable;

void RegisterStandardBuiltins(CBuiltinTable& table);
