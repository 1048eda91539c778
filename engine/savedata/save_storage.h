// Save storage on disk: each save is one file in a folder under the user's
// application-data folder ($XDG_DATA_HOME, by default ~/.local/share):
//
//     <application-data folder>/<folder name>/<file name>
//
// A save is written to a new temporary file in that same folder, flushed to disk
// and renamed over the old save, so that at every moment either the old save or
// the complete new one is there. Temporary files start with ".SAVEGAME-" and
// carry a random token; the writer holds a lock on its own while it writes.
// Ones left behind by a process that died while writing are removed by the
// next save into the folder, and only those (replace_file.h).
#pragma once
#include <string>

#include "engine/savedata/save_data_manager.h"

namespace orm {

// The user's application-data folder: $XDG_DATA_HOME when it is an absolute
// path, else $HOME/.local/share; empty when neither can be found.
std::string GetApplicationDataFolder();
// The save folder for a folder name; empty when the name is not one plain file
// name or there is no application-data folder.
std::string GetSaveFolderPath(const char* folderName);

class Win7SaveDataManager_c : public SaveDataManager_c {
public:
    // Creates the manager, publishes it, registers it for per-frame updates and
    // starts its worker.
    static Win7SaveDataManager_c* Create();

    Win7SaveDataManager_c() = default;
    ~Win7SaveDataManager_c() override;

    bool ListSaveFiles(const char* folderName, Array<String_c>* out) override;

protected:
    i32 WriteSaveImage(const SaveDataRequest_s& params, SaveDataBuffer_c* image, i32* platformValue) override;
    i32 ReadSaveImage(const SaveDataRequest_s& params, AtomicRefHolder<SaveDataBuffer_c>* buffer,
                      i64* imageSize) override;
    i32 DeleteSaveImage(const SaveDataRequest_s& params) override;
};

}  // namespace orm
