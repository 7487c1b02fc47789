// A library that only exists to carry (or not carry) version information for the tests.
extern "C" int KvVersionProbe() {
  return 1;
}
