// uidump: lays out one UI document without a window and writes the border box and text of
// every element with an id as JSON, or the document drawn by the software rasteriser as PNG.
//   uidump [--size WxH] [--fonts DIR] [--json FILE] [--png FILE] [--pointer X,Y] DOCUMENT
#include "ManualSystemInterface.h"
#include "RecordingRenderInterface.h"
#include "SoftwareRenderInterface.h"
#include "ui/Controls.h"
#include "ui/Core.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace
{
std::string Json(const std::string& text)
{
    std::string out = "\"";
    // The unsigned type matters: as a signed char, a UTF-8 byte of 0x80 or above would be negative
    // and fall into the control character branch.
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\', out += (char)c;
        else if (c < 0x20)
        {
            char buffer[8];
            snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        }
        else
            out += (char)c;
    }
    return out + "\"";
}

// Walks the tree depth first, parents before children, appending one JSON object per element with
// an id. The caller sets first to true once, and the whole recursion shares it by reference so
// that a comma precedes every entry but the first.
void Boxes(ui::Element* e, std::string& out, bool& first)
{
    if (!e->IsTextNode() && e->HasAttribute("id"))
    {
        char box[160];
        snprintf(box, sizeof box, "[%g, %g, %g, %g]", e->GetAbsoluteLeft(), e->GetAbsoluteTop(), e->GetOffsetWidth(),
                 e->GetOffsetHeight());
        out += first ? "\n    " : ",\n    ";
        first = false;
        out += "{\"id\": " + Json(e->GetId().CString()) + ", \"tag\": " + Json(e->GetTagName().CString()) +
               ", \"box\": " + box + ", \"visible\": " + (e->IsVisible() ? "true" : "false") +
               ", \"text\": " + Json(e->GetInnerText().CString()) + "}";
    }
    // Children are visited even when this element has no id, since a descendant may have one.
    for (int i = 0; i < e->GetNumChildren(); ++i)
        Boxes(e->GetChild(i), out, first);
}

int Usage()
{
    fprintf(stderr, "usage: uidump [--size WxH] [--fonts DIR] [--json FILE] [--png FILE] [--pointer X,Y] DOCUMENT\n");
    return 2;
}
}

int main(int argc, char** argv)
{
    // A negative pointerX means no pointer position is applied.
    int width = 800, height = 600, pointerX = -1, pointerY = -1;
    std::string fonts = TARN_UI_FONT_DIR, json, png, document;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        // The value is consumed only if both numbers parse. With "--size 800" the test fails, the
        // later branches reject the leading dash, and usage is printed.
        if (arg == "--size" && more && sscanf(argv[i + 1], "%dx%d", &width, &height) == 2)
            ++i;
        else if (arg == "--fonts" && more)
            fonts = argv[++i];
        else if (arg == "--json" && more)
            json = argv[++i];
        else if (arg == "--png" && more)
            png = argv[++i];
        else if (arg == "--pointer" && more && sscanf(argv[i + 1], "%d,%d", &pointerX, &pointerY) == 2)
            ++i;
        else if (arg[0] != '-' && document.empty())
            document = arg;
        else
            return Usage();
    }
    if (document.empty() || width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return Usage();

    ui::ManualSystemInterface system;
    system.echo = true;
    std::unique_ptr<ui::RenderInterface> render;
    // Non-owning alias of render, set only for PNG output; null selects the layout-only path
    // below.
    ui::SoftwareRenderInterface* raster = nullptr;
    if (!png.empty())
    {
        raster = new ui::SoftwareRenderInterface(width, height);
        // Takes the document's directory as base: "a/b/page" gives "a/b", and a bare file name
        // gives ".".
        const size_t slash = document.rfind('/');
        raster->baseDirectory = slash == std::string::npos ? "." : document.substr(0, slash);
        render.reset(raster);
    }
    else
        render.reset(new ui::RecordingRenderInterface);
    // Both interfaces are installed before Initialise, and as locals of main they outlive the
    // Shutdown call at the end.
    ui::SetRenderInterface(render.get());
    ui::SetSystemInterface(&system);
    ui::Initialise();
    ui::controls::Initialise();
    for (const char* face : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                             "DejaVuSans-BoldOblique.ttf", "DejaVuSansMono.ttf"})
        ui::LoadFontFace((fonts + "/" + face).c_str());
    ui::Context* context = ui::CreateContext("main", ui::Vector2i{width, height});
    ui::ElementDocument* doc = context->LoadDocument(document.c_str());
    int status = 0;
    if (!doc)
        status = 1;
    else
    {
        doc->Show();
        // The move comes before the updates so that they can take the pointer position into
        // account.
        if (pointerX >= 0)
            context->ProcessMouseMove(pointerX, pointerY, 0);
        context->Update();
        context->Update();   // controls build their parts in the first update
        if (raster)
        {
            raster->Clear(ui::Colourb{24, 24, 32, 255});
            context->Render();
            if (!raster->SavePNG(png))
            {
                fprintf(stderr, "uidump: could not write %s\n", png.c_str());
                status = 1;
            }
        }
        // JSON is the default output; --png alone suppresses it, while --json with --png produces
        // both. A failed PNG write still gets here, but the exit status stays 1.
        if (!json.empty() || png.empty())
        {
            std::string out = "{\n  \"document\": " + Json(doc->GetId().CString()) + ",\n  \"title\": " +
                              Json(doc->GetTitle().CString()) + ",\n  \"elements\": [";
            bool first = true;
            Boxes(doc, out, first);
            out += "\n  ]\n}\n";
            if (json.empty() || json == "-")
                fputs(out.c_str(), stdout);
            else
                std::ofstream(json) << out;
        }
        // Drops the document reference before Shutdown, while the library is still running.
        doc->RemoveReference();
    }
    ui::Shutdown();
    return status;
}
