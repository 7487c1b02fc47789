// A file for ReadVersionInfo to read; its code does not matter.
extern "C" int KvVersionFixture() {
  return 1;
}
