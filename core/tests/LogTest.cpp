// Log lines and assertion reports: limits, sinks and the fallback to standard error.
#include "ZEL/Core/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZEL::Core;

namespace {

class RecordingSink : public LogInterface {
public:
  bool LogMessage(const char* channel, Log::Type type, const char* text) override {
    channels.push_back(channel);
    types.push_back(type);
    texts.push_back(text);
    return result;
  }
  bool result = true;
  std::vector<std::string> channels;
  std::vector<Log::Type> types;
  std::vector<std::string> texts;
};

class LogTest : public ::testing::Test {
protected:
  void SetUp() override { Log::SetLogInterface(&sink); }
  void TearDown() override { Log::SetLogInterface(nullptr); }
  RecordingSink sink;
};

}

TEST_F(LogTest, LinesAreCutTo2046CharactersAndANewline) {
  const struct {
    size_t length;
    size_t kept;
  } cases[] = {{0, 0}, {2045, 2045}, {2046, 2046}, {2047, 2046}, {2048, 2046}, {3000, 2046}};
  for (const auto& c : cases) {
    sink.texts.clear();
    const std::string text(c.length, 'm');
    EXPECT_TRUE(Log::Message("zel.core", Log::LT_WARNING, "%s", text.c_str()));
    ASSERT_EQ(sink.texts.size(), 1u);
    EXPECT_EQ(sink.texts[0], std::string(c.kept, 'm') + "\n") << c.length;
  }
  EXPECT_EQ(sink.channels.back(), "zel.core");
  EXPECT_EQ(sink.types.back(), Log::LT_WARNING);
}

TEST_F(LogTest, MessageReturnsTheSinksResult) {
  sink.result = false;
  EXPECT_FALSE(Log::Message("zel.python", Log::LT_ERROR, "failed %d", 3));
  EXPECT_EQ(sink.texts.back(), "failed 3\n");
  EXPECT_EQ(Log::GetLogInterface(), &sink);
}

TEST_F(LogTest, AssertGoesStraightToTheSink) {
  sink.result = false;
  EXPECT_FALSE(Assert("x > 0", "file", 12));
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.channels[0], "zel.assert");
  EXPECT_EQ(sink.types[0], Log::LT_ASSERT);
  EXPECT_EQ(sink.texts[0], "Assertion failed: file:12\n\nx > 0");
}

TEST_F(LogTest, AssertReportsAreCutTo1024Characters) {
  const std::string message(2000, 'a');
  Assert(message.c_str(), "f.cpp", 1);
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0].size(), 1024u);
  EXPECT_EQ(sink.texts[0].compare(0, 26, "Assertion failed: f.cpp:1\n"), 0);
}

TEST_F(LogTest, WithoutASinkLinesGoToStandardError) {
  Log::SetLogInterface(nullptr);
  EXPECT_EQ(Log::GetLogInterface(), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Log::Message("zel.core", Log::LT_ERROR, "to %s", "stderr"));
  EXPECT_TRUE(Assert("m", "f", 2));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n\nAssertion failed: f:2\n\nm\n");
  EXPECT_TRUE(sink.texts.empty());
}
