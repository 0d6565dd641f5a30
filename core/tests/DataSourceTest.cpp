// Data sources: the registry, listener notices and name parsing.
#include "ZEL/Core/DataSource.h"

#include "RecordingLog.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

using namespace ZEL::Core;

namespace {

// A source without rows. The using lines make the row helper and the notice methods callable from
// the tests.
class TestSource : public DataSource {
public:
  explicit TestSource(const String& name = String()) : DataSource(name) {}
  void GetRow(std::vector<String>&, const String&, int, const std::vector<String>&) override {}
  int GetNumRows(const String&) override { return 0; }

  using DataSource::BuildRowEntries;
  using DataSource::NotifyRowAdd;
  using DataSource::NotifyRowChange;
  using DataSource::NotifyRowRemove;
};

// Turns each notice into one line of text, so a single vector comparison checks the order, the
// source, the table and the range together.
class Recorder : public DataSourceListener {
public:
  void OnDataSourceDestroy(DataSource* source) override { events.push_back(Name(source) + " destroy"); }
  void OnRowAdd(DataSource* s, const String& t, int first, int count) override { Rows(s, "add", t, first, count); }
  void OnRowRemove(DataSource* s, const String& t, int first, int count) override { Rows(s, "remove", t, first, count); }
  void OnRowChange(DataSource* s, const String& t) override { events.push_back(Name(s) + " change " + t.CString()); }
  void OnRowChange(DataSource* s, const String& t, int first, int count) override {
    Rows(s, "change", t, first, count);
    // Detaching here changes the listeners while the source is still sending the notice. The event
    // is recorded first, so it counts even though the listener leaves.
    if (detachOnChange)
      s->DetachListener(this);
  }

  using DataSourceListener::ParseDataSource;

  bool detachOnChange = false;
  std::vector<std::string> events;

private:
  // Also runs inside the destroy notice, so the source's name must still be readable at that
  // point.
  static std::string Name(DataSource* s) { return s->GetDataSourceName().CString(); }
  void Rows(DataSource* s, const char* what, const String& t, int first, int count) {
    events.push_back(Name(s) + " " + what + " " + t.CString() + " " + std::to_string(first) + " " +
                     std::to_string(count));
  }
};

}

TEST(DataSourceTest, ColumnNames) {
  EXPECT_STREQ(DataSource::CHILD_SOURCE.CString(), "#child_data_source");
  EXPECT_STREQ(DataSource::DEPTH.CString(), "#depth");
  EXPECT_STREQ(DataSource::NUM_CHILDREN.CString(), "#num_children");
}

TEST(DataSourceTest, AnUnnamedSourceIsRegisteredUnderItsAddress) {
  TestSource source;
  char expected[32];
  // The default name is the address in lowercase hex without a prefix. A 64-bit address needs 16
  // digits and a terminator, which fits the 32 bytes.
  snprintf(expected, sizeof(expected), "%" PRIxPTR, (uintptr_t)&source);
  EXPECT_STREQ(source.GetDataSourceName().CString(), expected);
  EXPECT_EQ(DataSource::GetDataSource(expected), &source);
}

// The second source takes over the name. Deleting the first must leave that entry alone, because
// it now points at the second; only deleting the second empties it.
TEST(DataSourceTest, TheRegistryHoldsTheLatestSourceOfAName) {
  TestSource* first = new TestSource("dstest.same");
  TestSource* second = new TestSource("dstest.same");
  EXPECT_EQ(DataSource::GetDataSource("dstest.same"), second);
  delete first;
  EXPECT_EQ(DataSource::GetDataSource("dstest.same"), second);
  delete second;
  EXPECT_EQ(DataSource::GetDataSource("dstest.same"), nullptr);
  EXPECT_EQ(DataSource::GetDataSource("dstest.never"), nullptr);
}

// A copy carries the name but not the registration. When it dies at the inner brace, the
// original's entry must survive although both names are equal.
TEST(DataSourceTest, CopiesAreNotRegistered) {
  TestSource original("dstest.original");
  {
    TestSource copy(original);
    EXPECT_STREQ(copy.GetDataSourceName().CString(), "dstest.original");
    EXPECT_EQ(DataSource::GetDataSource("dstest.original"), &original);
  }
  EXPECT_EQ(DataSource::GetDataSource("dstest.original"), &original);
}

