// Reads chosen fields of a window of rows from a data source's table.
#pragma once

#include "ZEL/Core/String.h"

#include <map>
#include <vector>

namespace ZEL {
namespace Core {

class DataSource;

// One query over one table: rows are fetched one at a time as NextRow steps through the
// window, or all at once when the query sorts. The source is not owned.
class ZELCORE_API DataQuery {
public:
  DataQuery();
  // fields and sort are comma-separated names; a limit of -1 means every row from offset on;
  // an empty sort means no sort.
  DataQuery(DataSource* source, const String& table, const String& fields, int offset = 0,
            int limit = -1, const String& sort = String());
  virtual ~DataQuery();

  void ExecuteQuery(DataSource* source, const String& table, const String& fields,
                    int offset = 0, int limit = -1, const String& sort = String());

  // Moves to the next row of the window; false once the window is exhausted.
  bool NextRow();
  // Number of values in the current row.
  unsigned int GetNumFields() const;
  // Whether the field was requested and the current row has a value for it.
  bool IsFieldSet(const String& field) const;
  // The current row's value of the field; the empty string when it is not set.
  String Get(const String& field) const;
  // The current row's value at a position of the field list; empty when not set.
  String Get(unsigned int index) const;

private:
  void LoadRow();
  const std::vector<String>* CurrentRow() const;

  std::vector<String> fields;
  DataSource* source;
  String table;
  int current;
  int offset;
  int limit;
  std::vector<std::vector<String>> rows;
  std::map<String, int> fieldIndex;
};

}
}
