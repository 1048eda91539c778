// The game window on a real X server (Xvfb with a 1280x720 screen).
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "engine/config/config_system.h"
#include "engine/framework/app_services.h"
#include "engine/window/gfx_window.h"
#include "engine/window/sdl/sdl_window.h"
#include "test_support.h"

namespace {

// Returns the whole output of xwininfo's root tree listing, with its errors discarded, or an empty
// string if the command could not be started.
std::string XWindowTree() {
    std::string out;
    FILE* p = popen("xwininfo -root -tree 2>/dev/null", "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Pumps the new window's events five times, so checks start after the events of its creation. A
// null result fails the calling test but is still returned.
orm::SdlWindow_c* MakeWindow() {
    auto* w = static_cast<orm::SdlWindow_c*>(orm::CreatePlatformWindow(true));
    EXPECT_NE(w, nullptr);
    if (w) {
        for (int i = 0; i < 5; ++i) w->PumpMessages();
    }
    return w;
}

// UnderXvfb is true only in the child started under Xvfb; the parent returns here after checking
// the child's exit status. The engine's name becomes both the window title and a folder in the
// placement path.
TEST(WindowOnX, TitlePlacementFileAndScreenFallback) {
    if (!wtest::UnderXvfb()) return;
    const std::string home = wtest::MakeConfigHome();
    orm::Engine_c* engine = wtest::EnsureEngine();
    engine->SetName("Window Test Title");
    // A 2x2 icon: the window manager sees it as _NET_WM_ICON.
    const std::string icon = home + "/icon.ico";
    int code = -1;
    // ImageMagick's convert writes a 2x2 single-colour image; its exit code must be 0 for the icon
    // file to exist.
    ASSERT_TRUE(framework::RunProcess({"convert", "-size", "2x2", "xc:#123456", icon}, true, &code));
    ASSERT_EQ(code, 0);
    engine->SetIconPath(icon.c_str());

    // A default size larger than the 1280x720 screen falls back to 640x480.
    orm::SetDefaultWindowSize(1920, 1080);
    orm::SdlWindow_c* w = MakeWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetClientWidth(), 640);
    EXPECT_EQ(w->GetClientHeight(), 480);
    EXPECT_EQ(w->GetTitle(), "Window Test Title");
    // The engine reports this window as its main window.
    EXPECT_EQ(engine->GetMainWindow(), w->GetHandle());
    const u32 flags = SDL_GetWindowFlags(w->GetSdlWindow());
    EXPECT_TRUE(flags & SDL_WINDOW_OPENGL) << "the graphics device draws into this window";
    // The X server knows the window by its title.
    std::string tree;
    // The title may reach the X server only after more event pumping, so this polls up to 150
    // times, 100 ms apart (about fifteen seconds), and pumps before each listing.
    for (int i = 0; i < 150 && tree.find("\"Window Test Title\"") == std::string::npos; ++i) {
        w->PumpMessages();
        tree = XWindowTree();
        if (tree.find("\"Window Test Title\"") == std::string::npos) usleep(100000);
    }
    EXPECT_NE(tree.find("\"Window Test Title\""), std::string::npos) << tree;
    std::string iconProp;
    // xprop prints the icon's size read from _NET_WM_ICON. Its stderr is merged so that a failure
    // shows up in the message.
    if (FILE* p = popen("xprop -name 'Window Test Title' _NET_WM_ICON 2>&1", "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), p)) > 0) iconProp.append(buf, n);
        pclose(p);
    }
    EXPECT_NE(iconProp.find("Icon (2 x 2)"), std::string::npos) << iconProp;

    // A cursor file becomes the window's cursor; a missing one leaves it.
    w->SetCursorFile((home + "/missing.cur").c_str());
    // A missing cursor file leaves the cursor null, while the .ico made above is accepted as a
    // cursor file.
    EXPECT_EQ(w->GetCursor(), nullptr);
    w->SetCursorFile(icon.c_str());
    EXPECT_NE(w->GetCursor(), nullptr);

    // Move and size it, then close it: the placement is written as 44 bytes.
    w->SetClientRect(100, 120, 640, 360);
    for (int i = 0; i < 5; ++i) w->PumpMessages();
    // Closing through the window sets the engine's quit request and writes the placement file
    // checked below.
    w->RequestClose();
    w->PumpMessages();
    EXPECT_TRUE(engine->IsQuitRequested());
    const std::string path = orm::GetWindowDataPath();
    EXPECT_EQ(path, home + "/Tamberly/Window Test Title/WindowData");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 44);
    orm::WindowPlacement_s stored;
    bool exists = false;
    ASSERT_TRUE(orm::ReadWindowPlacementFile(&stored, &exists));
    EXPECT_EQ(stored.showCommand, orm::kShowNormal);
    // SetClientRect takes a position and a size, while the stored rectangle holds edges: 100 + 640
    // = 740 and 120 + 360 = 480.
    EXPECT_EQ(stored.normal, (orm::WindowRect_s{100, 120, 740, 480}));
    delete w;
    // Cleared so that the windows created below do not start with a quit pending.
    engine->SetQuitRequested(false);

    // The next start restores it.
    orm::SetDefaultWindowSize(400, 300);
    // The default of 400x300 differs from the stored 640x360, so matching sizes show that the
    // placement was restored.
    w = MakeWindow();
    ASSERT_NE(w, nullptr);
    int x = 0, y = 0, cw = 0, ch = 0;
    SDL_GetWindowPosition(w->GetSdlWindow(), &x, &y);
    SDL_GetWindowSize(w->GetSdlWindow(), &cw, &ch);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 120);
    EXPECT_EQ(cw, 640);
    EXPECT_EQ(ch, 360);
    delete w;

    // A 10-byte file is ignored: the window opens centred at the default size.
    {
        // A 10-byte file is not a valid record, so the window opens centred at the default size:
        // (1280 - 400) / 2 = 440 and (720 - 300) / 2 = 210.
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write("0123456789", 10);
    }
    w = MakeWindow();
    ASSERT_NE(w, nullptr);
    SDL_GetWindowPosition(w->GetSdlWindow(), &x, &y);
    SDL_GetWindowSize(w->GetSdlWindow(), &cw, &ch);
    EXPECT_EQ(cw, 400);
    EXPECT_EQ(ch, 300);
    EXPECT_EQ(x, (1280 - 400) / 2);
    EXPECT_EQ(y, (720 - 300) / 2);
    delete w;
}

// Without a stored placement the window opens centred at its configured size,
// which differs from the default size it is made at; a configured position
// still wins.
TEST(WindowOnX, AConfiguredSizeOpensCentred) {
    if (!wtest::UnderXvfb()) return;
    wtest::MakeConfigHome();
    wtest::EnsureEngine();
    // Removes any placement left by another test, so the configured size and not a stored one
    // decides the window.
    orm::DeleteWindowPlacementFile();
    orm::ConfigSystem_c* config = orm::GetConfigSystem();
    ASSERT_NE(config, nullptr);
    orm::ConfigVar_c* width = config->CreateVar("WindowWidth", "Graphics");
    orm::ConfigVar_c* height = config->CreateVar("WindowHeight", "Graphics");
    width->SetInt(800);
    height->SetInt(450);
    orm::SetDefaultWindowSize(400, 300);
    struct Case {
        int xPos, yPos;  // configured position, -1 for none
        int x, y;        // where the window opens
    };
    // With no configured position the 800x450 window is centred at 240, 135; with a position of
    // 30, 40 it opens there.
    for (const Case c : {Case{-1, -1, (1280 - 800) / 2, (720 - 450) / 2}, Case{30, 40, 30, 40}}) {
        orm::ConfigVar_c* xPos = c.xPos >= 0 ? config->CreateVar("WindowXPos", "Graphics") : nullptr;
        orm::ConfigVar_c* yPos = c.yPos >= 0 ? config->CreateVar("WindowYPos", "Graphics") : nullptr;
        if (xPos) xPos->SetInt(c.xPos);
        if (yPos) yPos->SetInt(c.yPos);
        orm::SdlWindow_c* w = MakeWindow();
        ASSERT_NE(w, nullptr);
        int x = -1, y = -1, cw = 0, ch = 0;
        // The position can change after creation as the window gets placed, so this polls up to
        // 300 times, 50 ms apart, and pumps before each read.
        for (int i = 0; i < 300 && (x != c.x || y != c.y); ++i) {
            w->PumpMessages();
            SDL_GetWindowPosition(w->GetSdlWindow(), &x, &y);
            if (x != c.x || y != c.y) usleep(50000);
        }
        SDL_GetWindowSize(w->GetSdlWindow(), &cw, &ch);
        EXPECT_EQ(cw, 800);
        EXPECT_EQ(ch, 450);
        EXPECT_EQ(x, c.x) << "configured position " << c.xPos;
        EXPECT_EQ(y, c.y) << "configured position " << c.yPos;
        delete w;
        // Removed each round, together with the position variables, so the second case again
        // starts with no stored placement and no leftover position.
        orm::DeleteWindowPlacementFile();
        if (xPos) config->DeleteVar(xPos);
        if (yPos) config->DeleteVar(yPos);
    }
    config->DeleteVar(width);
    config->DeleteVar(height);
}

// Pumps until the window's SDL size is (w, h), for at most about fifteen seconds.
bool PumpUntilSize(orm::SdlWindow_c* w, int width, int height) {
    // 300 rounds of 50 ms give the fifteen seconds. Each round pumps first, so size changes
    // reported by the X server are applied before the size is read.
    for (int i = 0; i < 300; ++i) {
        w->PumpMessages();
        int cw = 0, ch = 0;
        SDL_GetWindowSize(w->GetSdlWindow(), &cw, &ch);
        if (cw == width && ch == height) return true;
        usleep(50000);
    }
    return false;
}

// The first flag of RequestChangeWindowMode turns on fullscreen and the second borderless, as
// IsFullscreen and IsBorderlessWindow show. Both modes fill the 1280x720 screen, and false, false
// goes back to the 640x360 client size set first. A close while fullscreen must still store the
// windowed rectangle 100, 120, 740, 480.
TEST(WindowOnX, FullscreenAndBorderlessRequestsComeBackToThePlacement) {
    if (!wtest::UnderXvfb()) return;
    wtest::MakeConfigHome();
    orm::Engine_c* engine = wtest::EnsureEngine();
    engine->SetName("Mode Test");
    orm::SetDefaultWindowSize(400, 300);
    orm::SdlWindow_c* w = MakeWindow();
    ASSERT_NE(w, nullptr);
    w->SetClientRect(100, 120, 640, 360);
    ASSERT_TRUE(PumpUntilSize(w, 640, 360));

    framework::RequestChangeWindowMode(true, false);
    EXPECT_TRUE(framework::IsFullscreen());
    EXPECT_TRUE(PumpUntilSize(w, 1280, 720));
    framework::RequestChangeWindowMode(false, false);
    EXPECT_FALSE(framework::IsFullscreen());
    EXPECT_TRUE(PumpUntilSize(w, 640, 360));

    framework::RequestChangeWindowMode(false, true);
    EXPECT_TRUE(framework::IsBorderlessWindow());
    EXPECT_TRUE(PumpUntilSize(w, 1280, 720));
    framework::RequestChangeWindowMode(false, false);
    EXPECT_FALSE(framework::IsBorderlessWindow());
    EXPECT_TRUE(PumpUntilSize(w, 640, 360));

    // A quit while fullscreen stores the windowed placement.
    framework::RequestChangeWindowMode(true, false);
    EXPECT_TRUE(PumpUntilSize(w, 1280, 720));
    w->RequestClose();
    w->PumpMessages();
    orm::WindowPlacement_s stored;
    ASSERT_TRUE(orm::ReadWindowPlacementFile(&stored, nullptr));
    EXPECT_EQ(stored.normal, (orm::WindowRect_s{100, 120, 740, 480}));
    delete w;
}

}  // namespace
