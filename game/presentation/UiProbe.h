// A JSON picture of the interface for window tests: what is open, where and what it says.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ui
{
class Context;
}

// Written by CRocketInterface after each update of the context when TARN_UI_PROBE names a
// file: the game state, whether a map is loading, and every open document by id with, for
// each element that has an id, its box in window pixels, whether it shows, its text (and a
// control's value). The file is replaced atomically and only when its content changed, so a
// reader never sees half a file. Other parts of the interface add their own sections.
class UiProbe
{
public:
    explicit UiProbe(const std::string& path);

    void Write(ui::Context& context);
    // The JSON text of the probe now.
    std::string Describe(ui::Context& context) const;

    // A top-level member "name" whose value is the JSON text the function gives.
    static void AddSection(const std::string& name, std::function<std::string()> value);
    static void RemoveSection(const std::string& name);
    // The text as a JSON string literal.
    static std::string Quote(const std::string& text);

private:
    std::string path;
    std::string written;
};
