// Writes the key matte of a foreground as a grey bitmap of the same size, for looking at: white
// where the foreground is opaque, black where it is transparent.
//
//   key_matte FOREGROUND.bmp MATTE.bmp THDMIN THDMAX
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bitmap.h"
#include "fixtures.h"
#include "keying.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: key_matte FOREGROUND.bmp MATTE.bmp THDMIN THDMAX\n");
    return 2;
  }
  const int thdmin = std::atoi(argv[3]);
  const int thdmax = std::atoi(argv[4]);
  if (thdmin < 0 || thdmin >= thdmax || thdmax > 255) {
    std::fprintf(stderr, "key_matte: need 0 <= THDMIN < THDMAX <= 255\n");
    return 2;
  }
  // The whole file in memory: this is a tool for looking at pictures, not for streaming them.
  const std::vector<std::uint8_t> file = fixtures::readFile(argv[1]);
  bluekey::ByteSource source = bluekey::memorySource(file.data(), file.size());
  bluekey::BitmapHeader header;
  bluekey::BitmapLayout layout;
  bluekey::readHeader(source, header);
  if (const std::string problem = bluekey::describeBitmap(header, layout); !problem.empty()) {
    std::fprintf(stderr, "key_matte: %s: %s\n", argv[1], problem.c_str());
    return 1;
  }
  const std::int32_t width = layout.width;
  const std::int32_t height = layout.height;
  const std::size_t stride = layout.stride;
  std::vector<std::uint8_t> rest(layout.pixelOffset - header.length);
  std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(height));
  bluekey::readBlock(source, rest.data(), rest.size());  // memory: 255 past the end, no error
  bluekey::readBlock(source, pixels.data(), pixels.size());
  const bluekey::KeyTable table = bluekey::makeKeyTable(thdmin, thdmax);
  const std::vector<std::uint8_t> matte =
      fixtures::bitmap(width, height, [&](std::int32_t x, std::int32_t row) {
        const std::uint8_t m =
            bluekey::pixelOpacity(table, &pixels[static_cast<std::size_t>(row) * stride + 3 * x]);
        return fixtures::Pixel{m, m, m};
      });
  fixtures::writeFile(argv[2], matte);
  return 0;
}