TEST(DataSourceTest, AnAssignedSourceLeavesNoDanglingEntry) {
  TestSource other("dstest.other");
  {
    TestSource assigned("dstest.former");
    // Assignment changes the name but not the registry, so the object stays listed as
    // "dstest.former". Its destructor has to remove that entry and not the one under its current
    // name; otherwise a dangling pointer stays behind and the other source is lost.
    assigned = other;
    EXPECT_STREQ(assigned.GetDataSourceName().CString(), "dstest.other");
    EXPECT_EQ(DataSource::GetDataSource("dstest.former"), &assigned);
  }
  EXPECT_EQ(DataSource::GetDataSource("dstest.former"), nullptr);
  EXPECT_EQ(DataSource::GetDataSource("dstest.other"), &other);
}

TEST(DataSourceTest, ListenersHearEveryNoticeOnce) {
  Recorder recorder;
  {
    TestSource source("dstest.notices");
    source.AttachListener(&recorder);
    // Attaching twice must not double the notices: the expected list holds each one once. The
    // inner scope ends the source's life, so the destroy notice arrives before the comparison.
    source.AttachListener(&recorder);
    source.NotifyRowAdd("t", 1, 2);
    source.NotifyRowRemove("t", 0, 1);
    source.NotifyRowChange("t", 3, 4);
    source.NotifyRowChange("t");
  }
  const std::vector<std::string> expected = {
      "dstest.notices add t 1 2", "dstest.notices remove t 0 1", "dstest.notices change t 3 4",
      "dstest.notices change t", "dstest.notices destroy"};
  EXPECT_EQ(recorder.events, expected);
}

TEST(DataSourceTest, AListenerMayDetachDuringANotice) {
  // The recorders are declared before the source and so outlive it, which matters because a dying
  // source still notifies its attached listeners.
  Recorder first, second;
  first.detachOnChange = true;
  TestSource source("dstest.detach");
  source.AttachListener(&first);
  source.AttachListener(&second);
  // The first listener leaves during this notice, and the second must still hear it. After the
  // next notice the counts are 1 and 2.
  source.NotifyRowChange("t", 0, 1);
  EXPECT_EQ(first.events.size(), 1u);
  EXPECT_EQ(second.events.size(), 1u);
  source.NotifyRowChange("t", 0, 1);
  EXPECT_EQ(first.events.size(), 1u);
  EXPECT_EQ(second.events.size(), 2u);
  source.DetachListener(&second);
  // Detaching a listener that is no longer attached has no effect.
  source.DetachListener(&second);
}

TEST(DataSourceTest, ParseDataSource) {
  TestSource servers("servers");
  Recorder parser;
  RecordingLog lines;
  DataSource* source = &servers;
  // Both outputs start with old values, to show that the parse overwrites them.
  String table("stale");
  EXPECT_TRUE(parser.ParseDataSource(source, table, "servers.lan"));
  EXPECT_EQ(source, &servers);
  EXPECT_STREQ(table.CString(), "lan");
  // A name needs exactly two parts, "source.table", with a registered source. The three names have
  // one part, three parts and an unknown source; each clears both outputs and logs one line.
  for (const char* bad : {"servers", "a.b.c", "nosuch.lan"}) {
    source = &servers;
    EXPECT_FALSE(parser.ParseDataSource(source, table, bad)) << bad;
    EXPECT_EQ(source, nullptr);
    EXPECT_TRUE(table.Empty());
    EXPECT_EQ(lines.lines.back(), std::string("zel.core|1|Bad data source name ") + bad + "\n");
  }
  // An empty name also fails but logs nothing, so the count stays at the three lines from the
  // loop.
  const size_t logged = lines.lines.size();
  EXPECT_FALSE(parser.ParseDataSource(source, table, ""));
  EXPECT_EQ(lines.lines.size(), logged);
  EXPECT_EQ(logged, 3u);
}

// The row gets one entry per requested column, in order. A missing column becomes an empty string,
// which keeps later entries at their own column's index.
TEST(DataSourceTest, BuildRowEntriesLogsMissingColumns) {
  TestSource source("dstest.rows");
  RecordingLog lines;
  std::vector<String> row;
  std::map<String, String> values;
  values[String("name")] = String("alice");
  source.BuildRowEntries(row, values, {String("name"), String("ping")});
  ASSERT_EQ(row.size(), 2u);
  EXPECT_STREQ(row[0].CString(), "alice");
  EXPECT_TRUE(row[1].Empty());
  ASSERT_EQ(lines.lines.size(), 1u);
  EXPECT_EQ(lines.lines[0], "zel.core|1|Failed to find required data source column ping\n");
}

TEST(DataSourceTest, BaseScriptObjectIsNull) {
  TestSource source("dstest.script");
  EXPECT_EQ(source.GetScriptObject(), nullptr);
}
