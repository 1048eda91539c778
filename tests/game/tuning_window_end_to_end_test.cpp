// The sample tuning window as a new user meets it: the shipped game started
// under a real X server as ./build.sh run starts it, F12 pressed, the window's
// slider dragged with xdotool; screenshots must show the value before and
// after the drag.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/game_folder.h"

namespace {

TEST(TuningWindowEndToEnd, F12OpensTheWindowAndADragShowsTheNewValue) {
    using gamefolder::ShowsTexts;
    REQUIRE_GAME_UNDER_X(testtools::Convert(), testtools::Import(), testtools::XFonts());
    const std::string dir = gamefolder::MakeGameFolder("");
    // A 1280x720 window at the screen's top left: the GUI's pixels are the screen's.
    gfxtest::WriteWindowSettings(dir, 1280, 720);
    // The window lies at (40, 120); its client starts below the 21-pixel
    // title bar, and the speed slider (0..400 over 400 pixels, one per unit)
    // is its first item: x 40..440, y 141..154.
    const std::string toSlider = "mousemove --window WINDOW 90 147", drag = "mousemove --window WINDOW 340 147";
    // Screenshots are cut to the window's corner of the screen before the
    // texts are looked for; a screenshot step that found them leaves FILE.ok.
    auto shows = [](const std::string& shot, std::initializer_list<const char*> texts) {
        return "convert " + shot + " -crop 640x240+0+0 +repage window_" + shot + " && " +
               ShowsTexts("window_" + shot, texts);
    };
    auto found = [&](const std::string& shot) { return std::filesystem::exists(dir + "/" + shot + ".ok"); };
    // Each step waits for the game to report what it did; keys and buttons
    // are held until then, so that a slow frame cannot take both edges at
    // once. Return first waits for the boot script's end (its input report,
    // started last, names MENU_SELECT), after which F12 is bound.
    const std::vector<std::string> steps = {
        "keydown Return", "until 120 MENU_SELECT", "keyup Return",
        "keydown F12", "until 120 tuning: window open", "keyup F12",
        "shot 120 before.png " + shows("before.png", {"hexagon speed (%)", "100"}) + " && touch before.png.ok",
        toSlider, "press 120 tuning: speed 50",
        drag, "until 120 tuning: speed 300", "mouseup 1",
        "shot 120 after.png " + shows("after.png", {"hexagon speed (%)", "300"}) + " && touch after.png.ok",
    };
    ASSERT_EQ(std::system(gamefolder::GameUnderXCommand(dir, steps, 280).c_str()), 0) << "see " << dir << "/out.txt";
    EXPECT_TRUE(found("before.png")) << "see " << dir << "/before.png";
    EXPECT_TRUE(found("after.png")) << "see " << dir << "/after.png";
    // The value's place changed: the new value was not on the first screenshot.
    const std::string before300 = "cd " + gamefolder::Quote(dir) + " && " + shows("before.png", {"300"});
    EXPECT_NE(std::system((before300 + " 2>/dev/null").c_str()), 0) << "see " << dir << "/before.png";
}

}  // namespace
