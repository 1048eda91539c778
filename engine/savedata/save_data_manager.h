// The save-data manager: an engine system that takes load, save and delete
// requests from the game thread, carries them out on a worker thread of its own
// and hands each result back on the game thread during its per-frame update,
// through the callback named in the request.
//
// Saves travel as images: a 32-byte header (version, CRC-32 of the stored bytes,
// payload size, stored size, scrambled flag, header check, packed local time)
// followed by the payload, scrambled and, when a compression level is asked
// for, zlib-compressed (a payload that compression would not shrink is stored
// as it is). The header check is the CRC-32 of the header's other 28 bytes, so
// the words that say how to read the stored bytes (sizes, scrambled flag) are
// covered as the stored bytes are by the checksum. Images written before the
// check existed have 0 there; they were always scrambled, and load when they
// say so. Loading checks all of that and undoes it. Where the images are kept is the
// platform part's business (save_storage.h).
#pragma once
#include <atomic>

#include "engine/core/array.h"
#include "engine/core/clock.h"
#include "engine/core/engine_system.h"
#include "engine/core/signalled_queue.h"
#include "engine/core/string.h"
#include "engine/core/thread.h"
#include "engine/core/types.h"
#include "engine/savedata/save_data_buffer.h"

namespace orm {

constexpr u32 kSaveImageVersion = 1;
// The largest payload a save may have. Larger saves are refused, and loading a
// file that claims more is refused before anything is allocated for it.
constexpr i32 kMaxSavePayloadSize = 128 * 1024 * 1024;
// The longest save or folder name (one file-name component), in bytes.
constexpr i32 kMaxSaveNameLength = 255;
constexpr i32 kSaveNameFieldSize = 512;
// The program's save title (the default save file name of the save library).
constexpr const char* kSaveGameTitle = "MARROWBRIGHTSAVEGAME";

enum SaveDataRequestKind_e : i32 {
    kSaveDataRequestStop = 1,
    kSaveDataRequestLoad = 2,
    kSaveDataRequestSave = 3,
    kSaveDataRequestDelete = 4,
};

// Result codes delivered to the callbacks.
enum SaveDataResultCode_e : i32 {
    kSaveDataOk = 0,
    kSaveDataOpenFailed = 1,         // the save file could not be opened (also: it does not exist)
    kSaveDataBadImage = 2,           // empty file, wrong header, sizes or checksum
    kSaveDataCompressionFailed = 4,  // zlib failed to compress or decompress
    kSaveDataWriteFailed = 5,        // folder not made, file not written or not moved into place,
                                     // no payload to save, or an unknown request
    kSaveDataBadName = 6,            // the file or folder name is not one plain file name:
                                     // empty, longer than 255 bytes, not terminated in its field,
                                     // "." or "..", starting with the worker's temporary prefix
                                     // (kSaveTemporaryPrefix), or holding '/', '\' or a control byte.
                                     // Nothing is touched.
};

struct SaveDataResultInfo_s {
    i32 kind;
    i32 resultCode;
    i32 platformValue;  // filled by the platform's write; 0 here
};

// Called on the game thread with the result, the request's user data and the
// request's two buffers (the data buffer, and the second buffer the worker used
// for a compressed image). The callee may keep references by copying the holders.
using SaveDataCallback_t = void (*)(const SaveDataResultInfo_s* info, void* userData,
                                    AtomicRefHolder<SaveDataBuffer_c>* data,
                                    AtomicRefHolder<SaveDataBuffer_c>* second);

// What a request carries; copied into the request when it is queued.
struct SaveDataRequest_s {
    char fileName[kSaveNameFieldSize];  // NUL-terminated UTF-8: one file-name component
    // Below 1 stores the payload as it is; otherwise the zlib level.
    i32 compressionLevel;
    SaveDataCallback_t callback;  // may be null
    void* userData;
    char folderName[kSaveNameFieldSize];  // NUL-terminated UTF-8: the folder in the application's data folder

