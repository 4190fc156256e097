#include <unistd.h>

#include <csignal>
#include <new>

#include "driver.h"

int main(int argc, char** argv) {
  // A reader that goes away is a failed write, reported with status 1 like any other, not a
  // silent death by signal.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return bluekey::runBluekey(argc, argv);
  } catch (const std::bad_alloc&) {
    // The run allocates only a few small strings outside its checked buffers; should one of
    // them fail, say so rather than abort.
    static const char kLine[] = "bluekey: not enough memory\n";
    const ssize_t ignored = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
    static_cast<void>(ignored);
    return 1;
  }
}
