// The client program on the test's virtual display, played as a person plays it: xdotool presses
// keys and moves the mouse, the probe file (TARN_UI_PROBE) tells what the game shows, and the
// display's picture is kept for each step.
#pragma once

#include "ChildProcess.h"
#include "TestRunDirectory.h"

#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#ifndef TARN_CLIENT_BINARY
#error "TARN_CLIENT_BINARY must name the client program"
#endif

typedef boost::property_tree::ptree Probe;

// The probe's member at a path of names joined by "|" (names themselves hold "/"); empty text
// when it is missing.
inline std::string ProbeText(const Probe& probe, const std::string& path)
{
    const auto found = probe.get_optional<std::string>(Probe::path_type(path, '|'));
    return found ? *found : std::string();
}

inline double ProbeNumber(const Probe& probe, const std::string& path, double otherwise = NAN)
{
    const auto found = probe.get_optional<double>(Probe::path_type(path, '|'));
    return found ? *found : otherwise;
}

// The numbers of a JSON array member.
inline std::vector<double> ProbeNumbers(const Probe& probe, const std::string& path)
{
    std::vector<double> numbers;
    if (const auto array = probe.get_child_optional(Probe::path_type(path, '|')))
        for (const auto& item : *array)
            numbers.push_back(item.second.get_value<double>());
    return numbers;
}

inline std::vector<std::string> ProbeTexts(const Probe& probe, const std::string& path)
{
    std::vector<std::string> texts;
    if (const auto array = probe.get_child_optional(Probe::path_type(path, '|')))
        for (const auto& item : *array)
            texts.push_back(item.second.get_value<std::string>());
    return texts;
}

class ClientSession
{
public:
    // Starts the client in the directory with the start-up script and the probe file.
    ClientSession(const TestRunDirectory& dir, const std::string& autoexec, const std::string& picturePrefix)
        : dir(dir), prefix(picturePrefix)
    {
        std::ofstream(dir.File("python/lib/autoexec.py")) << autoexec;
        probePath = dir.File("probe.json");
        const std::string log = dir.File("client-output.txt");
        setenv("TARN_UI_PROBE", probePath.c_str(), 1);
        pid = StartProgram(TARN_CLIENT_BINARY, log);
        unsetenv("TARN_UI_PROBE");
        display = XOpenDisplay(nullptr);
    }