    SaveDataRequest_s();
    // False (the field unchanged) when the text does not fit its field.
    bool SetFileName(const char* name);
    bool SetFolderName(const char* name);
};

// True when the field holds one plain file-name component (see kSaveDataBadName).
bool IsPlainSaveName(const char* field, i32 fieldSize);

// The header of a save image, as stored (little-endian) in its first 32 bytes.
struct SaveImageHeader_s {
    u32 version = kSaveImageVersion;
    u32 checksum = 0;     // CRC-32 of the stored bytes
    u32 payloadSize = 0;  // bytes of the payload when decompressed
    u32 storedSize = 0;   // bytes that follow the header
    u32 scrambled = 0;
    u32 headerCheck = 0;  // CRC-32 of the other header bytes; 0 in older images
    u32 timeLow = 0;   // day << 27 | hour << 22 | minute << 16 | second << 10 | milliseconds
    u32 timeHigh = 0;  // year << 4 | month
};

// Writes the header with its check (header.headerCheck is not used).
void WriteSaveImageHeader(const SaveImageHeader_s& header, u8* out);
// The check of a 32-byte header: the CRC-32 of bytes 0-19 and 24-31.
u32 SaveImageHeaderCheck(const u8* header);
void ReadSaveImageHeader(const u8* in, SaveImageHeader_s* header);
void PackSaveTime(const DateTime_c& time, u32* low, u32* high);
// Checks an image of imageSize bytes: version 1, its header check (or, in an
// image older than the check, the scrambled flag set), a scrambled flag of 0 or
// 1, a payload of 1 to kMaxSavePayloadSize bytes, stored bytes that exactly
// fill the rest of the image and are no more than the payload (compressed: at
// least a 1032th of it, deflate's most), and their checksum.
bool CheckSaveImage(const u8* image, i64 imageSize, SaveImageHeader_s* header);

class SaveDataManager_c : public EngineSystem_c {
public:
    static SaveDataManager_c* Get();

    // Stops the worker; results not yet delivered are dropped without callbacks.
    ~SaveDataManager_c() override;

    // Delivers finished results, oldest first, calling their callbacks.
    void Update(f32 frameTime) override;
    void Shutdown() override { StopWorker(); }

    // Starts the worker thread (normal priority); false when it runs already or
    // cannot be made.
    bool StartWorker();
    // Lets the worker finish what is queued, then ends it. Idempotent.
    virtual void StopWorker();

    // Names of the files (not directories) in the save folder; false when the
    // folder does not exist.
    virtual bool ListSaveFiles(const char* folderName, Array<String_c>* out);

    // Queue a request; false (nothing queued) only when the queue is full.
    // A load with a null target gets a new buffer. A save scrambles its buffer in
    // place: the caller must not use its contents afterwards.
    bool RequestLoad(const SaveDataRequest_s& params, SaveDataBuffer_c* target);
    bool RequestSave(const SaveDataRequest_s& params, SaveDataBuffer_c* buffer);
    bool RequestDelete(const SaveDataRequest_s& params);
    // Drops every request the worker has not taken yet (no callbacks for them).
    // A request already being worked on finishes and is delivered.
    void CancelPendingRequests();

    bool IsBusy() const { return m_busy.load(std::memory_order_acquire); }
    bool IsCancelling() const { return m_cancelling.load(std::memory_order_acquire); }
    i32 GetPendingRequestCount() { return m_requests.Size(); }
    i32 GetPendingResultCount() { return m_results.Size(); }
    // True from the moment a request is queued until its result has been
    // delivered or the request was cancelled.
    bool IsInProgress() const { return m_outstanding.load(std::memory_order_acquire) > 0; }

protected:
    // Publishes the manager. The platform part's constructor finishes the set-up;
    // its destructor must call StopWorker, since the worker calls into it.
    SaveDataManager_c();

    // The platform part. Names have been checked before these are called.
    // Writes the whole image (header and stored bytes) as the save, replacing any
    // old one only once the new one is complete.
    virtual i32 WriteSaveImage(const SaveDataRequest_s& params, SaveDataBuffer_c* image, i32* platformValue) = 0;
    // Reads the save file into *buffer (a new buffer of the file's size when it
    // holds none; grown when it is smaller); *imageSize gets the file's size.
    virtual i32 ReadSaveImage(const SaveDataRequest_s& params, AtomicRefHolder<SaveDataBuffer_c>* buffer,
                              i64* imageSize) = 0;
    virtual i32 DeleteSaveImage(const SaveDataRequest_s& params) = 0;

private:
    struct Request_s;
    struct Result_s;

    bool Enqueue(i32 kind, const SaveDataRequest_s* params, SaveDataBuffer_c* buffer);
    static u32 WorkerEntry(void* self);
    void WorkerLoop();
    i32 Load(Request_s* request);
    i32 Save(Request_s* request, i32* platformValue);

    SignalledQueue m_requests;
    SignalledQueue m_results;
    ThreadHandle_t m_thread = nullptr;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_cancelling{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<i32> m_outstanding{0};
};

}  // namespace orm
