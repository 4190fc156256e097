#include "reference.h"

#include <cstddef>

namespace reference {

namespace {

struct Picture {
  std::size_t offset = 54;  // where the pixel array starts
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t stride = 0;
  std::vector<std::uint8_t> pixels;
};

std::int32_t field(const std::vector<std::uint8_t>& file, std::size_t at) {
  std::uint32_t u = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const std::uint32_t byte = at + k < file.size() ? file[at + k] : 255;  // as every missing byte
    u |= byte << (8 * k);
  }
  return static_cast<std::int32_t>(u);
}

// Reads the pixel array one byte at a time, from byte 54 on or, for a V4 (108-byte) or V5
// (124-byte) info header, from the offset field on, and so for a 40-byte one whose offset field is
// 54 plus 4 bytes for each colour of its colour count (bytes 46..49) but zero; a missing byte reads
// as 255.
Picture read(const std::vector<std::uint8_t>& file) {
  Picture p;
  const std::int64_t infoSize = static_cast<std::uint32_t>(field(file, 14));
  const std::int64_t offset = static_cast<std::uint32_t>(field(file, 10));
  const std::int64_t colours = static_cast<std::uint32_t>(field(file, 46));
  if (infoSize == 108 || infoSize == 124 ||
      (infoSize == 40 && colours != 0 && offset == 54 + 4 * colours)) {
    p.offset = static_cast<std::size_t>(offset);
  }
  p.width = field(file, 18);
  p.height = field(file, 22);
  std::int64_t t = 3 * p.width;
  std::int64_t q = t / 4;
  if (t % 4 != 0) {
    q = q + 1;
  }
  p.stride = 4 * q;
  p.pixels.resize(static_cast<std::size_t>(p.height * p.stride));
  std::size_t next = p.offset;
  for (std::int64_t r = 0; r < p.height; ++r) {
    for (std::int64_t k = 0; k < p.stride; ++k) {
      p.pixels[static_cast<std::size_t>(r * p.stride + k)] = next < file.size() ? file[next] : 255;
      ++next;
    }
  }
  return p;
}

}  // namespace

std::uint8_t opacity(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::int32_t thdmin,
                     std::int32_t thdmax) {
  const std::int32_t s = (r + g) / 2;
  const std::int32_t v = s - b;
  const std::int32_t n = (v + thdmax) * 255;
  const std::int32_t a = n / (thdmax - thdmin);
  if (a > 255) {
    return 255;
  }
  if (a < 0) {
    return 0;
  }
  return static_cast<std::uint8_t>(a);
}

std::vector<std::uint8_t> composite(const std::vector<std::uint8_t>& background,
                                    const std::vector<std::uint8_t>& foreground, std::int32_t xpos,
                                    std::int32_t ypos, std::int32_t thdmin, std::int32_t thdmax) {
  Picture bg = read(background);
  const Picture fg = read(foreground);

  std::vector<std::uint8_t> matte(static_cast<std::size_t>(fg.width * fg.height));
  for (std::int64_t r = 0; r < fg.height; ++r) {
    for (std::int64_t x = 0; x < fg.width; ++x) {
      const std::uint8_t* f = &fg.pixels[static_cast<std::size_t>(r * fg.stride + 3 * x)];
      matte[static_cast<std::size_t>(r * fg.width + x)] = opacity(f[0], f[1], f[2], thdmin, thdmax);
    }
  }

  // The foreground's top-left corner goes to column xpos, row ypos of the background, both counted
  // from the background's top-left corner: the foreground pixel in column fx, row fy from its top
  // lands in column xpos + fx, row ypos + fy, if that is on the background at all. Rows are stored
  // bottom row first.
  for (std::int64_t fy = 0; fy < fg.height; ++fy) {
    const std::int64_t y = ypos + fy;
    if (y < 0 || y >= bg.height) {
      continue;
    }
    const std::int64_t fgRow = fg.height - 1 - fy;
    const std::int64_t bgRow = bg.height - 1 - y;
    for (std::int64_t fx = 0; fx < fg.width; ++fx) {
      const std::int64_t x = xpos + fx;
      if (x < 0 || x >= bg.width) {
        continue;
      }
      const std::int32_t m = matte[static_cast<std::size_t>(fgRow * fg.width + fx)];
      const std::uint8_t* f = &fg.pixels[static_cast<std::size_t>(fgRow * fg.stride + 3 * fx)];
      std::uint8_t* d = &bg.pixels[static_cast<std::size_t>(bgRow * bg.stride + 3 * x)];
      for (int c = 0; c < 3; ++c) {
        const std::int32_t source = (m == 0 || m == 255) ? f[c] : f[1];
        d[c] = static_cast<std::uint8_t>((m * source + (255 - m) * d[c]) / 255);
      }
    }
  }

  // A V5 header's embedded ("MBED") or linked ("LINK") colour profile, at an offset counted from
  // the info header's start: the file must hold it whole.
  std::int64_t profileEnd = 0;
  const std::int32_t space = field(background, 14 + 56);
  if (field(background, 14) == 124 && (space == 0x4D424544 || space == 0x4C494E4B)) {
    profileEnd = 14 +
                 static_cast<std::int64_t>(static_cast<std::uint32_t>(field(background, 126))) +
                 static_cast<std::uint32_t>(field(background, 130));
    if (static_cast<std::int64_t>(background.size()) < profileEnd) {
      return {};
    }
  }

  // The background's header is every byte before its pixel array.
  std::vector<std::uint8_t> out;
  for (std::size_t k = 0; k < bg.offset; ++k) {
    out.push_back(k < background.size() ? background[k] : 255);
  }
  for (std::int64_t r = 0; r < bg.height; ++r) {
    for (std::int64_t k = 0; k < bg.stride; ++k) {
      out.push_back(k < 3 * bg.width ? bg.pixels[static_cast<std::size_t>(r * bg.stride + k)] : 0);
    }
  }
  // Then the file's bytes up to the end of a profile that lies after the pixels.
  for (std::int64_t k = static_cast<std::int64_t>(out.size()); k < profileEnd; ++k) {
    out.push_back(background[static_cast<std::size_t>(k)]);
  }
  return out;
}

}  // namespace reference
