// bluekey's entry point: the platform's form of main, which hands the operands to the run.
#include <new>

#include "blocks.h"
#include "driver.h"
#include "files.h"

#if defined(_WIN32)
// Unicode operands, so that any file name opens whatever the system's code page.
int wmain(int argc, wchar_t** argv) {
#else
#include <csignal>

int main(int argc, char** argv) {
  // A reader that goes away is a failed write, reported with status 1 like any other, not a
  // silent death by signal.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // The run's blocks with their pages mapped at once, not a page fault at a time, where the system
  // can; the heap's elsewhere.
  if (const bluekey::BlockMemory* mapped = bluekey::mappedBlockMemory()) {
    bluekey::useBlockMemory(*mapped);
  }
  try {
    return bluekey::runBluekey(argc, argv);
  } catch (const std::bad_alloc&) {
    // The run allocates only a few small strings outside its checked buffers; should one of
    // them fail, say so rather than abort.
    bluekey::writeErrorLine("bluekey: not enough memory");
    return 1;
  }
}
