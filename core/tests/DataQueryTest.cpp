// Data queries: windows, lazy fetching, field lookup, sorting and guards.
#include "ZEL/Core/DataQuery.h"

#include "ZEL/Core/DataSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZEL::Core;

namespace {

// A table "players" of rows (name, score); GetRow fills the first `filled` requested columns.
class PlayersSource : public DataSource {
public:
  PlayersSource() : DataSource("dqtest.players") {}

  // Records the request before checking it, so a test can count every fetch, even one with a wrong
  // table or index. A bad request leaves the row empty.
  void GetRow(std::vector<String>& row, const String& table, int index,
              const std::vector<String>& columns) override {
    requests.push_back(index);
    requestedColumns = columns;
    if (!(table == "players") || index < 0 || index >= (int)names.size())
      return;
    // Stopping at filled makes the row shorter than the column list. With filled = 1 and
    // "name,score" the row holds only the name, and the score counts as not set.
    for (size_t i = 0; i < columns.size() && (int)i < filled; ++i) {
      if (columns[i] == "name")
        row.push_back(names[index].c_str());
      else if (columns[i] == "score")
        row.push_back(scores[index].c_str());
      else
        row.push_back(String());
    }
  }
  int GetNumRows(const String& table) override { return table == "players" ? (int)names.size() : 0; }

  // Ten rows whose scores are text: three equal nines, a negative, a decimal and the non-number
  // "x", so sorting meets ties and mixed kinds.
  std::vector<std::string> names = {"b", "a", "d", "c", "e", "f", "g", "h", "i", "j"};
  std::vector<std::string> scores = {"10", "9", "100", "9", "x", "-1", "2.5", "30", "7", "9"};
  int filled = 2;
  std::vector<int> requests;
  std::vector<String> requestedColumns;
};

}

// A limit of -1 means no limit: of rows 0 to 9, an offset of 3 leaves rows 3 to 9, which is seven.
// Asking again after the end must stay false.
TEST(DataQueryTest, WindowFromAnOffsetToTheEnd) {
  PlayersSource source;
  DataQuery query(&source, "players", "name", 3, -1);
  int rows = 0;
  while (query.NextRow())
    ++rows;
  EXPECT_EQ(rows, 7);
  EXPECT_FALSE(query.NextRow());
}

// Constructing an unsorted query asks for no rows. Each successful NextRow then fetches exactly
// one, here 2, 3 and 4, and the call past the limit fetches nothing.
TEST(DataQueryTest, RowsAreFetchedLazily) {
  PlayersSource source;
  DataQuery query(&source, "players", "name,score", 2, 3);
  EXPECT_TRUE(source.requests.empty());
  ASSERT_TRUE(query.NextRow());
  EXPECT_EQ(source.requests, std::vector<int>({2}));
  ASSERT_EQ(source.requestedColumns.size(), 2u);
  EXPECT_STREQ(source.requestedColumns[0].CString(), "name");
  EXPECT_STREQ(source.requestedColumns[1].CString(), "score");
  EXPECT_STREQ(query.Get("name").CString(), "d");
  EXPECT_STREQ(query.Get(1u).CString(), "100");
  ASSERT_TRUE(query.NextRow());
  ASSERT_TRUE(query.NextRow());
  EXPECT_EQ(source.requests, std::vector<int>({2, 3, 4}));
  EXPECT_FALSE(query.NextRow());
}

// Fields exist only while there is a current row, so IsFieldSet is false before the first NextRow
// and again after the last. Get on an unset field gives an empty string.
TEST(DataQueryTest, FieldsThatTheSourceLeavesUnsetAreNotSet) {
  PlayersSource source;
  source.filled = 1;
  DataQuery query(&source, "players", "name,score", 0, 1);
  EXPECT_FALSE(query.IsFieldSet("name"));  // no current row yet
  ASSERT_TRUE(query.NextRow());
  EXPECT_EQ(query.GetNumFields(), 1u);
  EXPECT_TRUE(query.IsFieldSet("name"));
  EXPECT_FALSE(query.IsFieldSet("score"));
  EXPECT_FALSE(query.IsFieldSet("other"));
  EXPECT_TRUE(query.Get("score").Empty());
  EXPECT_FALSE(query.NextRow());
  EXPECT_FALSE(query.IsFieldSet("name"));
}

// An offset past the ten rows, a null source or a negative offset all give no rows. The sorted
// query fetches up front, yet must not request a row here either.
TEST(DataQueryTest, EmptyWindows) {
  PlayersSource source;
  DataQuery beyond(&source, "players", "name", 12, -1);
  EXPECT_FALSE(beyond.NextRow());
  DataQuery sortedBeyond(&source, "players", "name", 12, -1, "name");
  EXPECT_FALSE(sortedBeyond.NextRow());
  EXPECT_TRUE(source.requests.empty());

  DataQuery noSource(nullptr, "players", "name", 0, 5, "name");
  EXPECT_FALSE(noSource.NextRow());
  EXPECT_FALSE(noSource.IsFieldSet("name"));
  DataQuery negative(&source, "players", "name", -3, 5);
  EXPECT_FALSE(negative.NextRow());
  EXPECT_TRUE(source.requests.empty());
  DataQuery unused;
  EXPECT_FALSE(unused.NextRow());
  EXPECT_EQ(unused.GetNumFields(), 0u);
}

TEST(DataQueryTest, SortingIsAscendingNumericWhenBothAreNumbers) {
  PlayersSource source;
  // A sorted query has to read all its rows in the constructor, before the first NextRow.
  // Comparing bytes alone would put "100" before "30" and "10" before "9".
  DataQuery query(&source, "players", "name,score", 0, -1, "score,name");
  EXPECT_EQ(source.requests.size(), 10u);
  std::vector<std::string> order;
  while (query.NextRow())
    order.push_back(std::string(query.Get("name").CString()) + ":" + query.Get("score").CString());
  // Numbers in numeric order, ties broken by name; "x" sorts by bytes against numbers.
  const std::vector<std::string> expected = {"f:-1", "g:2.5", "i:7", "a:9", "c:9", "j:9",
                                             "b:10", "h:30", "d:100", "e:x"};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(source.requests.size(), 10u);  // everything was fetched up front
}
