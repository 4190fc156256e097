// The pictures: a file's header looked at before it is read, a file loaded into its slot (the
// shown background or foreground, or a job's foreground), a decoded picture made into the bitmap
// the tool takes, and what the page reads back of them.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "state.h"

namespace tuner {

bool Bytes::resize(std::size_t bytes) {
  if (bytes > capacity || data == nullptr) {
    const std::size_t want = std::max<std::size_t>(bytes, 1);
    data.reset(new (std::nothrow) std::uint8_t[want]);
    if (data == nullptr) {
      size = capacity = 0;
      return false;
    }
    capacity = want;
  }
  size = bytes;
  return true;
}

State& state() {
  static State instance;
  return instance;
}

Picture* pictureIn(std::int32_t slot) {
  switch (slot) {
    case kSlotBackground:
    case kSlotForeground:
      return &state().pictures[slot];
    case kSlotJob:
      return &state().pictures[2];
    default:
      return nullptr;
  }
}

std::uint64_t neededEnd(const bluekey::BitmapLayout& layout) {
  return std::max(bluekey::pixelEnd(layout), layout.profileEnd);
}

void forget(std::int32_t slot) {
  State& s = state();
  Picture* picture = pictureIn(slot);
  picture->loaded = false;
  picture->refused = false;
  picture->problem.clear();
  picture->reason = kReasonNone;
  s.outputValid = false;
  if (slot == kSlotJob) {
    return;  // nothing shown was made of it
  }
  s.canvas.view = -1;
  if (slot == kSlotBackground) {
    s.backgroundValid = false;
  } else {
    std::fill(std::begin(s.histogram), std::end(s.histogram), 0u);
    s.analysisValid = false;
    s.overlapValid = false;
  }
}

namespace {

// The page's own limit on a picture's size.
bool withinLimit(std::int64_t width, std::int64_t height) {
  return std::uint64_t(width) * std::uint64_t(height) <= kTunerMaxPixels &&
         width <= kTunerMaxSide && height <= kTunerMaxSide;
}
std::string pastLimit(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height) +
         " pixels is more than the page takes (at most " + std::to_string(kTunerMaxPixels) +
         " pixels and " + std::to_string(kTunerMaxSide) + " per side)";
}

// Why the page cannot take a bitmap that starts with these bytes (the tool's reason, or the page's
// own limit), with its kind; empty when it can. Only the header is looked at.
std::string describe(const std::uint8_t* bytes, std::size_t length, bluekey::BitmapLayout& layout,
                     std::int32_t& reason) {
  bluekey::ByteSource source = bluekey::memorySource(bytes, length);
  bluekey::BitmapHeader header;
  bluekey::readHeader(source, header);  // reads from memory, which never fails
  bluekey::Refusal refusal = bluekey::Refusal::kNone;
  std::string problem = bluekey::describeBitmap(header, layout, &refusal);
  if (problem.empty()) {
    // Of the colour profile, the header alone tells whether it fits a bitmap file.
    problem = bluekey::describeProfile(layout, bluekey::ByteSource{}, &refusal);
  }
  reason = std::int32_t(refusal);
  if (!problem.empty()) {
    return problem;
  }
  if (!withinLimit(layout.width, layout.height)) {
    reason = kReasonPagePixels;
    return pastLimit(layout.width, layout.height) + ": composite it with the command line";
  }
  if (neededEnd(layout) > kTunerMaxFileBytes) {
    reason = kReasonPageBytes;
    return "the bitmap's data ends at byte " + std::to_string(neededEnd(layout)) + ", past the " +
           std::to_string(kTunerMaxFileBytes) +
           " bytes the page reads: composite it with the command line";
  }
  return {};
}

std::int32_t refuse(Picture& picture, std::string reason, std::int32_t kind) {
  picture.refused = true;
  picture.problem = reason;
  picture.reason = kind;
  state().text = std::move(reason);
  state().reason = kind;
  return kLoadRefused;
}

}  // namespace

}  // namespace tuner

using namespace tuner;

