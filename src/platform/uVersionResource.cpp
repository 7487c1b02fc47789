/*
 * Finds one named section in an ELF file and turns its zero-terminated texts into a
 * TVersionResource. ReadVersionResource checks the identification bytes, picks the 32-bit or
 * 64-bit FindSection to get the section's offset and size, then loads those bytes for
 * ParseSection. Offsets, sizes and counts come from the file itself, so they are compared with the
 * file size before they size a buffer.
 */
#include "uVersionResource.h"

#include <elf.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "uSysError.h"

// The section written by kv_version_info (cmake/KvVersionInfo.cmake): "KVVERSION1", then pairs
// of zero-terminated texts up to an empty name. "@FileVersion" and "@ProductVersion" carry
// the numeric versions; every other name is "<language block>\<string name>".
namespace {

constexpr char SectionName[] = ".kvversion";
constexpr char Magic[] = "KVVERSION1";

struct TSectionSpan {
  uint64_t Offset = 0, Size = 0;
};

// clear() drops the state left by an earlier failed read, which would make seekg fail. A read that
// meets the end of the file early sets failbit, so a short read returns false.
bool ReadAt(std::ifstream& File, uint64_t Offset, void* Buffer, size_t Size) {
  File.clear();
  File.seekg(static_cast<std::streamoff>(Offset));
  File.read(static_cast<char*>(Buffer), static_cast<std::streamsize>(Size));
  return File.good();
}

// Finds the named section through the section headers; Ehdr/Shdr are the ELF32 or ELF64 types.
template <class TEhdr, class TShdr>
bool FindSection(std::ifstream& File, uint64_t FileSize, TSectionSpan& Span) {
  TEhdr Header;
  if (!ReadAt(File, 0, &Header, sizeof Header))
    return false;
  if (Header.e_shoff == 0 || Header.e_shentsize != sizeof(TShdr))
    return false;
  TShdr First;
  if (!ReadAt(File, Header.e_shoff, &First, sizeof First))
    return false;
  // ELF moves numbers too large for the header into section header 0: a zero e_shnum means the
  // count is in sh_size, and SHN_XINDEX means the names index is in sh_link.
  uint64_t Count = Header.e_shnum ? Header.e_shnum : First.sh_size;
  uint64_t NamesIndex = Header.e_shstrndx == SHN_XINDEX ? First.sh_link : Header.e_shstrndx;
  // Limits Count before it is multiplied or allocated: with 64-byte headers, a 6400-byte file can
  // pass with at most 100 sections.
  if (Count == 0 || NamesIndex >= Count || Count > FileSize / sizeof(TShdr) ||
      Header.e_shoff + Count * sizeof(TShdr) > FileSize)
    return false;
  std::vector<TShdr> Sections(Count);
  if (!ReadAt(File, Header.e_shoff, Sections.data(), Count * sizeof(TShdr)))
    return false;
  const TShdr& NamesSection = Sections[NamesIndex];
  if (NamesSection.sh_offset > FileSize || NamesSection.sh_size > FileSize - NamesSection.sh_offset)
    return false;
  // The extra zero byte ends the last name even when the table does not, so strcmp stays inside
  // the buffer.
  std::vector<char> Names(NamesSection.sh_size + 1, 0);
  if (!ReadAt(File, NamesSection.sh_offset, Names.data(), NamesSection.sh_size))
    return false;
  for (const TShdr& Section : Sections) {
    if (Section.sh_name >= NamesSection.sh_size)
      continue;
    if (strcmp(Names.data() + Section.sh_name, SectionName) != 0)
      continue;
    // A NOBITS section occupies no bytes in the file. The size is compared by subtraction because
    // offset plus size could wrap around.
    if (Section.sh_type == SHT_NOBITS || Section.sh_offset > FileSize ||
        Section.sh_size > FileSize - Section.sh_offset)
      return false;
    Span = {Section.sh_offset, Section.sh_size};
    return true;
  }
  return false;
}

bool ParseSection(const std::vector<char>& Data, TVersionResource& Resource) {
  size_t Pos = 0;
  auto Next = [&](std::string& Text) {
    const void* End = memchr(Data.data() + Pos, 0, Data.size() - Pos);
    if (!End)
      return false;
    size_t Length = static_cast<const char*>(End) - (Data.data() + Pos);
    Text.assign(Data.data() + Pos, Length);
    Pos += Length + 1;
    return true;
  };
  std::string Name, Value;
  if (!Next(Name) || Name != Magic)
    return false;
  while (Next(Name) && !Name.empty()) {
    if (!Next(Value))
      return false;
    if (Name == "@FileVersion")
      Resource.FileVersion = Value;
    else if (Name == "@ProductVersion")
      Resource.ProductVersion = Value;
    else if (size_t Slash = Name.find('\\'); Slash != std::string::npos)
      Resource.Blocks[Name.substr(0, Slash)][Name.substr(Slash + 1)] = Value;
  }
  return true;
}

} // namespace

bool ReadVersionResource(const std::string& FileName, TVersionResource& Resource) {
  Resource = TVersionResource();
  std::ifstream File(FileName, std::ios::binary | std::ios::ate);
  if (!File) {
    SetLastOSError(errno ? errno : ENOENT);
    return false;
  }
  uint64_t FileSize = static_cast<uint64_t>(File.tellg());
  unsigned char Ident[EI_NIDENT];
  TSectionSpan Span;
  bool Found = false;
  // Headers are read straight into structs without swapping bytes, so only files in this machine's
  // byte order are accepted.
  if (ReadAt(File, 0, Ident, sizeof Ident) && memcmp(Ident, ELFMAG, SELFMAG) == 0 &&
      Ident[EI_DATA] == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB)) {
    if (Ident[EI_CLASS] == ELFCLASS64)
      Found = FindSection<Elf64_Ehdr, Elf64_Shdr>(File, FileSize, Span);
    else if (Ident[EI_CLASS] == ELFCLASS32)
      Found = FindSection<Elf32_Ehdr, Elf32_Shdr>(File, FileSize, Span);
  }
  std::vector<char> Data(Span.Size);
  if (!Found || !ReadAt(File, Span.Offset, Data.data(), Data.size()) ||
      !ParseSection(Data, Resource)) {
    // ParseSection may have stored some pairs before it failed; the caller gets none of them.
    Resource = TVersionResource();
    SetLastOSError(ENODATA);
    return false;
  }
  return true;
}
