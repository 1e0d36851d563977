// CreateDrawObject: a new, empty graphic object for a type code of the
// project stream (0x5000 to 0x503C). The controls, curves and tables live
// in the folders above this one and register their creators here when the
// program starts; a code whose class is not registered is unknown.
#pragma once

#include <cstdint>
#include <memory>

class CDrawObj;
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

// Only a code whose row in the factory's code table is a control (the
// input, curve and table folders' classes) can be registered; false for a
// shape's code, a code that gives no object and one outside the table. A
// null creator takes the registration back.
bool RegisterDrawControl(std::uint32_t code, DrawObjCreator creator);
// True for the codes that RegisterDrawControl takes.
bool IsDrawControlCode(std::uint32_t code);

// Reads one object of a window or container: its type code, then the object
// itself, with pDocument set first. Null, with the refusal naming the code
// and its position in the reader, for an unknown code or a bad record; the
// half-read object is deleted.
std::unique_ptr<CDrawObj> LoadDrawObject(CGraphReader& in, IDrawDocument* pDocument);
