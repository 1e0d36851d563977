// The text functions of the script language (built-ins 9-20, 64, 65, 82,
// 97-104 and 107). Texts are GBK bytes: Left, Right and Mid count characters
// (a double-byte character is one), every other function counts bytes.
//
// Left, Right, Mid, UCase, LCase, LTrim, RTrim, Trim, FormatNumber and Format
// change their text argument and push it again; Str, Hex, Oct, Bin and Chr
// push a new text of the run's temporaries.
#pragma once

class CBuiltinTable;
class CString;

void RegisterTextBuiltins(CBuiltinTable& table);

// FormatNumber's picture rule: the integer digits by the picture's leading
// zeros, the decimals by the zeros after its point.
CString FormatNumberByPicture(double value, const CString& picture);
