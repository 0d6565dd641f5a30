// Named providers of tables of strings, and the listeners that hear about their changes.
#pragma once

#include "ZEL/Core/String.h"

#include <list>
#include <map>
#include <vector>

namespace ZEL {
namespace Core {

class DataSourceListener;

// A named provider of tables. Every source constructed with a name enters the process-wide
// registry under it, so that a table can be addressed as "source.table".
class ZELCORE_API DataSource {
public:
  // Column names of tree-shaped tables.
  static const String CHILD_SOURCE;
  static const String DEPTH;
  static const String NUM_CHILDREN;

  // An empty name is replaced by the source's address in lower-case hexadecimal.
  DataSource(const String& name = String());
  // Copies the name and the listeners; a copy is not registered.
  DataSource(const DataSource& other);
  // Tells every listener that the source is going and removes every registry entry that
  // refers to this source.
  virtual ~DataSource();
  // Copies the name and the listeners; the registry is left alone.
  DataSource& operator=(const DataSource& other);

  // Fills row with the values of the columns of one row of the table, in column order.
  virtual void GetRow(std::vector<String>& row, const String& table, int rowIndex,
                      const std::vector<String>& columns) = 0;
  virtual int GetNumRows(const String& table) = 0;
  // The script-side object of the source; null in the base.
  virtual void* GetScriptObject() const;

  const String& GetDataSourceName() const;
  // The registered source of that name, or null.
  static DataSource* GetDataSource(const String& name);

  // Appends the listener unless it is attached already.
  void AttachListener(DataSourceListener* listener);
  void DetachListener(DataSourceListener* listener);

protected:
  // Each walks a copy of the listener list, so listeners may attach or detach meanwhile.
  void NotifyRowAdd(const String& table, int firstRow, int count);
  void NotifyRowRemove(const String& table, int firstRow, int count);
  void NotifyRowChange(const String& table, int firstRow, int count);
  // The whole table changed.
  void NotifyRowChange(const String& table);

  // Makes row as long as columns, with each column's value from the map; a missing column
  // gives the empty string and a warning.
  void BuildRowEntries(std::vector<String>& row, const std::map<String, String>& values,
                       const std::vector<String>& columns);

private:
  String name;
  std::list<DataSourceListener*> listeners;
};

// Receives a data source's notices. A listener must detach itself from its sources before it
// is destroyed: the base destructor does not.
class ZELCORE_API DataSourceListener {
public:
  virtual ~DataSourceListener();
  virtual void OnDataSourceDestroy(DataSource* source);
  virtual void OnRowAdd(DataSource* source, const String& table, int firstRow, int count);
  virtual void OnRowRemove(DataSource* source, const String& table, int firstRow, int count);
  // The whole table changed.
  virtual void OnRowChange(DataSource* source, const String& table);
  virtual void OnRowChange(DataSource* source, const String& table, int firstRow, int count);

protected:
  // Resolves "source.table"; false (with a warning unless the name is empty) when the name
  // is malformed or the source is not registered.
  bool ParseDataSource(DataSource*& source, String& table, const String& name);
};

}
}
