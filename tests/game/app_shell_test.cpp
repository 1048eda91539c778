// The application shell in process: the option table and argument helpers,
// the script pass's fixed step and the game frame's drawing spaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main/command_line.h"
#include "app/main/game_frame.h"
#include "app/main/screenshot.h"
#include "app/main/script_setup.h"
#include "engine/framework/app_services.h"
#include "lib/tyx/glwrap.h"
#include "script/gmMachine.h"

namespace {

TEST(CommandLine, SplitByAnyOfKeepsEmptyTokensAndCutsLongOnes) {
    struct Case {
        std::string text, separators;
        std::vector<std::string> tokens;
    } cases[] = {
        {"-a;--all", ";", {"-a", "--all"}},
        {"a;;b", ";", {"a", "", "b"}},
        {"a,b;c", ",;", {"a", "b", "c"}},
        {";a", ";", {"", "a"}},
        {"a;", ";", {"a"}},
        {"", ";", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitByAnyOf(c.text, c.separators), c.tokens) << c.text;
    const std::vector<std::string> cut = SplitByAnyOf(std::string(2000, 'x') + ";y", ";");
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0], std::string(1023, 'x'));
    EXPECT_EQ(cut[1], "y");
}

TEST(CommandLine, FindArgumentMatchesWholeArgumentsAfterTheProgramName) {
    const char* argv[] = {"-scale", "model.dae", "-scale", "2", "-SCALE"};
    EXPECT_EQ(FindArgument("-scale", 5, argv), 2);
    EXPECT_EQ(FindArgument("-SCALE", 5, argv), 4);
    EXPECT_EQ(FindArgument("-sca", 5, argv), -1);
    EXPECT_EQ(FindArgument("-scale", 2, argv), -1);
}

TEST(CommandLine, OptionsTakeTheValueAfterTheFirstMatchingAlias) {
    const char* argv[] = {"game", "-x", "5", "--long", "7", "-w", "640", "-w", "800", "+connect_lobby",
                          "18446744073709551615", "-h"};
    CommandLineOptions options(12, argv);
    int x = 1, w = 1920, h = 1080, missing = 3;
    u64 lobby = 0;
    // The first alias that occurs wins, even when the other comes first.
    EXPECT_TRUE(options.AddIntOption("--long;-x", true, "either", 0, &x));
    EXPECT_EQ(x, 7);
    EXPECT_TRUE(options.AddIntOption("-w", true, "initial window width", 0, &w));
    EXPECT_EQ(w, 640);
    // The last argument has no value: the default stays.
    EXPECT_FALSE(options.AddIntOption("-h", true, "height", 0, &h));
    EXPECT_EQ(h, 1080);
    EXPECT_FALSE(options.AddIntOption("-m", false, "missing", 0, &missing));
    EXPECT_EQ(missing, 3);
    EXPECT_TRUE(options.AddUInt64Option("+connect_lobby", true, "steam invited lobby id", 0, &lobby));
    EXPECT_EQ(lobby, 18446744073709551615ull);
    // Options are looked up, not consumed; one record per alias.
    EXPECT_EQ(options.Arguments().size(), 11u);
    ASSERT_EQ(options.Options().size(), 6u);
    EXPECT_EQ(options.Options()[0].name, "--long");
    EXPECT_EQ(options.Options()[1].name, "-x");
    EXPECT_EQ(options.Options()[2].help, "initial window width [1920]");
    EXPECT_EQ(options.Options()[4].help, "missing [false]");
    EXPECT_EQ(options.Options()[5].help, "steam invited lobby id [0]");
}

TEST(CommandLine, ContentRatingAgeOfEachRegion) {
    const int ages[] = {6, 7, 0, 0, 0};
    for (int region = 0; region < 5; ++region) EXPECT_EQ(ContentRatingAge(region), ages[region]);
    EXPECT_EQ(ContentRatingAge(5), 0);
    EXPECT_EQ(ContentRatingAge(-1), 0);
    EXPECT_EQ(ContentRatingAge(kBuildRegion), 7);
}

