// The reader of frames: a message as sent, each malformed frame reported
// and passed over so that the next one is read, and input that ends early
// ending the stream.
#include "lsp/framing.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace orlamek::lsp {
namespace {

using Kind = Frame::Kind;

struct Read {
  Kind What;
  std::string Body;
};

std::vector<Read> ReadAll(const std::string& input, std::size_t maxBody = FrameReader::kMaxBody) {
  std::istringstream in(input);
  FrameReader reader(in, maxBody);
  std::vector<Read> frames;
  for (;;) {
    Frame frame = reader.Next();
    frames.push_back({frame.What, frame.Body});
    if (frame.What == Kind::End) return frames;
  }
}

const std::string kNext = Framed("{}");  // a good frame after the one a case is about

TEST(LspFramingTest, ReadsWhatIsFramed) {
  const std::string input = Framed("{\"a\":1}") + "\r\n" + Framed("") + "content-length:  2 \n\n[]";
  const std::vector<Read> frames = ReadAll(input);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].Body, "{\"a\":1}");
  EXPECT_EQ(frames[1].What, Kind::Message);
  EXPECT_EQ(frames[1].Body, "");
  EXPECT_EQ(frames[2].Body, "[]");
  EXPECT_EQ(frames[3].What, Kind::End);
}

TEST(LspFramingTest, PassesOverAMalformedFrame) {
  const struct {
    const char* Name;
    std::string Frame;
  } kCases[] = {
      {"no length", "Content-Type: x\r\n\r\n"},
      {"not a number", "Content-Length: -1\r\n\r\n"},
      {"no colon", "Content-Length 2\r\n\r\n"},
      {"a line too long", "X-Pad: " + std::string(5000, 'x') + "\r\nContent-Length: 2\r\n\r\n{}"},
      {"two lengths", "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}"},
      {"a body over the limit", "Content-Length: 65\r\n\r\n" + std::string(65, ' ')},
  };
  for (const auto& c : kCases) {
    const std::vector<Read> frames = ReadAll(c.Frame + kNext, 64);
    ASSERT_EQ(frames.size(), 3u) << c.Name;
    EXPECT_EQ(frames[0].What, Kind::Error) << c.Name;
    EXPECT_EQ(frames[1].What, Kind::Message) << c.Name;
    EXPECT_EQ(frames[1].Body, "{}") << c.Name;
  }
}

// A body shorter than its header says runs into the next header, which is
// still found.
TEST(LspFramingTest, FindsTheNextHeaderAfterAShortBody) {
  const std::vector<Read> frames = ReadAll("Content-Length: 2\r\n\r\n[1,2]" + kNext);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].Body, "[1");
  EXPECT_EQ(frames[1].Body, "{}");
}

TEST(LspFramingTest, InputEndingInsideAFrameEndsTheStream) {
  for (const std::string input : {"Content-Length: 10\r\n\r\n{}", "Content-Len", "Content-Length: 2\r\n",
                                  "Content-Length: 99999999999999999999999999\r\n\r\n{}"}) {
    const std::vector<Read> frames = ReadAll(Framed("{}") + input);
    ASSERT_EQ(frames.size(), 2u) << input;
    EXPECT_EQ(frames[1].What, Kind::End) << input;
  }
}

}  // namespace
}  // namespace orlamek::lsp
