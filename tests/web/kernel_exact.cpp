// The keying kernels of the WebAssembly build (SIMD128 and the scalar one) held to each other over
// the whole space of their inputs, under node: every blueness at every threshold pair, every
// opacity with every pair of foreground and background byte. Prints what differs first and exits
// with 1.
#include <cstdio>
#include <string>

#include "kernel_checks.h"

int main() {
  int failed = 0;
  int passed = 0;
  for (const bluekey::KeyKernel kernel : kernel_checks::kernelsThatRun()) {
    for (const std::string& problem : {kernel_checks::everyBluenessAtEveryPair(kernel),
                                       kernel_checks::everyOpacityAndBytePair(kernel)}) {
      if (problem.empty()) {
        ++passed;
      } else {
        ++failed;
        std::printf("%s\n", problem.c_str());
      }
    }
  }
  if (!bluekey::keyKernelRuns(bluekey::KeyKernel::kSimd128) ||
      bluekey::keyKernelInUse() != bluekey::KeyKernel::kSimd128) {
    ++failed;
    std::printf("the page's build does not key with SIMD128\n");
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
