#include "driver.h"

int main(int argc, char** argv) {
  return bluekey::runBluekey(argc, argv);
}
