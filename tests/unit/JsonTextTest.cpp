// The JSON strings of both tools byte for byte: text from outside keeps its
// valid UTF-8 and loses every other byte to U+FFFD, and an image's warnings
// in d88ls's listing are all kept; the listing keeps the order of its pieces.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "console/JsonText.h"
#include "console/Listing.h"
#include "lister/ImageReports.h"
#include "lister/JsonListing.h"
#include "tests/support/FailingWrites.h"

namespace {

// U+FFFD in UTF-8, for each byte that is not part of a valid sequence.
const std::string kBad = "\xEF\xBF\xBD";

// A listing into a temporary file, and what it wrote.
class JsonOut {
 public:
  JsonOut() : m_listing(new Listing{std::tmpfile(), false, 0, 0, {}}) {}
  ~JsonOut() {
    if (m_listing->out != nullptr) {
      std::fclose(m_listing->out);
    }
  }
  JsonOut(const JsonOut&) = delete;
  JsonOut& operator=(const JsonOut&) = delete;

  Listing& listing() { return *m_listing; }

  std::string Written() {
    Flush(*m_listing);
    EXPECT_FALSE(m_listing->failed);
    std::FILE* out = m_listing->out;
    std::rewind(out);
    std::string bytes;
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) {
      bytes += static_cast<char>(c);
    }
    return bytes;
  }

 private:
  std::unique_ptr<Listing> m_listing;  // its buffer is too big for the stack
};

struct TextCase {
  const char* label;
  std::string text;
  std::string json;  // between the quotes
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.label;
}

class JsonTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(JsonTextTest, IsWrittenAsValidUtf8) {
  const TextCase& c = GetParam();
  JsonOut out;
  ASSERT_NE(out.listing().out, nullptr);
  PutJsonText(out.listing(), c.text.data(), c.text.size());
  EXPECT_EQ(out.Written(), "\"" + c.json + "\"");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonTextTest,
    testing::Values(TextCase{"AsciiAndSpaces", "a b  c", "a b  c"},
                    TextCase{"QuoteAndBackslash", "say \"hi\" \\o/", "say \\\"hi\\\" \\\\o/"},
                    TextCase{"ControlsAndDelete", std::string("\x01\x1F\x7F\0 ", 5),
                             "\\u0001\\u001F\\u007F\\u0000 "},
                    TextCase{"TwoAndThreeBytes", "\xC3\xA9 \xE3\x81\x82", "\xC3\xA9 \xE3\x81\x82"},
                    TextCase{"FourBytesStayAsTheyAre", "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",
                             "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
                    // The least and greatest second byte after each lead that limits it.
                    TextCase{"EdgesOfEachRange",
                             "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEF\xBF\xBF"
                             "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
                             "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEF\xBF\xBF"
                             "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
                    TextCase{"JustBelowTheLeastSecondBytes", "\xE0\x9F\x80\xF0\x8F\x80\x80",
                             kBad + kBad + kBad + kBad + kBad + kBad + kBad},
                    // The third byte is no continuation: the lead and the second are each
                    // replaced, the Z stays.
                    TextCase{"BadContinuation", "a\xE3\x81Z", "a" + kBad + kBad + "Z"},
                    TextCase{"OverlongLeads", "\xC0\x81\xC1\x81", kBad + kBad + kBad + kBad},
                    TextCase{"LeadsPastF4", "\xF5\x80\x80\x80 \xFF",
                             kBad + kBad + kBad + kBad + " " + kBad},
                    TextCase{"StrayContinuations", "\x80x\xBF", kBad + "x" + kBad},
                    // Whole continuations follow the 0x7F: it alone spoils each sequence.
                    TextCase{"FourByteLeadsBeforeDelete", "\xF1\x7F\x80\x80\xF4\x7F\x80\x80",
                             kBad + "\\u007F" + kBad + kBad + kBad + "\\u007F" + kBad + kBad},
                    TextCase{"SequenceCutByTheEnd", "x\xF0\x9F\x98", "x" + kBad + kBad + kBad},
                    TextCase{"SurrogateAndPastTheLastCodePoint", "\xED\xA0\x80\xF4\x90\x80\x80",
                             kBad + kBad + kBad + kBad + kBad + kBad + kBad}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.label; });

// The text ends at its length, not at what follows it in memory: a sequence
// that the length cuts is cut, though its last byte lies just behind.
TEST(JsonTextLengthTest, ASequenceCutByTheLengthIsCut) {
  const char bytes[] = "x\xE3\x81\x82";
  JsonOut out;
  ASSERT_NE(out.listing().out, nullptr);
  PutJsonText(out.listing(), bytes, 3);
  EXPECT_EQ(out.Written(), "\"x" + kBad + kBad + "\"");
}

// A printf onto the listing comes after the bytes that wait in its buffer.
TEST(ListingTest, EmitFollowsTheBytesPutBeforeIt) {
  JsonOut out;
  ASSERT_NE(out.listing().out, nullptr);
  PutText(out.listing(), "put ");
  Emit(out.listing(), "%s %d", "emitted", 7);
  PutLiteral(out.listing(), " put again");
  EXPECT_EQ(out.Written(), "put emitted 7 put again");
}

// A printf that fails marks the listing failed at once, and its own reason is
// the one given; buffered, the same reason comes from the flush.
TEST(ListingTest, AFailedEmitGivesItsOwnReason) {
#if defined(_WIN32)
  GTEST_SKIP() << "no /dev/full and no sealed memory file on Windows";
#else
  for (const FailingWrite& c : FailingWrites()) {
    SCOPED_TRACE(c.label);
    const int fd = c.open();
    ASSERT_GE(fd, 0);
    std::FILE* out = fdopen(fd, "wb");
    ASSERT_NE(out, nullptr);
    if (c.unbuffered) {
      ASSERT_EQ(std::setvbuf(out, nullptr, _IONBF, 0), 0);
    }
    std::unique_ptr<Listing> listing(new Listing{out, false, 0, 0, {}});
    Emit(*listing, "%s %d\n", "line", 1);
    EXPECT_EQ(listing->failed, c.unbuffered);
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(FinishListing(*listing, err, "d88ls", 0), 1);
    std::rewind(err);
    std::string said;
    for (int ch = std::fgetc(err); ch != EOF; ch = std::fgetc(err)) {
      said += static_cast<char>(ch);
    }
    EXPECT_EQ(said, std::string("d88ls: cannot write to standard output: ") +
                        std::strerror(c.error) + "\n");
    std::fclose(err);
    static_cast<void>(std::fclose(out));
  }
#endif
}

// After the first write that fails nothing more is written, though the file
// would take it again: a non-blocking pipe that is full fails with EAGAIN,
// and once its reader has emptied it, what is put later never arrives.
TEST(ListingTest, NothingIsWrittenAfterAFailedWrite) {
#if defined(_WIN32)
  GTEST_SKIP() << "no non-blocking pipe on Windows";
#else
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  ASSERT_EQ(fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK), 0);
  ASSERT_EQ(fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK), 0);
  std::FILE* out = fdopen(pipeEnds[1], "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::setvbuf(out, nullptr, _IONBF, 0), 0);
  std::unique_ptr<Listing> listing(new Listing{out, false, 0, 0, {}});
  const std::string chunk(kListingBufferSize, 'a');
  for (int i = 0; i < 1000 && !listing->failed; ++i) {
    PutBytes(*listing, chunk.data(), chunk.size());
  }
  ASSERT_TRUE(listing->failed);
  EXPECT_EQ(listing->error, EAGAIN);
  char taken[4096];
  while (read(pipeEnds[0], taken, sizeof taken) > 0) {
  }
  PutLiteral(*listing, "after");
  Emit(*listing, "%s", "emitted");
  Flush(*listing);
  EXPECT_EQ(read(pipeEnds[0], taken, sizeof taken), -1);
  EXPECT_EQ(errno, EAGAIN);
  static_cast<void>(std::fclose(out));
  close(pipeEnds[0]);
#endif
}

// Every byte arrives, in order, whatever is left for the last write: one
// byte, a buffer of 32 KiB less one, a whole buffer, one more.
TEST(ListingTest, EveryByteArrivesAroundTheBufferSize) {
  for (const std::size_t length : {1, 32767, 32768, 32769, 65537}) {
    SCOPED_TRACE(length);
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
      bytes[i] = static_cast<char>('a' + i % 23);
    }
    JsonOut out;
    ASSERT_NE(out.listing().out, nullptr);
    PutBytes(out.listing(), bytes.data(), bytes.size());
    EXPECT_EQ(out.Written(), bytes);
  }
}

// Numbers in decimal, from 0 to the largest of 20 digits.
TEST(ListingTest, PutsNumbersOfEveryLength) {
  JsonOut out;
  ASSERT_NE(out.listing().out, nullptr);
  for (const unsigned long long value : {0ull, 9ull, 10ull, 18446744073709551615ull}) {
    PutNumber(out.listing(), value);
    Put(out.listing(), ' ');
  }
  EXPECT_EQ(out.Written(), "0 9 10 18446744073709551615 ");
}

// Every line said about an image goes into its "warnings", however many.
TEST(JsonWarningsTest, KeepsEveryLine) {
  JsonOut out;
  ASSERT_NE(out.listing().out, nullptr);
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  std::unique_ptr<ImageReports> reports(new ImageReports);
  StartReports(*reports, "image.d88");
  std::string expected = ",\"warnings\":[";
  for (int i = 0; i < 20; ++i) {
    const bool warning = i % 2 == 0;
    Report(*reports, out.listing(), err, warning, ": line %d\n", i);
    expected += i > 0 ? ",\"" : "\"";
    expected += warning ? "d88ls: warning: " : "d88ls: ";
    expected += "image.d88: line " + std::to_string(i) + "\"";
  }
  EndJsonImage(out.listing(), *reports, 0);
  EXPECT_EQ(out.Written(), expected + "]}");
  std::fclose(err);
}

}  // namespace
