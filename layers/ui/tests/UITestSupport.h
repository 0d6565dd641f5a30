// Shared fixture for the library's tests: a started library with fonts and one context.
#pragma once

#include "ManualSystemInterface.h"
#include "RecordingRenderInterface.h"
#include "SoftwareRenderInterface.h"
#include "ui/Controls.h"
#include "ui/Core.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ui
{
namespace test
{
struct Box
{
    float x, y, width, height;
};
inline bool operator==(const Box& a, const Box& b)
{
    auto near = [](float p, float q) { return p - q < 0.51f && q - p < 0.51f; };
    return near(a.x, b.x) && near(a.y, b.y) && near(a.width, b.width) && near(a.height, b.height);
}
std::ostream& operator<<(std::ostream& out, const Box& b);

// Starts the library on a recording (or software) renderer with the DejaVu faces.
class UIFixture : public ::testing::Test
{
protected:
    void SetUp() override { Start(800, 600, false); }
    void TearDown() override { Stop(); }
    void Start(int width, int height, bool software);
    void Stop();
    // Loads a document from text and shows it.
    ElementDocument* Show(const std::string& rml);
    Box BoxOf(const std::string& id, ElementDocument* document = nullptr);
    Element* ById(const std::string& id, ElementDocument* document = nullptr);
    // Centre of an element's border box.
    void MoveTo(const std::string& id);
    void ClickAt(const std::string& id);
    std::string WriteFile(const std::string& name, const std::string& text);

    std::unique_ptr<ManualSystemInterface> system;
    std::unique_ptr<RecordingRenderInterface> recorder;
    std::unique_ptr<SoftwareRenderInterface> raster;
    Context* context = nullptr;
    ElementDocument* last = nullptr;
};

// A tree as text: tag#id.class(children) with text in quotes.
std::string Dump(const Element* element);
// Where pictures go.
std::string ArtifactPath(const std::string& name);
}
}
