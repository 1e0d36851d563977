// The head that the peer-protocol objects (history sync, network data) put
// first in both their persistent forms: local name, description and period.
#pragma once

#include <cstdint>

#include "os/CString.h"

class CDevFieldIo;

// Reads or writes the head; false, with the form's own refusal, when a
// field is missing or its count runs past the bytes. The values may then
// hold a part of the head.
bool ExchangeProtocolHead(CDevFieldIo& io, CString& localName, CString& description, std::int32_t& period);
