// Log lines and assertion reports: limits, sinks and the fallback to standard error.
#include "ZEL/Core/Log.h"

#include "RecordingLog.h"

#include <gtest/gtest.h>

#include <string>

using namespace ZEL::Core;

TEST(LogTest, LinesAreCutTo2046CharactersAndANewline) {
  RecordingLog sink;
  const struct {
    size_t length;
    // The length the line must have after the cut, without its newline: 2046 characters pass whole
    // and the 2047th is the first one lost.
    size_t kept;
  } cases[] = {{0, 0}, {2045, 2045}, {2046, 2046}, {2047, 2046}, {2048, 2046}, {3000, 2046}};
  for (const auto& c : cases) {
    sink.lines.clear();
    const std::string text(c.length, 'm');
    EXPECT_TRUE(Log::Message("zel.core", Log::LT_WARNING, "%s", text.c_str()));
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0], "zel.core|1|" + std::string(c.kept, 'm') + "\n") << c.length;
  }
}

TEST(LogTest, MessageReturnsTheSinksResult) {
  RecordingLog sink;
  sink.result = false;
  EXPECT_EQ(Log::GetLogInterface(), &sink);
  EXPECT_FALSE(Log::Message("zel.python", Log::LT_ERROR, "failed %d", 3));
  EXPECT_EQ(sink.lines.back(), "zel.python|3|failed 3\n");
}

TEST(LogTest, AssertGoesStraightToTheSink) {
  RecordingLog sink;
  sink.result = false;
  EXPECT_FALSE(Assert("x > 0", "file", 12));
  ASSERT_EQ(sink.lines.size(), 1u);
  // The report reaches the sink without a closing newline, unlike a message.
  EXPECT_EQ(sink.lines[0], "zel.assert|2|Assertion failed: file:12\n\nx > 0");
}

TEST(LogTest, AssertReportsAreCutTo1024Characters) {
  RecordingLog sink;
  const std::string message(2000, 'a');
  Assert(message.c_str(), "f.cpp", 1);
  ASSERT_EQ(sink.lines.size(), 1u);
  const std::string prefix = "zel.assert|2|";
  // The limit covers the heading too. "Assertion failed: f.cpp:1" and its two newlines take 27
  // characters, so 997 of the 2000 letters remain.
  EXPECT_EQ(sink.lines[0].size(), prefix.size() + 1024);
  EXPECT_EQ(sink.lines[0].compare(0, prefix.size() + 26, prefix + "Assertion failed: f.cpp:1\n"), 0);
}

TEST(LogTest, WithoutASinkLinesGoToStandardError) {
  RecordingLog sink;
  // Uninstalls the sink while it is still alive, so the last check can show that nothing reached
  // it.
  Log::SetLogInterface(nullptr);
  EXPECT_EQ(Log::GetLogInterface(), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Log::Message("zel.core", Log::LT_ERROR, "to %s", "stderr"));
  EXPECT_TRUE(Assert("m", "f", 2));
  // Channel and type are left out here, and one more newline follows each text. The message
  // already ends in a newline, so a blank line separates it from the assertion report.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n\nAssertion failed: f:2\n\nm\n");
  EXPECT_TRUE(sink.lines.empty());
}
