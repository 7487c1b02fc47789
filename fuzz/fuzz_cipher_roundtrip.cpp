// The cipher's round trips: any text and any bytes come back under their key, and a cipher
// text that was cut short, lengthened or read with another key is refused, never misread.
#include "uCipherKeys.h"
#include "uFuzzCheck.h"
#include "uSimpleCrypt.h"
#include "uWideText.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FuzzedDataProvider Provider(Data, Size);
  std::string Key = Provider.ConsumeRandomLengthString(40);
  if (Key.empty())
    Key = ExchangeKey();
  const uint8_t Cut = Provider.ConsumeIntegral<uint8_t>();
  const std::string Extra = Provider.ConsumeRandomLengthString(8);
  const std::string Plain = Provider.ConsumeRemainingBytesAsString();

  // Bytes: exactly what went in.
  const TBytes Bytes(Plain.begin(), Plain.end());
  TBytes Cipher, Back;
  Require(EncryptBytes(Bytes, Cipher, Key), "any bytes encrypt");
  Require(DecryptBytes(Cipher, Back, Key) && Back == Bytes, "decrypt(encrypt(x)) == x");

  // Cut short or lengthened: refused, nothing written.
  TBytes Damaged(Cipher.begin(), Cipher.end() - 1 - Cut % Cipher.size());
  TBytes Out;
  Require(!DecryptBytes(Damaged, Out, Key) && Out.empty(), "a truncated cipher is refused");
  Damaged = Cipher;
  Damaged.insert(Damaged.end(), Extra.begin(), Extra.end());
  if (!Extra.empty())
    Require(!DecryptBytes(Damaged, Out, Key) && Out.empty(), "a padded cipher is refused");

  // Text: what went in, as the UTF-16 payload carries it up to its first zero character.
  std::string Text, PlainBack;
  Require(EncryptText(Plain, Text, Key), "any text encrypts");
  Require(DecryptText(Text, PlainBack, Key), "an encrypted text decrypts");
  const std::u16string Wide = WideFromUtf8(Plain);
  Require(PlainBack == Utf8FromWide(Wide.substr(0, Wide.find(u'\0'))),
          "decrypt(encrypt(text)) == text");

  // Another key is refused: the key with every bit turned, so that no byte of the cipher is
  // read as it was written.
  std::string Other = Key;
  for (char& Ch : Other)
    Ch = static_cast<char>(~Ch);
  std::string Wrong = "untouched";
  Require(!DecryptText(Text, Wrong, Other) && Wrong == "untouched", "a re-keyed text is refused");
  return 0;
}
