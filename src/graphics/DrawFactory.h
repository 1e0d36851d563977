// CreateDrawObject: a new, empty graphic object for a type code of the
// project stream (0x5000 to 0x503C). The controls, curves and tables live
// in the folders above this one and register their creators here when the
// program starts; a code whose class is not registered is unknown.
#pragma once

#include <cstdint>
#include <memory>

class CDrawObj;
struct CRuntimeClass;
class CGraphReader;
class IDrawDocument;

constexpr std::uint32_t DRAW_CODE_FIRST = 0x5000;
constexpr std::uint32_t DRAW_CODE_LAST = 0x503C;

// The smallest stream record of an object: its type code and a base part
// with an empty name and no handlers or connections.
constexpr std::int32_t kMinDrawObjectBytes = 84;

using DrawObjCreator = std::unique_ptr<CDrawObj> (*)();

// Null for a code outside the table, for the three empty codes and for a
// control code that no class has been registered for.
std::unique_ptr<CDrawObj> CreateDrawObject(std::uint32_t code);

// Gives a control code of the factory's code table its class, in both
// persistent forms: the creator for the stream and the class record, added
// to the class list, for the archive. Only a code whose row is a control
// (the input, curve and table folders' classes) is taken. Refused, with a
// line on standard error naming the class, the code and why: a shape's
// code, a code that gives no object or one outside the table, a null
// creator or record, a code already given another creator, and a record
// whose name another record holds. The same registration again is taken.
[[nodiscard]] bool RegisterDrawControl(std::uint32_t code, DrawObjCreator creator, const CRuntimeClass* archiveClass);
// Takes a control's creator back (tests); its class record stays listed.
void UnregisterDrawControl(std::uint32_t code);
// Adds the class records of this folder to the class list: every shape of
// the code table, the placeholder that only the archive creates, the control
// base, the connections and the handlers. False, with a line on standard
// error naming the class, when a record is refused; the program must not
// start then.
[[nodiscard]] bool RegisterGraphicClasses();
// True for the codes that RegisterDrawControl takes.
bool IsDrawControlCode(std::uint32_t code);

// Reads one object of a window or container: its type code, then the object
// itself, with pDocument set first. Null, with the refusal naming the code
// and its position in the reader, for an unknown code or a bad record; the
// half-read object is deleted.
std::unique_ptr<CDrawObj> LoadDrawObject(CGraphReader& in, IDrawDocument* pDocument);
