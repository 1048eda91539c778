// Save images: the input is the save file, loaded through the save-data
// manager's worker as a plain and as a compressed save, into a new buffer and
// into a small buffer of the caller's; a payload delivered as loaded is read
// through to its end.
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/savedata/save_data_manager.h"
#include "tests/fuzz/fuzz_harness.h"

namespace {

std::vector<u8> g_file;

// A manager whose one save file is the current input.
class MemorySaves_c final : public orm::SaveDataManager_c {
public:
    MemorySaves_c() { StartWorker(); }
    ~MemorySaves_c() override { StopWorker(); }

protected:
    i32 WriteSaveImage(const orm::SaveDataRequest_s&, orm::SaveDataBuffer_c*, i32*) override {
        return orm::kSaveDataWriteFailed;
    }
    // As the disk storage reads: a new buffer of the file's size, or the
    // caller's grown to it.
    i32 ReadSaveImage(const orm::SaveDataRequest_s&, orm::AtomicRefHolder<orm::SaveDataBuffer_c>* buffer,
                      i64* imageSize) override {
        *imageSize = 0;
        if (g_file.empty()) return orm::kSaveDataBadImage;
        const i32 size = static_cast<i32>(g_file.size());
        if (!*buffer)
            *buffer = new orm::SaveDataBuffer_c(orm::SaveDataBuffer_c::FileImage_t{}, size, nullptr);
        else
            (*buffer)->GrowTo(size);
        if ((*buffer)->GetSize() < size) return orm::kSaveDataBadImage;
        std::memcpy((*buffer)->GetData(), g_file.data(), g_file.size());
        *imageSize = size;
        return orm::kSaveDataOk;
    }
    i32 DeleteSaveImage(const orm::SaveDataRequest_s&) override { return orm::kSaveDataWriteFailed; }
};

void OnLoaded(const orm::SaveDataResultInfo_s* info, void* userData, orm::AtomicRefHolder<orm::SaveDataBuffer_c>* data,
              orm::AtomicRefHolder<orm::SaveDataBuffer_c>*) {
    *static_cast<u32*>(userData) = 1;
    if (info->resultCode == orm::kSaveDataOk && *data)
        fuzz::Touch((*data)->GetData(), static_cast<u64>((*data)->GetSize()));
}

}  // namespace

FUZZ_HARNESS {
    static MemorySaves_c* manager = new MemorySaves_c();
    if (size > (1u << 20)) return 0;
    g_file.assign(data, data + size);
    for (int level : {0, 6}) {
        for (int own = 0; own < 2; ++own) {
            u32 done = 0;
            orm::SaveDataRequest_s request;
            request.SetFileName("save");
            request.SetFolderName("fuzz");
            request.compressionLevel = level;
            request.callback = &OnLoaded;
            request.userData = &done;
            orm::SaveDataBuffer_c* target = own ? new orm::SaveDataBuffer_c(nullptr, 4) : nullptr;
            if (target) target->AddRef();
            manager->RequestLoad(request, target);
            while (!done) {
                manager->Update(0.0f);
                if (!done) std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
            if (target) target->Release();
        }
    }
    return 0;
}
