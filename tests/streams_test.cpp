/*
 * Drives the byte-stream helpers over memory buffers. A ByteSource is read in pieces no larger
 * than its mostPerRead, including 0; a BlockReader reads through a caller's buffer; a piped source
 * is drained to its end; and a ByteSink collects what is written. The tests pin down how each one
 * counts bytes and what it returns once the data runs out.
 */
#include "streams.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes 1, 2, 3, …, so for sizes under 255 no data byte equals the 255 filler, and each byte's
// value is its position plus one.
Bytes counting(std::size_t size) {
  Bytes data(size);
  std::iota(data.begin(), data.end(), std::uint8_t{1});
  return data;
}

TEST(ByteStreams, ReadsPastTheEndAsTwoHundredFiftyFiveWhateverEachReadDelivers) {
  const Bytes data = counting(10);
  for (const std::size_t perRead : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE(::testing::Message() << "at most " << perRead << " bytes a read");
    bluekey::ByteSource source = bluekey::memorySource(data.data(), data.size());
    source.mostPerRead = perRead;
    Bytes got(16, 0);
    // Asks for 16 bytes when only 10 exist, and must still succeed: the last 6 come back as 255.
    ASSERT_TRUE(bluekey::readBlock(source, got.data(), got.size()));
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 10), data);
    EXPECT_EQ(Bytes(got.begin() + 10, got.end()), Bytes(6, 255));
    EXPECT_TRUE(source.ended);
    EXPECT_EQ(source.taken, 10u);  // the 255s are not the data's
  }
}

TEST(ByteStreams, ABlockReaderHandsOutSpansAndSkipsAcrossReadsOfAnySize) {
  const Bytes data = counting(40);
  for (const std::size_t perRead : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
    SCOPED_TRACE(::testing::Message() << "at most " << perRead << " bytes a read");
    bluekey::ByteSource source = bluekey::memorySource(data.data(), data.size());
    source.mostPerRead = perRead;
    Bytes buffer(8);
    // An 8-byte buffer, so skipping to 20 and then taking 8 bytes must refill it beyond what it
    // held.
    bluekey::BlockReader reader{&source, buffer.data(), buffer.size(), 0, 0, 0};
    const std::uint8_t* span = bluekey::takeBytes(reader, 3);
    ASSERT_NE(span, nullptr);
    EXPECT_EQ(Bytes(span, span + 3), Bytes(data.begin(), data.begin() + 3));
    ASSERT_TRUE(bluekey::skipTo(reader, 20));  // past what the buffer holds
    span = bluekey::takeBytes(reader, 8);      // a whole buffer
    ASSERT_NE(span, nullptr);
    EXPECT_EQ(Bytes(span, span + 8), Bytes(data.begin() + 20, data.begin() + 28));
    ASSERT_TRUE(bluekey::skipTo(reader, 10));  // already passed: skips nothing
    // 20 bytes skipped plus 8 taken gives 28; a skip to an earlier position leaves the count
    // unchanged.
    EXPECT_EQ(reader.taken, 28u);
    ASSERT_TRUE(bluekey::skipTo(reader, 38));
    span = bluekey::takeBytes(reader, 4);  // the last two bytes, then 255s
    ASSERT_NE(span, nullptr);
    EXPECT_EQ(Bytes(span, span + 4), (Bytes{39, 40, 255, 255}));
  }
}

TEST(ByteStreams, APipedSourceIsReadToItsEndAndItsLengthIsUnknown) {
  const Bytes data = counting(25);
  bluekey::ByteSource source = bluekey::pipedMemorySource(data.data(), data.size());
  EXPECT_TRUE(source.drainToEnd);
  EXPECT_FALSE(source.length.has_value());
  Bytes buffer(4);
  // A 4-byte buffer drains all 25 bytes over several refills.
  ASSERT_TRUE(bluekey::readToEnd(source, buffer.data(), buffer.size()));
  EXPECT_TRUE(source.ended);
  EXPECT_EQ(source.taken, 25u);
}

TEST(ByteStreams, AMemorySinkKeepsWhatIsWrittenAndCountsIt) {
  Bytes out;
  bluekey::ByteSink sink = bluekey::memorySink(out);
  const Bytes first = counting(5);
  ASSERT_TRUE(bluekey::writeBlock(sink, first.data(), first.size()));
  ASSERT_TRUE(bluekey::writeBlock(sink, first.data(), 2));
  // The second write appends the first two bytes, giving 5 + 2 = 7 bytes in all.
  EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 5, 1, 2}));
  EXPECT_EQ(sink.written, 7u);
}

}  // namespace
