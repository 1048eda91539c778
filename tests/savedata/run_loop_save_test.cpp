#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/framework/orm_app.h"
#include "engine/savedata/save_storage.h"
#include "tests/savedata/save_test_util.h"

// The run loop's start-up creates the save-data manager with its worker, as a
// per-frame engine system; the engine's shutdown stops and deletes it.
TEST(SaveDataRunLoop, StartUpCreatesTheManagerAndShutdownRemovesIt) {
    savetest::DataHome home;
    struct App final : framework::orm_App {
        using orm_App::orm_App;
        void Frame() override {}
        bool Init() override {
            manager = orm::SaveDataManager_c::Get();
            if (orm::GetEngine())
                for (orm::EngineSystem_c* s : orm::GetEngine()->GetPerFrameSystems())
                    if (s == manager) perFrame = true;
            if (manager) {
                // A save queued now is written by the worker even though the
                // application quits before any result is delivered.
                orm::SaveDataRequest_s p;
                p.SetFileName("quit");
                p.SetFolderName("Marrowbright");
                manager->RequestSave(p, new orm::SaveDataBuffer_c("bytes", 5));
            }
            RequestQuit();
            return true;
        }
        orm::SaveDataManager_c* manager = nullptr;
        bool perFrame = false;
    };
    const char* argv[] = {"game"};
    App app(1, argv);
    app.SetStartupOptions(framework::kStartupHeadless);
    app.Run();
    EXPECT_NE(app.manager, nullptr);
    EXPECT_TRUE(app.perFrame);
    EXPECT_EQ(orm::SaveDataManager_c::Get(), nullptr);
    EXPECT_EQ(savetest::ReadFile(home.folder() + "/quit").size(), 37u);
}
