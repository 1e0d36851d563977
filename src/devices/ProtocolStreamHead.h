// The head that the peer-protocol devices (history sync, network data) put
// first in their project stream: local name, description and period.
#pragma once

#include <cstdint>

#include "os/CString.h"

class CByteStream;

// Reads the head into the three out values; false, with the stream's own
// refusal, when a field is missing or its count runs past the bytes. The
// out values may then hold a part of the head.
bool ReadProtocolStreamHead(CByteStream& stream, CString& localName, CString& description, std::int32_t& period);
void WriteProtocolStreamHead(CByteStream& stream, const CString& localName, const CString& description,
                             std::int32_t period);
