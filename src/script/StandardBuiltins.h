// The built-in table of a run: every family of built-ins registered into one
// table. Each family adds its Register... call here.
#pragma once

class CBuiltinTable;

void RegisterStandardBuiltins(CBuiltinTable& table);
