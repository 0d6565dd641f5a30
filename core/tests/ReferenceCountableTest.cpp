// Reference counts, their hooks, and the leak report of live objects.
#include "ZEL/Core/ReferenceCountable.h"

#include "ZEL/Core/ScriptInterface.h"
#include "RecordingLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace ZEL::Core;

namespace {

// Counts how often each hook runs. Because OnReferenceDeactivate only counts here, an object
// survives reaching zero references; it can live on the stack and be referenced again.
class Counted : public ReferenceCountable {
public:
  explicit Counted(int count = 1) : ReferenceCountable(count) {}
  int activations = 0;
  int deactivations = 0;

protected:
  void OnReferenceActivate() override { ++activations; }
  void OnReferenceDeactivate() override { ++deactivations; }
};

// The number of live objects, read from the leak report (0 when it says nothing).
int LiveObjects(std::string* line = nullptr) {
  RecordingLog sink;
  ReferenceCountable::DumpLeakReport();
  const std::string last = sink.lines.empty() ? std::string() : sink.lines.back();
  if (line)
    *line = last;
  if (last.empty())
    return 0;
  // The channel and its bar, "zel.core|", take 9 characters, so the search from index 9 finds the
  // bar after the type. atoi then reads the number that follows and stops at the space.
  return atoi(last.c_str() + last.find('|', 9) + 1);
}

}

TEST(ReferenceCountableTest, HooksRunOnTheEdgesOfTheCount) {
  Counted object;
  EXPECT_EQ(object.GetReferenceCount(), 1);
  object.AddReference();
  EXPECT_EQ(object.activations, 0);
  object.RemoveReference();
  EXPECT_EQ(object.deactivations, 0);  // from 2
  object.RemoveReference();
  EXPECT_EQ(object.deactivations, 1);  // from 1
  object.AddReference();
  EXPECT_EQ(object.activations, 1);  // from 0

  // A count that starts at 0 activates on the first reference.
  Counted zero(0);
  zero.AddReference();
  EXPECT_EQ(zero.activations, 1);
}

TEST(ReferenceCountableTest, LeakReportCountsLiveObjects) {
  // Other objects may already be alive in this process, so counts are compared with this start
  // value, and the exact text only when it is 0.
  const int before = LiveObjects();
  std::string line;
  {
    Counted a;
    ScriptInterface b;
    // Five references still make one live object.
    Counted c(5);
    EXPECT_EQ(LiveObjects(&line), before + 3);
    if (before == 0) {
      EXPECT_EQ(line, "zel.core|3|3 objects still allocated.\n");
    }
  }
  {
    Counted one;
    EXPECT_EQ(LiveObjects(&line), before + 1);
    if (before == 0) {
      EXPECT_EQ(line, "zel.core|3|1 object still allocated.\n");
    }
  }
  EXPECT_EQ(LiveObjects(&line), before);
  if (before == 0) {
    EXPECT_EQ(line, "");
  }
}

TEST(ReferenceCountableTest, CopiesAreCountedAsLiveObjects) {
  const int before = LiveObjects();
  {
    Counted original(4);
    Counted copy(original);
    // The holders of the original hold no reference to the copy, so it starts at 1 and not at 4.
    EXPECT_EQ(copy.GetReferenceCount(), 1);
    EXPECT_EQ(LiveObjects(), before + 2);
    Counted assigned;
    assigned = original;
    // Assignment leaves the counts on both sides alone.
    EXPECT_EQ(assigned.GetReferenceCount(), 1);
    EXPECT_EQ(original.GetReferenceCount(), 4);
  }
  EXPECT_EQ(LiveObjects(), before);
}

TEST(ReferenceCountableTest, ScriptInterfaceHasNoScriptObject) {
  ScriptInterface object;
  EXPECT_EQ(object.GetReferenceCount(), 1);
  EXPECT_EQ(object.GetScriptObject(), nullptr);
}