    ~ClientSession()
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            WaitForExit(pid, 60);
        }
        if (display)
            XCloseDisplay(display);
    }

    bool Running() const
    {
        int status = 0;
        return pid > 0 && waitpid(pid, &status, WNOHANG) == 0;
    }

    // The exit status once the client ended by itself within the time; -1 otherwise.
    int WaitForQuit(int seconds)
    {
        const int status = WaitForExit(pid, seconds);
        pid = -1;
        return status;
    }

    std::string Output() const { return ReadFile(dir.File("client-output.txt")); }

    // The probe as last written; empty before the first.
    Probe Read() const
    {
        Probe probe;
        std::ifstream in(probePath);
        if (!in.good())
            return probe;
        try
        {
            boost::property_tree::read_json(in, probe);
        }
        catch (const boost::property_tree::json_parser_error&)
        {
            probe.clear();
        }
        return probe;
    }

    // Polls the probe until the check holds, at most the given seconds; the last probe read is
    // kept for the test's messages.
    bool WaitFor(const std::function<bool(const Probe&)>& check, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        do
        {
            last = Read();
            if (!last.empty() && check(last))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < end && Running());
        return false;
    }

    // The probe's text for failure messages.
    std::string LastProbe() const
    {
        std::ostringstream out;
        boost::property_tree::write_json(out, last);
        return out.str();
    }

    // Runs xdotool with the arguments; false when it failed.
    static bool Xdo(const std::string& arguments)
    {
        return std::system(("xdotool " + arguments).c_str()) == 0;
    }

    // The game's pointer (the probe's "play|pointer"), or nothing before the probe has it.
    std::vector<double> GamePointer() { return ProbeNumbers(Read(), "play|pointer"); }

    // The pointer goes to the top-left corner of the window, and the game's pointer with it: a
    // stroke across the window and back leaves the game's pointer clamped at (0, 0). Each stroke
    // waits for the game to take it (the game's pointer reaches the bottom, then the top), so
    // that no two strokes fall into one step whatever the frame rate.
    void HomePointer()
    {
        MovePointerTo(0, 0);
        for (int i = 0; i < 2; ++i)
        {
            MovePointerTo(Width() - 1, Height() - 1);
            WaitForPointer([](double, double y) { return y >= 1.0; });
            MovePointerTo(0, 0);
            WaitForPointer([](double, double y) { return y <= 0.0; });
        }
    }

    // Points at a pixel of the interface, from the home corner: the game's pointer moves by the
    // mouse's pixels over the width across and, as the input scales it, by width / height more
    // down. A miss (a step that took two strokes) is tried again. Keys then go to the window,
    // which holds the pointer.
    void PointAt(double x, double y)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            HomePointer();
            MovePointerTo(int(std::lround(x)), int(std::lround(y * Height() / Width())));
            const double tx = x / Width(), ty = y / Height();
            if (WaitForPointer([&](double px, double py) {
                    return std::abs(px - tx) * Width() < 2.5 && std::abs(py - ty) * Height() < 2.5;
                }))
                return;
        }
    }

    // The mouse into the middle of the window, where keys then go; the game's pointer is left
    // to the game (in play it is centred and the mouse grabbed).
    void MouseIntoWindow() { MovePointerTo(Width() / 2, Height() / 2); }

    // The game's pointer from where PointAt left it (at the same y) onto the window's right
    // edge (pointer x = 1), the mouse in the window.
    void PointAtRightEdge(double y)
    {
        const int row = int(std::lround(y * Height() / Width()));
        MovePointerTo(Width() - 1, row);
        WaitForPointer([](double x, double) { return x > 0.9; });
        MovePointerTo(Width() / 2, row);
        WaitForPointer([](double x, double) { return x < 0.6; });
        MovePointerTo(Width() - 1, row);
        WaitForPointer([](double x, double) { return x >= 1.0; });
    }

    // Moves the mouse by pixels from where it is, in one motion.
    void MoveBy(int dx, int dy)
    {
        Xdo("mousemove_relative --sync -- " + std::to_string(dx) + " " + std::to_string(dy));
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }

    void ClickAt(double x, double y, int button = 1)
    {
        PointAt(x, y);
        Xdo("click " + std::to_string(button));
        Settle();
    }

    // The centre of a document element's box in the probe; false when it is not there.
    bool ElementCentre(const Probe& probe, const std::string& document, const std::string& id, double& x, double& y)
    {
        const std::vector<double> box = ProbeNumbers(probe, "documents|" + document + "|elements|" + id + "|box");
        if (box.size() != 4)
            return false;
        x = box[0] + box[2] / 2;
        y = box[1] + box[3] / 2;
        return true;
    }

    // Waits for the element and clicks its centre.
    bool ClickElement(const std::string& document, const std::string& id)
    {
        double x = 0, y = 0;
        if (!WaitFor([&](const Probe& p) { return ElementCentre(p, document, id, x, y) && ProbeText(p, "documents|" + document + "|elements|" + id + "|visible") == "true"; }, 20))
            return false;
        ClickAt(x, y);
        return true;
    }

    // The display's picture as the step's PNG, kept under TARN_TEST_ARTIFACTS (else beside the
    // probe); the path written, empty on failure.
    std::string Picture(const std::string& step)
    {
        Settle();
        const char* keep = std::getenv("TARN_TEST_ARTIFACTS");
        const std::filesystem::path folder = keep && *keep ? std::filesystem::path(keep) : dir.path;
        std::filesystem::create_directories(folder);
        const std::string path = (folder / (prefix + step + ".png")).string();
        return WriteDisplayPicture(path) ? path : std::string();
    }

    // A few frames' time for the client to take what was sent.
    static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(250)); }

    // The client's window on the display: its top-left corner and size in pixels (a window
    // without a window manager is placed where the program asks, not at the corner).
    bool LocateWindow()
    {
        if (windowWidth > 0)
            return true;
        const std::string text = CommandOutput("xdotool search --name '^Tarn$' getwindowgeometry --shell 2>/dev/null");
        int x = 0, y = 0, width = 0, height = 0;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
        {
            std::sscanf(line.c_str(), "X=%d", &x);
            std::sscanf(line.c_str(), "Y=%d", &y);
            std::sscanf(line.c_str(), "WIDTH=%d", &width);
            std::sscanf(line.c_str(), "HEIGHT=%d", &height);
        }
        if (width <= 0 || height <= 0)
            return false;
        windowX = x;
        windowY = y;
        windowWidth = width;
        windowHeight = height;
        return true;
    }
    int Width() { return LocateWindow() ? windowWidth : 800; }
    // The window's top-left corner on the display (and in its pictures).
    int Left() { return LocateWindow() ? windowX : 0; }
    int Top() { return LocateWindow() ? windowY : 0; }
    int Height() { return LocateWindow() ? windowHeight : 600; }

private:
    // Waits up to 3 s for the game's pointer to satisfy the check.
    bool WaitForPointer(const std::function<bool(double, double)>& check)
    {
        return WaitFor([&](const Probe& p) {
            const std::vector<double> pointer = ProbeNumbers(p, "play|pointer");
            return pointer.size() == 2 && check(pointer[0], pointer[1]);
        }, 3);
    }

    // Moves the mouse to a pixel of the window.
    void MovePointerTo(int x, int y)
    {
        LocateWindow();
        Xdo("mousemove --sync " + std::to_string(windowX + x) + " " + std::to_string(windowY + y));
        // Each stroke in a capture of its own: the game clamps after every motion it takes.
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }

    bool WriteDisplayPicture(const std::string& path)
    {
        if (!display)
            return false;
        const Window root = DefaultRootWindow(display);
        XWindowAttributes attributes;
        XGetWindowAttributes(display, root, &attributes);
        XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (!image)
            return false;
        std::vector<unsigned char> rgb(size_t(image->width) * image->height * 3);
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
            {
                const unsigned long pixel = XGetPixel(image, x, y);
                unsigned char* out = &rgb[(size_t(y) * image->width + x) * 3];
                out[0] = (pixel & image->red_mask) >> 16;
                out[1] = (pixel & image->green_mask) >> 8;
                out[2] = pixel & image->blue_mask;
            }
        const int width = image->width, height = image->height;
        XDestroyImage(image);
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png.width = png_uint_32(width);
        png.height = png_uint_32(height);
        png.format = PNG_FORMAT_RGB;
        return png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    }

    const TestRunDirectory& dir;
    std::string prefix;
    std::string probePath;
    pid_t pid = -1;
    Display* display = nullptr;
    Probe last;
    int windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
};

// A test that drives the real client with xdotool, in a run directory of its own.
class ClientWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(XdotoolInstalled()) << "xdotool is not installed (scripts/setup.sh)"; }
    TestRunDirectory dir;
};
