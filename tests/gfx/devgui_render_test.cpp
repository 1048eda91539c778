// The debug GUI drawn by the OpenGL device offscreen (render_probe scenes),
// against ImageMagick's rendering of the same font file and of the window's
// drawing rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/gfx/gfx_test_util.h"

namespace {

using namespace gfxtest;

const char* kFont = "/usr/share/fonts/X11/misc/7x13-ISO8859-1.pcf.gz";

// A shell word for -annotate: percent signs and backslashes doubled, quoted.
std::string AnnotateText(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '%') out += "%%";
        else if (c == '\\') out += "\\\\";
        else if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::string Text(i32 x, i32 top, const std::string& text, const char* colour = "white") {
    // The cell's baseline lies 11 pixels below its top.
    return std::string(" -font ") + kFont + " -pointsize 13 +antialias -fill " + colour + " -annotate +" +
           std::to_string(x) + "+" + std::to_string(top + 11) + " " + AnnotateText(text);
}

// The 95 printable characters, white on black with the first cell at (3, 5),
// equal ImageMagick's rendering of misc-fixed 7x13 pixel for pixel.
TEST(DevGuiRender, FontMatchesTheFontFile) {
    if (!std::filesystem::exists(kFont)) GTEST_SKIP() << kFont << " (xfonts-base) is not installed";
    // ImageMagick drops a leading space: its text starts one blank cell on.
    std::string printable;
    for (char c = 33; c < 127; ++c) printable += c;
    ExpectSceneMatches("devgui_font", 672, 24, "-size 672x24 xc:black" + Text(3 + 7, 5, printable) + " -alpha on", 0);
}

// A window of default flags at (20, 10), 160 x 90, with the mouse on its title
// (the active pane): the background blended over the clear colour, the frame
// one pixel outside, the grip, the title highlight at half alpha, the
// minimise box and its label, the separator at y + 20 in ACTIVE, a button
// "Go" and a check box "Chk" below it.
TEST(DevGuiRender, WindowFollowsTheDrawingRules) {
    if (!std::filesystem::exists(kFont)) GTEST_SKIP() << kFont << " (xfonts-base) is not installed";
    const std::string grey = "'rgb(128,128,128)'";
    const std::string args =
        "-size 200x120 xc:'rgb(51,102,153)' +antialias"
        " -fill 'rgba(25.5,25.5,25.5,0.6)' -draw 'rectangle 20,10 179,99'"
        " -fill white -draw 'line 19,9 181,9' -draw 'line 181,9 181,101' -draw 'line 181,101 19,101'"
        " -draw 'line 19,101 19,9' -draw 'line 172,101 181,92'"
        " -fill 'rgba(63.75,63.75,255,0.5)' -draw 'rectangle 20,10 179,28'"
        " -fill " + grey + " -draw 'rectangle 20,10 32,22'"
        " -fill 'rgb(64,64,255)' -draw 'line 20,30 179,30'"
        " -fill " + grey + " -draw 'rectangle 20,31 35,43'"
        " -fill " + grey + " -draw 'rectangle 20,47 32,59'" +
        Text(34, 10, "Win") + Text(21, 31, "Go") + Text(34, 47, "Chk") + " -alpha on";
    // Blending writes alpha by the same factors as colour: only colour is compared.
    ExpectSceneMatches("devgui_window", 200, 120, args, 2, true);
}

// A window whose client is 200 high holds content 300 high: the vertical bar
// (the input background, x 147..160 from y 31 to 231) shows a thumb over its
// top two thirds (133 pixels). Its text field, 30 wide and not edited, keeps
// its width and shows three characters and a full stop of "abcdefghij". (The
// frame's top-right corner pixel is one that neither of its two lines covers
// under GL's diamond-exit rule at this size.)
TEST(DevGuiRender, ScrollBarThumbAndAShortenedTextField) {
    if (!std::filesystem::exists(kFont)) GTEST_SKIP() << kFont << " (xfonts-base) is not installed";
    const std::string grey = "'rgb(128,128,128)'", input = "'rgb(64,64,64)'";
    const std::string args =
        "-size 200x240 xc:'rgb(51,102,153)' +antialias"
        " -fill 'rgba(25.5,25.5,25.5,0.6)' -draw 'rectangle 10,10 159,230'"
        " -fill white -draw 'line 9,9 160,9' -draw 'line 161,10 161,232' -draw 'line 161,232 9,232'"
        " -draw 'line 9,232 9,9' -draw 'line 152,232 161,223'"
        " -fill 'rgba(63.75,63.75,255,0.5)' -draw 'rectangle 10,10 159,28'"
        " -fill " + grey + " -draw 'rectangle 10,10 22,22'"
        " -fill 'rgb(64,64,255)' -draw 'line 10,30 159,30'"
        " -fill " + input + " -draw 'rectangle 147,31 159,230'"
        " -fill " + grey + " -draw 'rectangle 147,31 159,163'"
        " -fill " + input + " -draw 'rectangle 10,31 39,43'" +
        Text(24, 10, "Win") + Text(11, 31, "abc.") + " -alpha on";
    ExpectSceneMatches("devgui_fields", 200, 240, args, 2, true);
}

// The console window slid all the way in, without lines: its own background
// (LAYOUT_BACKGROUND, 64/255, 42/255, 0 at 0.8) blended over the clear colour
// from (10, 10) on and its edge one pixel outside in LAYOUT_EDGE; the output
// panel draws no background of its own.
TEST(DevGuiRender, ConsolePanelShowsTheConsoleBackgroundBlend) {
    const std::string edge = "'rgb(255,168,0)'";
    const std::string args =
        "-size 300x200 xc:'rgb(51,102,153)' +antialias"
        " -fill 'rgba(64,42,0,0.8)' -draw 'rectangle 10,10 299,199'"
        " -fill " + edge + " -draw 'line 9,9 299,9' -draw 'line 9,9 9,199' -alpha on";
    ExpectSceneMatches("devgui_console", 300, 200, args, 2, true);
}

// Graphs of 80 x 40 pixels at (10, 10) in a bare layout, green values in a
// yellow frame (render_probe's devgui_graph_* scenes), against ImageMagick's
// lines and rectangles. The eight values 0.5, -0.5, 1, -1, 0.25, 0.75, -3, 2
// over min -1 and max 1 lie at the rows `ys` (values past the range at the
// edges), one every ten pixels; the zero level is row 30, the middle.
TEST(DevGuiRender, GraphsMatchImageMagicksLinesAndRectangles) {
    auto line = [](int x0, int y0, int x1, int y1) {
        return " -draw 'line " + std::to_string(x0) + "," + std::to_string(y0) + " " + std::to_string(x1) + "," +
               std::to_string(y1) + "'";
    };
    const std::string frame = " -fill yellow" + line(10, 10, 90, 10) + line(90, 10, 90, 50) + line(90, 50, 10, 50) +
                              line(10, 50, 10, 10);
    // A strip leaves its last pixel out: the frame's right edge shows there.
    const std::string zero = " -fill red" + line(10, 30, 89, 30);
    auto polyline = [&](const std::vector<int>& ys) {
        std::string out = " -fill lime";
        for (size_t i = 0; i + 1 < ys.size(); ++i) out += line(10 + 10 * int(i), ys[i], 20 + 10 * int(i), ys[i + 1]);
        return out;
    };
    // Each bar covers its ten columns from its row to the zero level.
    auto bars = [](const std::vector<int>& ys) {
        std::string out = " -fill lime";
        for (size_t i = 0; i < ys.size(); ++i) {
            const int x = 10 + 10 * int(i), top = std::min(ys[i], 30), bottom = std::max(ys[i], 30) - 1;
            out += " -draw 'rectangle " + std::to_string(x) + "," + std::to_string(top) + " " +
                   std::to_string(x + 9) + "," + std::to_string(bottom) + "'";
        }
        return out;
    };
    const std::vector<int> inOrder = {20, 40, 10, 50, 25, 15, 50, 10};
    // An offset of count - 1 starts at the last value.
    const std::vector<int> fromLast = {10, 20, 40, 10, 50, 25, 15, 50};
    struct Case {
        const char* scene;
        std::string draw;
        int edgeReach;  // the slanted lines' pixels may lie one pixel apart
    };
    const Case cases[] = {
        {"devgui_graph_line", frame + zero + polyline(inOrder), 1},
        {"devgui_graph_bars", frame + zero + bars(inOrder), 0},
        {"devgui_graph_ring", frame + zero + bars(fromLast), 0},
        // No values: the frame and the zero line, or the frame alone when
        // zero lies outside min 0.5 .. max 2.
        {"devgui_graph_empty", frame + zero, 0},
        {"devgui_graph_above", frame, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        ExpectSceneMatches(c.scene, 100, 60, "-size 100x60 xc:black +antialias" + c.draw + " -alpha on", 0, true, "",
                           c.edgeReach);
    }
}

}  // namespace