// The script clock advances by the fixed step of the frame rate, not by the
// time a frame took.
TEST(GameFrame, ScriptClockAdvancesByTheFixedStep) {
    for (const auto& [fps, step] : {std::pair{30, 34}, std::pair{60, 17}, std::pair{120, 8}}) {
        framework::SetMaxFPS(fps);
        gmMachine machine;
        SetUpGameScripting(&machine);
        const i32 before = machine.m_groups[0].m_clock;
        RunScriptPass(&machine);
        RunScriptPass(&machine);
        EXPECT_EQ(machine.m_groups[0].m_clock - before, 2 * step) << fps << " frames a second";
        ShutdownGameScripting(&machine);
    }
    framework::SetMaxFPS(60);
}

// Where a point of the virtual space lands, in pixels from the top left.
void ToPixels(const tyx::GlWrap& wrap, f32 x, f32 y, i32 w, i32 h, f32* px, f32* py) {
    const math::matrix m = wrap.ModelviewProjection();
    const f32 cx = m(0, 0) * x + m(0, 1) * y + m(0, 3);
    const f32 cy = m(1, 0) * x + m(1, 1) * y + m(1, 3);
    const f32 cw = m(3, 0) * x + m(3, 1) * y + m(3, 3);
    *px = (cx / cw + 1.0f) * 0.5f * f32(w);
    *py = (1.0f - cy / cw) * 0.5f * f32(h);
}

TEST(GameFrame, VirtualSpaceFillsTheImageWhateverItsSize) {
    tyx::GlWrap* wrap = tyx::CreateThreadGlWrap();
    for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}, std::pair{2560, 1080}}) {
        SetVirtualDrawingSpace(*wrap, w, h);
        f32 x, y;
        ToPixels(*wrap, 1920, 1080, w, h, &x, &y);
        EXPECT_NEAR(x, f32(w), 1e-3f) << w << "x" << h;
        EXPECT_NEAR(y, f32(h), 1e-3f) << w << "x" << h;
        ToPixels(*wrap, 0, 0, w, h, &x, &y);
        EXPECT_NEAR(x, 0.0f, 1e-3f);
        EXPECT_NEAR(y, 0.0f, 1e-3f);
        ToPixels(*wrap, 960, 270, w, h, &x, &y);
        EXPECT_NEAR(x, f32(w) / 2, 1e-3f);
        EXPECT_NEAR(y, f32(h) / 4, 1e-3f);
        EXPECT_EQ(wrap->GetViewport().width, w);
        EXPECT_EQ(wrap->GetScissor().height, h);
        // After the frame: pixels with the origin at the bottom left.
        SetPixelSpace(*wrap, w, h);
        ToPixels(*wrap, 10, 20, w, h, &x, &y);
        EXPECT_NEAR(x, 10.0f, 1e-3f);
        EXPECT_NEAR(y, f32(h - 20), 1e-3f);
    }
    tyx::ReleaseThreadGlWrap();
}

// The time stamp: numbers without leading zeros (8 and 9 are no octal digits);
// a clock that gives no time stands at 2003-04-07 00:00:00.
TEST(Screenshot, TimestampOfTheLocalTime) {
    SetScreenshotClock([](std::tm* out) {
        *out = {};
        out->tm_year = 2009 - 1900;
        out->tm_mon = 7;
        out->tm_mday = 9;
        out->tm_hour = 8;
        out->tm_min = 0;
        out->tm_sec = 59;
        return true;
    });
    EXPECT_EQ(ScreenshotTimestamp(), "2009_8_9_8_0_59");
    SetScreenshotClock([](std::tm*) { return false; });
    EXPECT_EQ(ScreenshotTimestamp(), "2003_4_7_0_0_0");
    SetScreenshotClock(nullptr);
    // Without a render wrapper there is nothing to read back.
    EXPECT_FALSE(TakeTgaScreenshot("none", false, false, false));
}

}  // namespace

