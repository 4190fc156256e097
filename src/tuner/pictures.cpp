// The pictures: a file's header looked at before it is read, a file loaded into its slot (the
// shown background or foreground, or a job's foreground) when its opening is the newest, a decoded
// picture made into the bitmap the tool takes, and what the page reads back of them.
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
  return slot >= 0 && slot < kTunerSlots ? &state().pictures[slot] : nullptr;
}

std::uint64_t neededEnd(const bluekey::BitmapLayout& layout) {
  return std::max(bluekey::pixelEnd(layout), layout.profileEnd);
}

Picture& replacePicture(std::int32_t slot) {
  State& s = state();
  Picture& picture = s.pictures[slot];
  picture = Picture{};
  picture.serial = ++s.serials;
  s.outputValid = false;
  return picture;
}

void setText(char (&room)[kTunerTextBytes], const std::string& text) {
  std::size_t length = std::min(text.size(), kTunerTextBytes - 1);
  if (length < text.size()) {
    while (length > 0 && (std::uint8_t(text[length]) & 0xc0) == 0x80) {
      --length;  // not into the middle of a character
    }
  }
  std::memcpy(room, text.data(), length);
  room[length] = '\0';
}

void picturesRgba(const Picture& picture, std::uint8_t* rgba) {
  const bluekey::BitmapLayout& layout = picture.layout;
  for (std::int32_t y = 0; y < layout.height; ++y) {
    toRgba(pixelsOf(picture) + std::uint64_t(layout.height - 1 - y) * layout.stride,
           rgba + std::size_t(y) * std::size_t(layout.width) * 4, layout.width);
  }
}

const std::uint8_t* rgbaOf(Picture& picture) {
  if (!picture.rgbaMade) {
    const bluekey::BitmapLayout& layout = picture.layout;
    if (!picture.rgba.resize(std::size_t(layout.width) * std::size_t(layout.height) * 4)) {
      return nullptr;
    }
    picturesRgba(picture, picture.rgba.data.get());
    picture.rgbaMade = true;
  }
  return picture.rgba.data.get();
}

const std::uint32_t* histogramOf(Picture& picture) {
  if (!picture.histogramMade) {
    const bluekey::BitmapLayout& layout = picture.layout;
    for (std::int32_t y = 0; y < layout.height; ++y) {
      bluekey::countBlueness(pixelsOf(picture) + std::uint64_t(y) * layout.stride,
                             std::size_t(layout.width), picture.histogram);
    }
    picture.histogramMade = true;
  }
  return picture.histogram;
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
  picture.problem = std::move(reason);
  picture.reason = kind;
  return kLoadRefused;
}

// Whether opening `ticket` of a slot is the newest that has reached it; if so, it is from now on.
bool newest(std::int32_t slot, std::uint32_t ticket) {
  std::uint32_t& newest = state().tickets[slot];
  if (ticket < newest) {
    return false;
  }
  newest = ticket;
  return true;
}

// What a load or a clear of `slot` says: `load`, and of the picture the slot holds, its size or
// why it was refused.
const TunerOpened* said(std::int32_t load, std::int32_t slot) {
  TunerOpened& o = state().opened;
  o = {};
  o.load = load;
  o.reason = kReasonNone;
  if (const Picture* picture = pictureIn(slot); picture != nullptr && load != kLoadStale) {
    if (picture->loaded) {
      o.width = picture->layout.width;
      o.height = picture->layout.height;
    } else if (picture->refused) {
      o.reason = picture->reason;
      setText(o.text, picture->problem);
    }
  }
  return &o;
}

// What the page handed in, taken out of the state: spent by the load it was handed in for,
// whatever that load says (taken, refused, stale or out of memory), and freed with it.
Bytes takeIncoming() {
  Bytes taken = std::move(state().incoming);
  state().incoming = Bytes{};
  return taken;
}

// Makes `file` (of which the first `length` bytes are the file's own) the picture in `slot`, in
// place of the one it held: a TunerLoad.
std::int32_t loadFile(std::int32_t slot, Bytes&& file, std::size_t length) {
  Picture& picture = replacePicture(slot);
  length = std::min(length, file.size);
  std::int32_t reason = kReasonNone;
  if (std::string problem = describe(file.data.get(), length, picture.layout, reason);
      !problem.empty()) {
    return refuse(picture, std::move(problem), reason);
  }
  // The run reads the file as it is; the views read its pixels with every byte past the end 255,
  // as the tool reads them.
  const std::size_t end = std::size_t(neededEnd(picture.layout));
  if (length < end) {
    Bytes whole;
    if (!whole.resize(end)) {
      return kLoadNoMemory;
    }
    std::memcpy(whole.data.get(), file.data.get(), length);
    std::memset(whole.data.get() + length, 255, end - length);
    picture.file = std::move(whole);
  } else {
    picture.file = std::move(file);
  }
  picture.length = std::min<std::size_t>(length, end);
  bluekey::Refusal refusal = bluekey::Refusal::kNone;
  if (std::string problem = bluekey::describeProfile(
          picture.layout, bluekey::memorySource(picture.file.data.get(), picture.length), &refusal);
      !problem.empty()) {
    return refuse(picture, std::move(problem), std::int32_t(refusal));
  }
  picture.loaded = true;
  return kLoadTaken;
}

}  // namespace

}  // namespace tuner