extern "C" {

TUNER_EXPORT std::uint32_t tuner_header_bytes() {
  return std::uint32_t(bluekey::kLongestHeader);
}

TUNER_EXPORT double tuner_inspect(const std::uint8_t* head, std::uint32_t length) {
  bluekey::BitmapLayout layout;
  State& s = state();
  s.text = describe(head, length, layout, s.reason);
  return s.text.empty() ? double(neededEnd(layout)) : -1;
}

TUNER_EXPORT std::uint8_t* tuner_buffer(std::int32_t slot, std::uint32_t size) {
  Bytes* bytes = nullptr;
  if (slot == kSlotDecoded) {
    bytes = &state().decoded;
  } else if (Picture* picture = pictureIn(slot); picture != nullptr) {
    forget(slot);
    bytes = &picture->file;
  }
  return bytes != nullptr && bytes->resize(size) ? bytes->data.get() : nullptr;
}

TUNER_EXPORT void tuner_clear(std::int32_t slot) {
  if (pictureIn(slot) != nullptr) {
    forget(slot);
  }
}

TUNER_EXPORT std::int32_t tuner_load(std::int32_t slot, std::uint32_t length) {
  State& s = state();
  Picture* picture = pictureIn(slot);
  if (picture == nullptr) {
    return kLoadRefused;
  }
  forget(slot);
  length = std::min<std::uint32_t>(length, std::uint32_t(picture->file.size));
  std::int32_t reason = kReasonNone;
  if (std::string problem = describe(picture->file.data.get(), length, picture->layout, reason);
      !problem.empty()) {
    return refuse(*picture, std::move(problem), reason);
  }
  // The run reads the file as it is; the views read its pixels with every byte past the end 255,
  // as the tool reads them.
  const std::size_t end = std::size_t(neededEnd(picture->layout));
  if (length < end) {
    Bytes whole;
    if (!whole.resize(end)) {
      return kLoadNoMemory;
    }
    std::memcpy(whole.data.get(), picture->file.data.get(), length);
    std::memset(whole.data.get() + length, 255, end - length);
    picture->file = std::move(whole);
  }
  picture->length = std::min<std::size_t>(length, end);
  bluekey::Refusal refusal = bluekey::Refusal::kNone;
  if (std::string problem = bluekey::describeProfile(
          picture->layout, bluekey::memorySource(picture->file.data.get(), picture->length),
          &refusal);
      !problem.empty()) {
    return refuse(*picture, std::move(problem), std::int32_t(refusal));
  }
  picture->loaded = true;
  s.text.clear();
  s.reason = kReasonNone;
  if (slot == kSlotForeground) {
    const bluekey::BitmapLayout& fg = picture->layout;
    for (std::int32_t y = 0; y < fg.height; ++y) {
      bluekey::countBlueness(pixelsOf(*picture) + std::uint64_t(y) * fg.stride,
                             std::size_t(fg.width), s.histogram);
    }
  }
  return kLoadTaken;
}

TUNER_EXPORT std::int32_t tuner_from_rgba(std::int32_t slot, std::int32_t width,
                                          std::int32_t height) {
  State& s = state();
  Picture* picture = pictureIn(slot);
  if (picture == nullptr) {
    return kLoadRefused;
  }
  if (width <= 0 || height <= 0 || !withinLimit(width, height) ||
      s.decoded.size < std::size_t(width) * std::size_t(height) * 4) {
    forget(slot);
    return refuse(*picture, pastLimit(width, height), kReasonPagePixels);
  }
  const std::uint64_t stride = bluekey::rowStride(width);
  const std::uint64_t size = bluekey::kHeaderSize + stride * std::uint64_t(height);
  std::uint8_t* file = tuner_buffer(slot, std::uint32_t(size));
  if (file == nullptr) {
    return kLoadNoMemory;
  }
  // Row padding stays zero: the rows below write only their pixels.
  std::memset(file, 0, std::size_t(size));
  bluekey::writeBitmapHeader(file, width, height);
  const std::uint8_t* rgba = s.decoded.data.get();
  for (std::int32_t y = 0; y < height; ++y) {
    bluekey::rgbaOverWhite(rgba + std::size_t(height - 1 - y) * std::size_t(width) * 4,
                           std::size_t(width),
                           file + bluekey::kHeaderSize + std::uint64_t(y) * stride);
  }
  return tuner_load(slot, std::uint32_t(size));
}

TUNER_EXPORT const std::uint8_t* tuner_file(std::int32_t slot) {
  const Picture* picture = pictureIn(slot);
  return picture != nullptr && picture->loaded ? picture->file.data.get() : nullptr;
}

TUNER_EXPORT std::uint32_t tuner_file_size(std::int32_t slot) {
  const Picture* picture = pictureIn(slot);
  return picture != nullptr && picture->loaded ? std::uint32_t(picture->length) : 0;
}

TUNER_EXPORT std::int32_t tuner_width(std::int32_t slot) {
  const Picture* picture = pictureIn(slot);
  return picture != nullptr && picture->loaded ? picture->layout.width : 0;
}

TUNER_EXPORT std::int32_t tuner_height(std::int32_t slot) {
  const Picture* picture = pictureIn(slot);
  return picture != nullptr && picture->loaded ? picture->layout.height : 0;
}

TUNER_EXPORT const std::uint32_t* tuner_histogram() {
  return state().histogram;
}

}  // extern "C"
