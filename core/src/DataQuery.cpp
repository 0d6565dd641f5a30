// Windowed, optionally sorted reads of a data source's table.
#include "ZEL/Core/DataQuery.h"

#include "ZEL/Core/DataSource.h"
#include "ZEL/Core/StringUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ZEL {
namespace Core {

namespace {

// A value counts as a number when all of it reads as a finite one.
bool ParseNumber(const String& text, double& number) {
  // An empty text would pass the end test below with nothing read.
  if (text.Empty())
    return false;
  char* end = nullptr;
  number = strtod(text.CString(), &end);
  // "12" passes; "12px" stops short of the end, and "inf" or "nan" is read but is not finite.
  return end == text.CString() + text.Length() && std::isfinite(number);
}

// Byte order, unless both values are numbers.
int CompareValues(const String& a, const String& b) {
  double x, y;
  if (ParseNumber(a, x) && ParseNumber(b, y))
    return x < y ? -1 : (y < x ? 1 : 0);
  // As numbers 9 sorts before 10, but as bytes "9a" sorts after "10". When one text is a prefix of
  // the other, the shorter comes first.
  const unsigned int n = a.Length() < b.Length() ? a.Length() : b.Length();
  const int bytes = memcmp(a.CString(), b.CString(), n);
  if (bytes != 0)
    return bytes;
  return a.Length() < b.Length() ? -1 : (b.Length() < a.Length() ? 1 : 0);
}

}

DataQuery::DataQuery() : source(nullptr), current(-1), offset(-1), limit(-1) {}

DataQuery::DataQuery(DataSource* querySource, const String& queryTable, const String& queryFields,
                     int queryOffset, int queryLimit, const String& sort)
    : source(nullptr), current(-1), offset(-1), limit(-1) {
  ExecuteQuery(querySource, queryTable, queryFields, queryOffset, queryLimit, sort);
}

DataQuery::~DataQuery() {}

// Sets up the window and leaves the cursor before its first row, so NextRow must be called before
// fields are read. Without a sort no rows are read here; with one the entire window is.
void DataQuery::ExecuteQuery(DataSource* querySource, const String& queryTable,
                             const String& queryFields, int queryOffset, int queryLimit,
                             const String& sort) {
  source = querySource;
  table = queryTable;
  offset = queryOffset;
  limit = queryLimit;

  StringUtilities::ExpandString(fields, queryFields, ',');
  // A field named twice resolves to its later position.
  for (size_t i = 0; i < fields.size(); ++i)
    fieldIndex[fields[i]] = (int)i;
  current = -1;

  // Without a source, or before the table's first row, the window is empty.
  if (!source || offset < 0) {
    limit = 0;
    return;
  }
  // -1 asks for everything from offset on: 10 rows and offset 3 give 7. An offset past the end
  // gives a negative limit, which NextRow treats as no rows.
  if (limit == -1)
    limit = source->GetNumRows(table) - offset;
  if (sort.Empty())
    return;

  // Sorting orders just the rows inside the window; it does not pick the window from a sorted
  // table.
  rows.assign(limit > 0 ? (size_t)limit : 0, std::vector<String>());
  for (int i = 0; i < limit; ++i)
    source->GetRow(rows[i], table, offset + i, fields);

  std::vector<String> sortNames;
  StringUtilities::ExpandString(sortNames, sort, ',');
  std::vector<int> sortColumns;
  // A sort name outside the queried fields is ignored.
  for (const String& name : sortNames) {
    auto found = fieldIndex.find(name);
    if (found != fieldIndex.end())
      sortColumns.push_back(found->second);
  }
  // Ascending by each sort field in turn; rows that compare equal keep their order.
  const String missing;
  std::stable_sort(rows.begin(), rows.end(),
                   [&sortColumns, &missing](const std::vector<String>& a, const std::vector<String>& b) {
                     for (int column : sortColumns) {
                       const String& x = (size_t)column < a.size() ? a[column] : missing;
                       const String& y = (size_t)column < b.size() ? b[column] : missing;
                       const int order = CompareValues(x, y);
                       if (order != 0)
                         return order < 0;
                     }
                     return false;
                   });
}

bool DataQuery::NextRow() {
  if (current >= limit)
    return false;
  // After the last row the cursor rests at limit, so further calls stop at the first test.
  ++current;
  if (current >= limit || !source)
    return false;
  LoadRow();
  return true;
}

// Sorted rows are already present, so this returns at once for them. Otherwise the row is
// appended: NextRow steps by one from -1, so the new element lands at index current.
void DataQuery::LoadRow() {
  if ((size_t)current < rows.size())
    return;
  rows.emplace_back();
  source->GetRow(rows.back(), table, current + offset, fields);
}

const std::vector<String>* DataQuery::CurrentRow() const {
  if (current < 0 || (size_t)current >= rows.size())
    return nullptr;
  return &rows[current];
}

unsigned int DataQuery::GetNumFields() const {
  const std::vector<String>* row = CurrentRow();
  return row ? (unsigned int)row->size() : 0;
}

// True when the field was queried and the current row reaches its column; an empty value still
// counts as set.
bool DataQuery::IsFieldSet(const String& field) const {
  const std::vector<String>* row = CurrentRow();
  if (!row)
    return false;
  auto found = fieldIndex.find(field);
  return found != fieldIndex.end() && (size_t)found->second < row->size();
}

String DataQuery::Get(const String& field) const {
  auto found = fieldIndex.find(field);
  return found == fieldIndex.end() ? String() : Get((unsigned int)found->second);
}

String DataQuery::Get(unsigned int index) const {
  const std::vector<String>* row = CurrentRow();
  if (!row || index >= row->size())
    return String();
  return (*row)[index];
}

}
}
