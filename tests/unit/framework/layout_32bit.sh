#!/bin/sh
# Compiles the host records for the 32-bit target, where their static assertions check the
# designed layout. Skipped (exit 77) where the compiler has no 32-bit toolchain, saying so.
#   layout_32bit.sh COMPILER HEADER
cxx=$1
header=$2
if ! printf '#include <cstdint>\n' | "$cxx" -m32 -std=c++20 -fsyntax-only -x c++ - 2>/dev/null; then
  echo "skipped: $cxx cannot build for 32 bits here (g++-multilib is missing), so the 32-bit layout of $header is not checked"
  exit 77
fi
exec "$cxx" -m32 -std=c++20 -fsyntax-only -x c++ "$header"