namespace {

// The script types by id from the first one a library defines (15): ids
// follow the registration order of the whole set-up (engine libraries, the
// system library's support libraries, then the master registration), so a
// library registered out of its place changes this list.
TEST(ScriptSetup, TypeIdsFollowTheRegistrationOrder) {
    gmMachine machine;
    SetUpGameScripting(&machine);
    std::vector<std::string> names;
    for (i32 id = GM_USER; id < machine.TypeCount(); ++id) names.emplace_back(machine.TypeNameOf(id));
    ShutdownGameScripting(&machine);
    const std::vector<std::string> expected = {
        // The core types.
        "gmState", "file", "fileFind", "fileInfo",
        // The engine libraries: the console's command context; the real-time
        // clock; the spline types follow the Catmull-Rom functions; the display
        // library; the store's game client, LAN server list, game server,
        // networking and leaderboard types; then the net services, the local
        // player, the peer-to-peer connection and the multiplayer state machine.
        "ConsoleCommandContext", "RtcDateTime", "LinearSplineV3", "CatmullSplineV3", "BezierSplineV3", "VertexProgram",
        "FragmentProgram", "ShaderProgram", "PerspectiveView", "SpriteInfo", "Sprite2D", "SpriteMng", "SpriteHierarchy",
        "SpriteGroup", "FontInfo", "VaFont", "NBufferedVertexArray", "BufferedVertexInfo", "BufferedVertex",
        "BufferedVertexArrayBank", "PrimitiveSprite", "Offscreen", "GameClient", "MatchmakingServers", "GameServer",
        "Networking", "DoubleBufferedLeaderboardView", "LeaderboardEntryUploader", "NetServices", "LocalPlayer",
        "P2PConnection", "MPGameSM",
        // The system library's support libraries (the debug GUI's after the
        // virtual mouse reader).
        "VramManager", "Shader", "Texture", "SoundData", "SoundInstance", "BinaryStreamer", "Controller", "ControllerUnion", "VirtualMouseReader", "Layout", "LayoutColorSet", "WString", "LocDB", "Polygon2d",
        "PolygonTriangulator", "Polygon2dWalker", "RawBuffer", "ScriptValueSerializer", "Fake3DScene", "Fake3DObject", "OrthoView",
        // The master registration.
        "Command", "TileWorldPhysical", "TileWorldPhysicalGeneratorTexture", "TileDrawerPhysical", "TileIndices",
        "TileObjectIds", "TileInsideDecoration", "TileSerializer", "PhysicsEnvironment", "PhysicsTileInteractor", "PhysicsBody", "PhysicsBodyMinimal",
        "PhysicsBodyFixed", "SteeringModel", "CollisionObject", "CollisionTable", "CollisionOrganizerTiled",
        "GameObject", "GameObjectManager", "GameBackground", "GameObjectUpdaterBasic", "GameObjectUpdaterFloater",
        "GameObjectUpdaterManager", "PowerCableDrawer", "ItemUpdaterBasic", "ItemUpdaterFloater", "EcologyFloraUpdater",
        "PostEffectPaperOverlay", "PostEffectVignette", "PostEffectScreenCurve", "PostEffectWater",
        "ParticleEmitterBasic", "LaserDrawer", "EffectsBackgroundDust", "FrameAnimationDataBank",
        "FrameAnimationInstanceManager", "FrameAnimationInstance", "SoupGraphSource", "SoupGraphObject",
        "ClickableManager", "NetworkMessageClientInitiateConnection",
        "NetworkMessageClientBeginAuthentication", "NetworkMessageServerConnectionResponse",
        "NetworkMessageServerAuthenticationResult", "NetworkMessageReciever", "ScreenShot", "LeaderboardCreater"};
    EXPECT_EQ(names, expected);
}

}  // namespace
