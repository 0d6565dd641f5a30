// Form controls and data grids: input (text, password, checkbox, range), select, datagrid.
#pragma once

#include "ui/Core.h"

#include <vector>

namespace ui
{
namespace controls
{
// Registers the control elements; call after ui::Initialise.
bool Initialise();

// Turns a data grid column's raw fields into the cell's markup. Registered by name; the
// name is the column's "formatter" attribute.
class DataFormatter
{
public:
    explicit DataFormatter(const String& name);
    virtual ~DataFormatter();
    virtual void FormatData(String& formatted, const std::vector<String>& rawData) = 0;
    const String& GetName() const { return name; }
    static DataFormatter* GetDataFormatter(const String& name);

private:
    String name;
};

// Rows a grid builds at most; a larger table shows its first rows.
constexpr int MAX_GRID_ROWS = 2000;

// The value of an input or select ("on" for a ticked checkbox, "" otherwise).
String GetValue(Element* control);
void SetValue(Element* control, const String& value);
// Select: option count, selection index (-1 none), add and remove.
int GetNumOptions(Element* select);
int GetSelection(Element* select);
void SetSelection(Element* select, int index);
int AddOption(Element* select, const String& rml, const String& value, int before = -1);
void RemoveOption(Element* select, int index);
bool IsSelectOpen(Element* select);
// Data grid: rows built (header excluded) and the row element of an index.
int GetNumGridRows(Element* grid);
Element* GetGridRow(Element* grid, int index);
}
}
