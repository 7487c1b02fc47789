/*
 * Feeds a stream to CRC32Update in 1024-byte blocks until Read returns zero.
 */
#include "uCRCFunctions.h"

#include "CRCCore.h"

uint32_t StreamCRC32(TMemoryStream& Stream) {
  uint32_t CRC = CRC32Update(0, nullptr, 0);
  uint8_t Block[1024];
  while (const size_t Count = Stream.Read(Block, sizeof Block))
    CRC = CRC32Update(CRC, Block, Count);
  return CRC;
}