using namespace tuner;

extern "C" {

TUNER_EXPORT const TunerOpened* tuner_inspect(const std::uint8_t* head, std::uint32_t length) {
  TunerOpened& o = state().opened;
  o = {};
  bluekey::BitmapLayout layout;
  std::int32_t reason = kReasonNone;
  if (const std::string problem = describe(head, length, layout, reason); !problem.empty()) {
    o.load = kLoadRefused;
    o.reason = reason;
    setText(o.text, problem);
  } else {
    o.load = kLoadTaken;
    o.reason = kReasonNone;
    o.needed = std::int32_t(neededEnd(layout));  // at most kTunerMaxFileBytes: describe says so
  }
  return &o;
}

TUNER_EXPORT std::uint8_t* tuner_incoming(std::uint32_t size) {
  Bytes& incoming = state().incoming;
  return incoming.resize(size) ? incoming.data.get() : nullptr;
}

TUNER_EXPORT const TunerOpened* tuner_clear(std::int32_t slot, std::uint32_t ticket) {
  if (pictureIn(slot) == nullptr || !newest(slot, ticket)) {
    return said(kLoadStale, slot);
  }
  replacePicture(slot);
  return said(kLoadTaken, slot);
}

TUNER_EXPORT const TunerOpened* tuner_load(std::int32_t slot, std::uint32_t length,
                                           std::uint32_t ticket) {
  Bytes file = takeIncoming();
  if (pictureIn(slot) == nullptr) {
    return said(kLoadRefused, slot);
  }
  if (!newest(slot, ticket)) {
    return said(kLoadStale, slot);
  }
  return said(loadFile(slot, std::move(file), length), slot);
}

TUNER_EXPORT const TunerOpened* tuner_from_rgba(std::int32_t slot, std::int32_t width,
                                                std::int32_t height, std::uint32_t ticket) {
  const Bytes pixels = takeIncoming();
  if (pictureIn(slot) == nullptr) {
    return said(kLoadRefused, slot);
  }
  if (!newest(slot, ticket)) {
    return said(kLoadStale, slot);
  }
  if (width <= 0 || height <= 0 || !withinLimit(width, height) ||
      pixels.size < std::size_t(width) * std::size_t(height) * 4) {
    return said(refuse(replacePicture(slot), pastLimit(width, height), kReasonPagePixels), slot);
  }
  const std::uint64_t stride = bluekey::rowStride(width);
  const std::uint64_t size = bluekey::kHeaderSize + stride * std::uint64_t(height);
  Bytes file;
  if (!file.resize(std::size_t(size))) {
    replacePicture(slot);
    return said(kLoadNoMemory, slot);
  }
  // Row padding stays zero: the rows below write only their pixels.
  std::memset(file.data.get(), 0, std::size_t(size));
  bluekey::writeBitmapHeader(file.data.get(), width, height);
  const std::uint8_t* rgba = pixels.data.get();
  for (std::int32_t y = 0; y < height; ++y) {
    bluekey::rgbaOverWhite(rgba + std::size_t(height - 1 - y) * std::size_t(width) * 4,
                           std::size_t(width),
                           file.data.get() + bluekey::kHeaderSize + std::uint64_t(y) * stride);
  }
  return said(loadFile(slot, std::move(file), std::size_t(size)), slot);
}

TUNER_EXPORT std::int32_t tuner_fits(std::int32_t width, std::int32_t height) {
  return width > 0 && height > 0 && withinLimit(width, height) ? 1 : 0;
}

TUNER_EXPORT std::int32_t tuner_current(std::uint32_t background, std::uint32_t foreground) {
  const State& s = state();
  return s.tickets[kSlotBackground] == background && s.tickets[kSlotForeground] == foreground ? 1
                                                                                              : 0;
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
  static const std::uint32_t none[bluekey::kBluenessLevels] = {};
  Picture& foreground = state().pictures[kSlotForeground];
  return foreground.loaded ? histogramOf(foreground) : none;
}

}  // extern "C"
