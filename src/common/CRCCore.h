#pragma once
// CRC-32 of ISO-HDLC (the one of zlib and PKZIP): reflected polynomial 0xEDB88320, initial value
// and final XOR 0xFFFFFFFF. The CRC-32 of "123456789" is 0xCBF43926.
#include <cstddef>
#include <cstdint>

// The running CRC after Length more bytes at Data. Data == nullptr gives 0, the starting value;
// Length 0 leaves CRC as it is. Updating with A and then B equals one update with A followed
// by B.
uint32_t CRC32Update(uint32_t CRC, const void* Data, size_t Length);
