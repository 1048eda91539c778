/*
 * Moves save-data work off the game thread: the Request functions queue a request and return, one
 * worker thread takes requests in order, checks the file and folder names, then loads, saves or
 * deletes, and queues a result that Update hands to the request's callback on the thread calling
 * Update. m_outstanding counts each request from enqueue until its result is delivered or dropped.
 * A save image is a 32-byte little-endian header followed by the payload, stored deflated only
 * when that makes it smaller. StartWorker must run before requests are served, and the destructor
 * stops the worker before freeing what is still queued.
 */
#include "engine/savedata/save_data_manager.h"

#include <zlib.h>

#include <cstring>

#include "engine/core/scrambler.h"
#include "engine/file/replace_file.h"
#include "engine/file/zlib_stream.h"

namespace orm {

namespace {

SaveDataManager_c* g_saveDataManager = nullptr;

// Little-endian on any host: 0x12345678 is written as 78 56 34 12, and GetU32 reads it back the
// same way.
void PutU32(u8* out, u32 v) {
    out[0] = static_cast<u8>(v);
    out[1] = static_cast<u8>(v >> 8);
    out[2] = static_cast<u8>(v >> 16);
    out[3] = static_cast<u8>(v >> 24);
}

u32 GetU32(const u8* in) {
    return static_cast<u32>(in[0]) | static_cast<u32>(in[1]) << 8 | static_cast<u32>(in[2]) << 16 |
           static_cast<u32>(in[3]) << 24;
}

u32 Crc32Of(const u8* bytes, u32 count) {
    // zlib's crc32 takes at most 4 GiB per call; our sizes are far below that.
    return static_cast<u32>(crc32(0L, bytes, count));
}

// A null name, or one whose length leaves no room for the terminator inside the field, fails and
// leaves the field untouched; otherwise the terminator is copied too.
bool CopyName(char* field, const char* name) {
    if (!name) return false;
    const size_t length = std::strlen(name);
    if (length >= static_cast<size_t>(kSaveNameFieldSize)) return false;
    std::memcpy(field, name, length + 1);
    return true;
}

}  // namespace

// ------------------------------------------------------------- parameters

SaveDataRequest_s::SaveDataRequest_s() : compressionLevel(0), callback(nullptr), userData(nullptr) {
    // Zero-filled so an unset name is an empty, terminated field, which the worker rejects as a
    // bad name.
    std::memset(fileName, 0, sizeof(fileName));
    std::memset(folderName, 0, sizeof(folderName));
}

bool SaveDataRequest_s::SetFileName(const char* name) { return CopyName(fileName, name); }
bool SaveDataRequest_s::SetFolderName(const char* name) { return CopyName(folderName, name); }

bool IsPlainSaveName(const char* field, i32 fieldSize) {
    if (!field || fieldSize <= 0) return false;
    // The terminator is searched only within fieldSize, so the string compares below never read
    // past the field.
    const void* end = std::memchr(field, 0, static_cast<size_t>(fieldSize));
    if (!end) return false;  // not terminated inside its field
    const i32 length = static_cast<i32>(static_cast<const char*>(end) - field);
    if (length == 0 || length > kMaxSaveNameLength) return false;
    // Neither the folder itself nor its parent; the worker's temporary files
    // (beside the saves, under their own prefix) are no saves either.
    if (std::strcmp(field, ".") == 0 || std::strcmp(field, "..") == 0) return false;
    if (std::strncmp(field, kSaveTemporaryPrefix, std::strlen(kSaveTemporaryPrefix)) == 0) return false;
    for (i32 i = 0; i < length; ++i) {
        const u8 c = static_cast<u8>(field[i]);
        // Bytes 0x80 and above pass this check; separators, control bytes and 0x7F do not.
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// ----------------------------------------------------------------- header

void WriteSaveImageHeader(const SaveImageHeader_s& h, u8* out) {
    // Each field takes four bytes at a fixed offset; the check word at 20 is written last because
    // it covers the other seven fields, including the time words at 24 and 28.
    PutU32(out + 0, h.version);
    PutU32(out + 4, h.checksum);
    PutU32(out + 8, h.payloadSize);
    PutU32(out + 12, h.storedSize);
    PutU32(out + 16, h.scrambled);
    PutU32(out + 24, h.timeLow);
    PutU32(out + 28, h.timeHigh);
    PutU32(out + 20, SaveImageHeaderCheck(out));
}

u32 SaveImageHeaderCheck(const u8* header) {
    // Covers bytes 0..19 and 24..31, skipping the check word itself, so a header can be verified
    // in place.
    uLong crc = crc32(0L, header, 20);
    return static_cast<u32>(crc32(crc, header + 24, 8));
}

void ReadSaveImageHeader(const u8* in, SaveImageHeader_s* h) {
    h->version = GetU32(in + 0);
    h->checksum = GetU32(in + 4);
    h->payloadSize = GetU32(in + 8);
    h->storedSize = GetU32(in + 12);
    h->scrambled = GetU32(in + 16);
    h->headerCheck = GetU32(in + 20);
    h->timeLow = GetU32(in + 24);
    h->timeHigh = GetU32(in + 28);
}

void PackSaveTime(const DateTime_c& t, u32* low, u32* high) {
    // Only milliseconds are kept, in ten bits: 250999 microseconds become 250. Low word: day 5
    // bits at 27, hour 5 at 22, minute 6 at 16, second 6 at 10, milliseconds at 0; high word: year
    // 16 bits at 4, month in the low 4. Masks keep each field out of its neighbour.
    const u32 ms = static_cast<u32>(t.microseconds / 1000) & 0x3FF;
    *low = (static_cast<u32>(t.day) & 0x1F) << 27 | (static_cast<u32>(t.hour) & 0x1F) << 22 |
           (static_cast<u32>(t.minute) & 0x3F) << 16 | (static_cast<u32>(t.second) & 0x3F) << 10 | ms;
    *high = static_cast<u32>(static_cast<u16>(t.year)) << 4 | (static_cast<u32>(t.month) & 0xF);
}

bool CheckSaveImage(const u8* image, i64 imageSize, SaveImageHeader_s* h) {
    if (!image || imageSize < kSaveHeaderSize) return false;
    ReadSaveImageHeader(image, h);
    if (h->version != kSaveImageVersion) return false;
    // A non-zero check word must equal the recomputed one, and then the scrambled flag may only be
    // 0 or 1.
    if (h->headerCheck != 0) {
        if (h->headerCheck != SaveImageHeaderCheck(image) || h->scrambled > 1) return false;
    } else if (h->scrambled != 1) {
        return false;  // an older image: every one was written scrambled
    }
    if (h->payloadSize == 0 || h->payloadSize > static_cast<u32>(kMaxSavePayloadSize)) return false;
    // Equal sizes mark a plain image; Save never writes a stored size above the payload, since it
    // keeps the plain form whenever compressing does not shrink.
    if (h->storedSize == 0 || h->storedSize > h->payloadSize) return false;
    // Deflate makes at most 1032 bytes of each stored byte: a larger payload
    // cannot come out of the stored bytes, and is refused before a buffer is
    // made for it.
    if (h->storedSize != h->payloadSize && u64(h->payloadSize) > u64(h->storedSize) * 1032u) return false;
    // The file must be exactly header plus stored bytes, and the checksum covers only those stored
    // bytes.
    if (static_cast<i64>(h->storedSize) + kSaveHeaderSize != imageSize) return false;
    return Crc32Of(image + kSaveHeaderSize, h->storedSize) == h->checksum;
}

// ---------------------------------------------------------------- manager

struct SaveDataManager_c::Request_s {
    // params is a copy, so the caller's struct may go away once Enqueue returns; data and second
    // each keep a reference to their buffer until the result is handed on.
    i32 kind = 0;
    SaveDataRequest_s params;
    AtomicRefHolder<SaveDataBuffer_c> data;
    AtomicRefHolder<SaveDataBuffer_c> second;
};

struct SaveDataManager_c::Result_s {
    SaveDataResultInfo_s info{};
    AtomicRefHolder<SaveDataBuffer_c> data;
    AtomicRefHolder<SaveDataBuffer_c> second;
    SaveDataCallback_t callback = nullptr;
    void* userData = nullptr;
};

SaveDataManager_c* SaveDataManager_c::Get() { return g_saveDataManager; }

SaveDataManager_c::SaveDataManager_c() { g_saveDataManager = this; }

// The worker is stopped first so it no longer touches either queue; leftover requests and results
// are freed without their callbacks running.
SaveDataManager_c::~SaveDataManager_c() {
    StopWorker();
    void* item = nullptr;
    while (m_requests.TryPop(&item)) delete static_cast<Request_s*>(item);
    while (m_results.TryPop(&item)) delete static_cast<Result_s*>(item);
    if (g_saveDataManager == this) g_saveDataManager = nullptr;
}

bool SaveDataManager_c::StartWorker() {
    if (m_thread) return false;
    // Cleared before the thread starts so a flag left from an earlier stop does not make the new
    // worker drop results.
    m_stopping.store(false, std::memory_order_release);
    m_thread = CreateNamedThread("SaveDataWorker", &SaveDataManager_c::WorkerEntry, this, 0, kThreadPriorityNormal, 0);
    return m_thread != nullptr;
}

void SaveDataManager_c::StopWorker() {
    if (!m_thread) return;
    m_stopping.store(true, std::memory_order_release);
    // The stop travels through the queue behind waiting requests, so the worker serves those
    // first; it is never counted in m_outstanding.
    Request_s* stop = new Request_s();
    stop->kind = kSaveDataRequestStop;
    if (!m_requests.Push(stop)) {
        // A full queue: what is waiting is dropped so the stop can get in.
        CancelPendingRequests();
        if (!m_requests.Push(stop)) {
            delete stop;  // cannot happen once the queue is empty
        }
    }
    JoinThread(m_thread);
    Thread_c::CloseHandle(m_thread);
    m_thread = nullptr;
}

bool SaveDataManager_c::ListSaveFiles(const char*, Array<String_c>*) { return false; }

bool SaveDataManager_c::Enqueue(i32 kind, const SaveDataRequest_s* params, SaveDataBuffer_c* buffer) {
    Request_s* request = new Request_s();
    request->kind = kind;
    if (params) request->params = *params;
    request->data = buffer;
    // Counted before the push, because once queued the worker and Update may finish the request
    // and subtract at any moment.
    m_outstanding.fetch_add(1, std::memory_order_acq_rel);
    if (m_requests.Push(request)) return true;
    m_outstanding.fetch_sub(1, std::memory_order_acq_rel);
    // Deleting the request releases the reference it took on the caller's buffer.
    delete request;
    return false;
}

bool SaveDataManager_c::RequestLoad(const SaveDataRequest_s& params, SaveDataBuffer_c* target) {
    return Enqueue(kSaveDataRequestLoad, &params, target);
}

bool SaveDataManager_c::RequestSave(const SaveDataRequest_s& params, SaveDataBuffer_c* buffer) {
    return Enqueue(kSaveDataRequestSave, &params, buffer);
}

bool SaveDataManager_c::RequestDelete(const SaveDataRequest_s& params) {
    return Enqueue(kSaveDataRequestDelete, &params, nullptr);
}

void SaveDataManager_c::CancelPendingRequests() {
    m_cancelling.store(true, std::memory_order_release);
    // Each item leaves the queue together with its count, so nothing is left
    // behind for the worker to wake up to, and a request is either the worker's
    // or the cancel's, never both.
    void* item = nullptr;
    while (m_requests.TryPop(&item)) {
        Request_s* request = static_cast<Request_s*>(item);
        if (request->kind == kSaveDataRequestStop) {
            // A stop belongs to StopWorker, which waits for it: put it back.
            m_requests.Push(request);
            break;
        }
        delete request;
        m_outstanding.fetch_sub(1, std::memory_order_acq_rel);
    }
    m_cancelling.store(false, std::memory_order_release);
}

void SaveDataManager_c::Update(f32) {
    void* item = nullptr;
    while (m_results.TryPop(&item)) {
        Result_s* result = static_cast<Result_s*>(item);
        // The callback gets pointers to the holders, so it can keep a buffer by copying or moving
        // from them before the result is deleted.
        if (result->callback) result->callback(&result->info, result->userData, &result->data, &result->second);
        delete result;
        // Decremented only after the callback, so the count stays above zero until every delivered
        // callback has run.
        m_outstanding.fetch_sub(1, std::memory_order_acq_rel);
    }
}

u32 SaveDataManager_c::WorkerEntry(void* self) {
    static_cast<SaveDataManager_c*>(self)->WorkerLoop();
    return 0;
}

void SaveDataManager_c::WorkerLoop() {
    for (;;) {
        m_busy.store(false, std::memory_order_release);
        void* item = nullptr;
        // m_busy is cleared before each wait and set once a request is taken; a failed wait just
        // waits again.
        if (!m_requests.WaitPop(&item, kWaitInfinite)) continue;
        m_busy.store(true, std::memory_order_release);
        Request_s* request = static_cast<Request_s*>(item);
        if (request->kind == kSaveDataRequestStop) {
            delete request;
            break;
        }

        Result_s* result = new Result_s();
        result->info.kind = request->kind;
        result->callback = request->params.callback;
        result->userData = request->params.userData;
        i32 code = kSaveDataWriteFailed;
        // Both names are checked before any file work, so a name with a separator, the temporary
        // prefix or no terminator never reaches the file functions.
        const bool namesOk = IsPlainSaveName(request->params.fileName, kSaveNameFieldSize) &&
                             IsPlainSaveName(request->params.folderName, kSaveNameFieldSize);
        switch (request->kind) {
            case kSaveDataRequestLoad:
                code = namesOk ? Load(request) : kSaveDataBadName;
                break;
            case kSaveDataRequestSave:
                code = namesOk ? Save(request, &result->info.platformValue) : kSaveDataBadName;
                break;
            case kSaveDataRequestDelete:
                code = namesOk ? DeleteSaveImage(request->params) : kSaveDataBadName;
                break;
            default:
                break;
        }
        result->info.resultCode = code;
        result->data = std::move(request->data);
        result->second = std::move(request->second);
        delete request;

        while (!m_results.Push(result)) {
            // The game thread has stopped taking results (tens of thousands are
            // waiting); when it is shutting us down nobody will take this one.
            if (m_stopping.load(std::memory_order_acquire)) {
                delete result;
                m_outstanding.fetch_sub(1, std::memory_order_acq_rel);
                break;
            }
            SleepMicroseconds(1000);
        }
    }
    m_busy.store(false, std::memory_order_release);
}

i32 SaveDataManager_c::Load(Request_s* request) {
    // A compressed load reads the file into second, leaving data free to receive the inflated
    // payload.
    const bool compressed = request->params.compressionLevel >= 1;
    AtomicRefHolder<SaveDataBuffer_c>& readInto = compressed ? request->second : request->data;
    i64 imageSize = 0;
    const i32 code = ReadSaveImage(request->params, &readInto, &imageSize);
    if (code != kSaveDataOk) return code;
    // Hold the image while the data buffer may be replaced below.
    AtomicRefHolder<SaveDataBuffer_c> image = readInto;
    SaveImageHeader_s header;
    // imageSize must fit in what was read, and header, sizes and checksum must pass before any
    // payload byte is used.
    if (!image || imageSize > image->GetSize() || !CheckSaveImage(image->GetData(), imageSize, &header))
        return kSaveDataBadImage;

    const i32 payloadSize = static_cast<i32>(header.payloadSize);
    const i32 deliveredSize = payloadSize + kSaveHeaderSize;
    if (header.storedSize != header.payloadSize) {
        // Compressed: inflate into the data buffer. When the image was read into
        // the data buffer itself, the payload gets a buffer of its own.
        if (&readInto == &request->data || !request->data) {
            request->data = new SaveDataBuffer_c(nullptr, payloadSize);
            // The constructor leaves the buffer empty when it cannot allocate, which this size
            // check catches.
            if (request->data->GetSize() != deliveredSize) return kSaveDataCompressionFailed;
        } else if (!request->data->GrowTo(deliveredSize)) {
            return kSaveDataCompressionFailed;
        }
        SaveDataBuffer_c* out = request->data.Get();
        // produced starts as the room available and must come back equal to the header's payload
        // size; a short or failed inflate is refused.
        u32 produced = header.payloadSize;
        const int z = ZlibUncompress(out->GetData() + kSaveHeaderSize, &produced, image->GetData() + kSaveHeaderSize,
                                     header.storedSize);
        if (z != Z_OK || produced != header.payloadSize) return kSaveDataCompressionFailed;
        // The delivered buffer then carries the image's header, with its sizes and time, at offset
        // 0.
        std::memcpy(out->GetData(), image->GetData(), kSaveHeaderSize);
    } else if (&readInto != &request->data) {
        // A plain image found by a load that asked for a compressed one: the
        // payload is delivered in the data buffer all the same.
        if (!request->data) request->data = new SaveDataBuffer_c(SaveDataBuffer_c::FileImage_t{}, deliveredSize, nullptr);
        // GrowTo never shrinks, so a caller's buffer larger than the image keeps its extra bytes;
        // only the first deliveredSize bytes are replaced.
        if (!request->data->GrowTo(deliveredSize) || request->data->GetSize() < deliveredSize)
            return kSaveDataBadImage;
        std::memcpy(request->data->GetData(), image->GetData(), static_cast<size_t>(deliveredSize));
    }
    // Applied only when the header says so, with the same call Save uses before writing; a plain
    // image read straight into data needs no copy before this.
    if (header.scrambled)
        ScrambleSaveBytes(request->data->GetData() + kSaveHeaderSize, static_cast<u64>(payloadSize));
    return kSaveDataOk;
}

i32 SaveDataManager_c::Save(Request_s* request, i32* platformValue) {
    SaveDataBuffer_c* buffer = request->data.Get();
    if (!buffer || buffer->GetPayloadSize() <= 0 || buffer->GetPayloadSize() > kMaxSavePayloadSize)
        return kSaveDataWriteFailed;
    const u32 payloadSize = static_cast<u32>(buffer->GetPayloadSize());
    u8* payload = buffer->GetPayload();
    // The caller's buffer is scrambled in place and reaches the callback in that state.
    ScrambleSaveBytes(payload, payloadSize);

    SaveImageHeader_s header;
    header.payloadSize = payloadSize;
    header.scrambled = 1;
    DateTime_c now{};
    GetLocalDateTime(&now);
    PackSaveTime(now, &header.timeLow, &header.timeHigh);

    // The plain form writes the header into the first 32 bytes of the caller's buffer, so the
    // image is that buffer as it stands.
    auto storePlain = [&] {
        header.storedSize = payloadSize;
        header.checksum = Crc32Of(payload, payloadSize);
        WriteSaveImageHeader(header, buffer->GetData());
        return WriteSaveImage(request->params, buffer, platformValue);
    };
    if (request->params.compressionLevel < 1) return storePlain();

    // The compressed bytes must come out smaller than the payload, or the image
    // could not tell itself apart from a plain one: such a payload is stored
    // as it is (stored size = payload size), which loading reads either way.
    request->second = new SaveDataBuffer_c(nullptr, static_cast<i32>(payloadSize));
    SaveDataBuffer_c* image = request->second.Get();
    if (image->GetPayloadSize() != static_cast<i32>(payloadSize)) return kSaveDataCompressionFailed;
    uLongf compressedSize = payloadSize;
    const int z = compress2(image->GetPayload(), &compressedSize, payload, payloadSize, request->params.compressionLevel);
    // Z_BUF_ERROR means the output did not fit that room; it and an output of at least the payload
    // size fall back to the plain form, dropping the second buffer first.
    if (z == Z_BUF_ERROR || (z == Z_OK && compressedSize >= payloadSize)) {
        request->second.Reset();
        return storePlain();
    }
    if (z != Z_OK) return kSaveDataCompressionFailed;
    // SetSize shrinks within the storage already allocated, cutting the image to header plus
    // compressed bytes.
    image->SetSize(static_cast<i32>(compressedSize) + kSaveHeaderSize);
    header.storedSize = static_cast<u32>(compressedSize);
    // The checksum covers the compressed bytes, which is what CheckSaveImage recomputes on load.
    header.checksum = Crc32Of(image->GetPayload(), header.storedSize);
    WriteSaveImageHeader(header, image->GetData());
    return WriteSaveImage(request->params, image, platformValue);
}

}  // namespace orm
