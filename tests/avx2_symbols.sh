#!/bin/sh
# The AVX2 kernel's object file defines, for the linker, nothing but its entry, keyGroupsAvx2.
# Everything in it is compiled for AVX2: a function it defined with external linkage (an inline
# function of a shared header, a template of the standard library, each emitted as a weak or
# COMDAT copy) could be the copy the linker keeps for every caller, and would then stop the tool
# with an illegal instruction on a processor without AVX2.
#
#   sh avx2_symbols.sh NM OBJECT
set -u
nm=$1
object=$2

if ! symbols=$("$nm" -g --defined-only -C "$object"); then
  echo "avx2_symbols: $nm could not read $object" >&2
  exit 1
fi
# Each line is "ADDRESS TYPE NAME" (weak symbols included: W, V, u, ...). The one exception is
# the type information that clang's -fsanitize=function emits for the functions' types: data, no
# instructions of any kind.
entries=$(printf '%s\n' "$symbols" | awk 'NF >= 3 && index($0, " bluekey::keyGroupsAvx2(") > 0' | wc -l)
others=$(printf '%s\n' "$symbols" | awk 'NF >= 3 && index($0, " bluekey::keyGroupsAvx2(") == 0 &&
  $3 != "typeinfo"')
if [ -n "$others" ]; then
  echo "The AVX2 unit ($object) defines symbols that other files could link to, compiled for AVX2:"
  printf '%s\n' "$others"
  echo "Give them internal linkage (an anonymous namespace or static), or move them out of the unit."
  exit 1
fi
if [ "$entries" -ne 1 ]; then
  echo "The AVX2 unit ($object) does not define its entry bluekey::keyGroupsAvx2 once:"
  printf '%s\n' "$symbols"
  exit 1
fi
echo "The AVX2 unit defines only its entry:"
printf '%s\n' "$symbols" | awk 'index($0, " bluekey::keyGroupsAvx2(") > 0'
