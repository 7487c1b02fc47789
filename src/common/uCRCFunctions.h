#pragma once
// The CRC-32 of a stream.
#include "uSaveLoad.h"

#include <cstdint>

// CRC-32 of the stream from its position to its end; the position ends at the end.
uint32_t StreamCRC32(TMemoryStream& Stream);
