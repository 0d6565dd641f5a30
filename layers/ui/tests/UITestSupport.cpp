// The library test fixture.
#include "UITestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace ui
{
namespace test
{
// Lets a failed comparison print the box as numbers instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Box& b)
{
    return out << "{" << b.x << ", " << b.y << ", " << b.width << ", " << b.height << "}";
}

// Brings the library up for one test. A failed assertion returns from this function at once, so
// later steps never run on a half-started library.
void UIFixture::Start(int width, int height, bool software)
{
    system = std::make_unique<ManualSystemInterface>();
    // Log output appears as soon as the variable is set, whatever its value.
    system->echo = getenv("TARN_UI_LOG") != nullptr;
    RenderInterface* render;
    // Creates one renderer or the other, so the remaining pointer stays null and tests must use
    // the one they asked for.
    if (software)
    {
        raster = std::make_unique<SoftwareRenderInterface>(width, height);
        render = raster.get();
    }
    else
    {
        recorder = std::make_unique<RecordingRenderInterface>();
        render = recorder.get();
    }
    // The library gets plain pointers while the fixture keeps ownership. Both are set before
    // Initialise so that they are in place when it runs.
    SetRenderInterface(render);
    SetSystemInterface(system.get());
    ASSERT_TRUE(Initialise());
    ASSERT_TRUE(controls::Initialise());
    for (const char* face : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                             "DejaVuSans-BoldOblique.ttf", "DejaVuSansMono.ttf"})
        ASSERT_TRUE(LoadFontFace((std::string(TARN_UI_FONT_DIR) + "/" + face).c_str()));
    context = CreateContext("main", Vector2i{width, height});
    ASSERT_NE(context, nullptr);
}

void UIFixture::Stop()
{
    // The document is released before Shutdown, while the library it belongs to still works. The
    // interfaces are detached afterwards, because shutting down may still call them.
    if (last)
        last->RemoveReference();
    last = nullptr;
    Shutdown();
    SetRenderInterface(nullptr);
    SetSystemInterface(nullptr);
    SetScriptHost(nullptr);
    context = nullptr;
}

// Loads, shows and lays out a document, which becomes the default for ById and BoxOf. The fixture
// holds the reference, so callers must not release the result. It is null when loading fails.
ElementDocument* UIFixture::Show(const std::string& rml)
{
    if (last)
        last->RemoveReference();
    last = context->LoadDocumentFromMemory(rml.c_str(), "test document");
    if (last)
    {
        last->Show();
        context->Update();
    }
    return last;
}

Element* UIFixture::ById(const std::string& id, ElementDocument* document)
{
    document = document ? document : last;
    return document ? document->GetElementById(id.c_str()) : nullptr;
}

// A missing element gives a box of -1 values, whose negative size no laid-out element has, so the
// comparison fails visibly instead of crashing.
Box UIFixture::BoxOf(const std::string& id, ElementDocument* document)
{
    Element* e = ById(id, document);
    if (!e)
        return Box{-1, -1, -1, -1};
    return Box{e->GetAbsoluteLeft(), e->GetAbsoluteTop(), e->GetOffsetWidth(), e->GetOffsetHeight()};
}

void UIFixture::MoveTo(const std::string& id)
{
    const Box b = BoxOf(id);
    // Aims at the centre of the border box, cut to whole pixels.
    context->ProcessMouseMove((int)(b.x + b.width / 2), (int)(b.y + b.height / 2), 0);
}

void UIFixture::ClickAt(const std::string& id)
{
    // The button calls carry no position, so the pointer must be on the element first.
    MoveTo(id);
    context->ProcessMouseButtonDown(0, 0);
    context->ProcessMouseButtonUp(0, 0);
}

namespace
{
// The folder of this test process's files, made at the first write and removed with the process
// (one test writes a 50 MB document).
class TempFolder
{
public:
    const std::string& Path()
    {
        if (path.empty())
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "tarn-ui-XXXXXX").string();
            // Replaces the X characters in the string with a unique name and creates the folder.
            // On failure path stays empty, so the next call tries again.
            if (mkdtemp(&pattern[0]))
                path = pattern;
        }
        return path;
    }

    ~TempFolder()
    {
        // This form of remove_all reports through the error code, so a failed clean-up does not
        // throw from a destructor.
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }

private:
    std::string path;
};

TempFolder tempFolder;
}

std::string UIFixture::WriteFile(const std::string& name, const std::string& text)
{
    const std::string path = tempFolder.Path() + "/" + name;
    // Binary mode keeps the bytes as given. The temporary stream closes at the end of this
    // statement, so the file is complete before its path is returned. An existing file of that
    // name is overwritten.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Writes a tree as one line for comparison: a p with text, a br and text gives p("one" br "two").
// An element without children has no brackets, and text is not escaped.
std::string Dump(const Element* e)
{
    if (e->IsTextNode())
        return "\"" + std::string(e->GetInnerText().CString()) + "\"";
    std::string out = e->GetTagName().CString();
    if (e->HasAttribute("id"))
        out += "#" + std::string(e->GetAttribute("id").CString());
    if (e->GetNumChildren() > 0)
    {
        out += "(";
        for (int i = 0; i < e->GetNumChildren(); ++i)
            out += (i ? " " : "") + Dump(e->GetChild(i));
        out += ")";
    }
    return out;
}

std::string ArtifactPath(const std::string& name)
{
    const char* dir = getenv("TARN_TEST_ARTIFACTS");
    // An unset or empty variable falls back to a folder in the working directory.
    std::string base = dir && *dir ? dir : "artifacts";
    // The result is not looked at, since the folder usually exists already. Only the last level of
    // the path is created.
    mkdir(base.c_str(), 0755);
    return base + "/" + name;
}
}
}
