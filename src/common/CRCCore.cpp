/*
 * Continues a CRC-32 over successive blocks by handing them to zlib.
 */
#include "CRCCore.h"

#include <algorithm>
#include <climits>
#include <zlib.h>

uint32_t CRC32Update(uint32_t CRC, const void* Data, size_t Length) {
  if (Data == nullptr)
    return 0;
  auto Bytes = static_cast<const Bytef*>(Data);
  // zlib counts in uInt; feed larger blocks in slices.
  while (Length > 0) {
    // With a 32-bit uInt, 5 GiB take two slices: 4294967295 and 1073741825 bytes.
    const auto Slice = static_cast<uInt>(std::min<size_t>(Length, UINT_MAX));
    CRC = static_cast<uint32_t>(crc32(CRC, Bytes, Slice));
    Bytes += Slice;
    Length -= Slice;
  }
  return CRC;
}
