// UIBenchmark.cpp: CPU time of the UI library per frame on menu-like documents at 1280x720:
// idle, a hover change (restyle and relayout), a document load, and 100 console lines at once.
#include "ManualSystemInterface.h"
#include "RecordingRenderInterface.h"
#include "ui/Controls.h"
#include "ui/Core.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double Microseconds(Clock::time_point since)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - since).count();
}

struct Figure
{
    double median, worst;
};

// Times each call of step on its own and passes it the round number. There must be at least one
// round, as an empty list has no median or worst; the rounds lambda in main sees to that. For an
// even count the median is the upper of the two middle values.
template <typename Step> Figure Measure(int rounds, Step step)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i)
    {
        const auto start = Clock::now();
        step(i);
        times.push_back(Microseconds(start));
    }
    std::sort(times.begin(), times.end());
    return Figure{times[times.size() / 2], times.back()};
}

// Update goes first so that Render draws the state as it is after the latest changes.
void Frame(ui::Context* context)
{
    context->Update();
    context->Render();
}
}

// tarn_bench_ui [DOCUMENTS] [ROUNDS]: ROUNDS scales every case (1 = the full run).
int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : TARN_UI_BENCH_DOCUMENTS;
    // An argument that is no number reads as 0 and is raised to 0.001.
    const double scale = argc > 2 ? std::max(0.001, atof(argv[2])) : 1.0;
    // A scale of 0.01 turns 2000 rounds into 20; the floor of one keeps Measure from getting none.
    auto rounds = [scale](int n) { return std::max(1, (int)(n * scale)); };
    ui::RecordingRenderInterface render;
    ui::ManualSystemInterface system;
    // Both interfaces are in place before Initialise and, as locals of main, outlive Shutdown.
    ui::SetRenderInterface(&render);
    ui::SetSystemInterface(&system);
    ui::Initialise();
    ui::controls::Initialise();
    for (const char* face : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                             "DejaVuSans-BoldOblique.ttf", "DejaVuSansMono.ttf"})
        ui::LoadFontFace((std::string(TARN_UI_FONT_DIR) + "/" + face).c_str());
    ui::Context* context = ui::CreateContext("main", ui::Vector2i{1280, 720});

    ui::ElementDocument* menu = context->LoadDocument((dir + "/main_menu.rml").c_str());
    if (!menu)
    {
        fprintf(stderr, "tarn_bench_ui: no sample documents in %s\n", dir.c_str());
        return 1;
    }
    menu->Show();
    // Unmeasured frames, so that first-time work on the menu stays out of the idle figure.
    for (int i = 0; i < 10; ++i)
        Frame(context);

    // Cleared so that the batch count covers the single frame that follows.
    render.ClearFrame();
    Frame(context);
    const int batches = render.drawCalls;
    const Figure idle = Measure(rounds(2000), [&](int) { Frame(context); });

    ui::Element* a = menu->GetElementById("bots");
    ui::Element* b = menu->GetElementById("settings");
    // Points just inside the two elements. Their positions come from layout, so they are read
    // after the frames above.
    const int ax = (int)(a->GetAbsoluteLeft() + 20), ay = (int)(a->GetAbsoluteTop() + 8);
    const int bx = (int)(b->GetAbsoluteLeft() + 20), by = (int)(b->GetAbsoluteTop() + 8);
    // Even rounds point at "settings" and odd ones at "bots", so the hovered element changes every
    // time.
    const Figure hover = Measure(rounds(1000), [&](int i) {
        context->ProcessMouseMove(i % 2 ? ax : bx, i % 2 ? ay : by, 0);
        Frame(context);
    });

    const std::string settingsPath = dir + "/settings.rml";
    const Figure load = Measure(rounds(200), [&](int) {
        ui::ElementDocument* settings = context->LoadDocument(settingsPath.c_str());
        settings->Show();
        Frame(context);
        settings->Close();
        settings->RemoveReference();
        // Timed as well, so clean-up done by this update counts for the round that closed the
        // document.
        context->Update();
    });

    // Opened again over the menu, which is still shown, so this idle case draws both documents.
    ui::ElementDocument* settings = context->LoadDocument(settingsPath.c_str());
    settings->Show();
    Frame(context);
    render.ClearFrame();
    Frame(context);
    const int settingsBatches = render.drawCalls;
    const Figure settingsIdle = Measure(rounds(1000), [&](int) { Frame(context); });
    settings->Close();
    settings->RemoveReference();

    ui::ElementDocument* console = context->LoadDocument((dir + "/console.rml").c_str());
    console->Show();
    Frame(context);
    ui::Element* output = console->GetElementById("output");
    // Runs on across rounds, so no two lines have the same text.
    int line = 0;
    // If the output starts empty, it holds 100 lines after the first round and 200 after the
    // second; from the third on, each round also removes 100 old ones.
    const Figure burst = Measure(rounds(200), [&](int) {
        for (int i = 0; i < 100; ++i)
        {
            char text[96];
            snprintf(text, sizeof text, "[%06d] Player joined the game: <b>red</b> &amp; blue", line++);
            ui::Element* div = new ui::Element("div");
            div->SetInnerRML(text);
            output->AppendChild(div);
            // Gives up the creator's reference, leaving the element to its parent, so RemoveChild
            // can let it go later.
            div->RemoveReference();
        }
        // The console keeps its last 200 lines.
        while (output->GetNumChildren() > 200)
            output->RemoveChild(output->GetFirstChild());
        Frame(context);
    });

    printf("tarn_bench_ui (1280x720, CPU per frame, median / worst)\n");
    printf("  idle, main menu:       %8.1f / %8.1f us, %d batches\n", idle.median, idle.worst, batches);
    printf("  idle, settings on top: %8.1f / %8.1f us, %d batches\n", settingsIdle.median, settingsIdle.worst,
           settingsBatches);
    printf("  hover change:          %8.1f / %8.1f us (restyle + relayout + geometry)\n", hover.median, hover.worst);
    printf("  settings load:         %8.1f / %8.1f us (load, show, frame, close)\n", load.median, load.worst);
    printf("  100 console lines:     %8.1f / %8.1f us\n", burst.median, burst.worst);
    // The goals are only printed: missing one does not change the exit code.
    printf("  goals: idle < 30 us with <= 20 batches, hover < 300 us, load < 3000 us, burst < 1000 us\n");

    // The remaining document references are released before Shutdown; the settings documents gave
    // theirs up above.
    menu->RemoveReference();
    console->RemoveReference();
    ui::Shutdown();
    return 0;
}
