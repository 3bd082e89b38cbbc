#include "sound/buffers/sound_buffer.h"

#include <cstring>

#include "core/errors/error_report.h"
#include "core/memory/mem.h"
#include "files/file_tables/client_file_mgr.h"
#include "files/manager/file_mgr.h"
#include "files/resources/resource_table.h"
#include "sound/instances/sound_instance.h"
#include "sound/sound_mgr.h"
#include "sound/sound_settings.h"

namespace {

// Attached instances within this much remaining play time of each other
// would sound as one.
constexpr std::int64_t kDuplicateWindowMs = 5;

void ReleaseRecord(ClientFileRecord* record) {
    auto* const buffer = static_cast<CSoundBuffer*>(record->object);
    record->object = nullptr;
    record->release = nullptr;
    if (buffer) buffer->BindFileRecord(nullptr);
}

// Signed 16-bit samples to unsigned 8-bit ones: the high byte of the sample
// offset by half the range.
void ConvertTo8Bit(unsigned char* out, const unsigned char* in, std::uint32_t outBytes) {
    for (std::uint32_t i = 0; i < outBytes; ++i) {
        const std::uint16_t sample = static_cast<std::uint16_t>(in[2 * i] | (in[2 * i + 1] << 8));
        out[i] = static_cast<unsigned char>(static_cast<std::uint16_t>(sample + 0x8000u) >> 8);
    }
}

}  // namespace

CSoundBuffer::CSoundBuffer() = default;

CSoundBuffer::~CSoundBuffer() { FreeData(); }

const char* CSoundBuffer::GetFileName() const { return fileRecord_ && fileRecord_->name ? fileRecord_->name : nullptr; }

void CSoundBuffer::BindFileRecord(ClientFileRecord* record) {
    if (fileRecord_ && fileRecord_ != record && fileRecord_->object == this) {
        fileRecord_->object = nullptr;
        fileRecord_->release = nullptr;
    }
    fileRecord_ = record;
    if (record) {
        record->object = this;
        record->release = ReleaseRecord;
    }
}

std::uint32_t CSoundBuffer::InitFromFileRecord(ClientFileRecord* record) {
    FreeData();
    inUse_ = 1;
    if (!record) return 1;
    fileRecord_ = record;
    const std::uint32_t result = LoadFile(nullptr);
    fileRecord_ = nullptr;
    if (result != 0) return result;
    BindFileRecord(record);
    return 0;
}

std::uint32_t CSoundBuffer::InitFromStream(IInStream* stream) {
    FreeData();
    inUse_ = 1;
    if (!stream) return 1;
    return LoadFile(stream);
}

void CSoundBuffer::TakeImage(unsigned char* image, std::uint32_t bytes) {
    data_ = image;
    dataSize_ = bytes;
    samples_ = image ? image + info_.dataOffset : nullptr;
}

std::uint32_t CSoundBuffer::LoadFile(IInStream* stream) {
    IInStream* opened = nullptr;
    const char* const name = GetFileName();
    if (!stream) {
        if (name) opened = GetFileMgr().OpenFile(name);
        if (!opened) {
            if (cv::SoundDebugLevel > 0) sys_DebugPrint("Missing sound file %s", name ? name : "");
            return 1;
        }
        stream = opened;
    }
    const std::uint64_t length = stream->GetLen();
    unsigned char* image = nullptr;
    bool good = length > 0 && length <= kMaxSoundImageBytes && stream->SeekTo(0) == QV_OK;
    if (good) {
        image = static_cast<unsigned char*>(mem_Alloc(static_cast<std::size_t>(length)));
        good = image && stream->Read(image, static_cast<std::uint32_t>(length)) == QV_OK;
    }
    WaveFileInfo info;
    good = good && ParseWaveImage(image, static_cast<std::size_t>(length), info);
    SafeReleaseStream(&opened);
    if (!good) {
        mem_Free(image);
        if (cv::DebugLevel >= 2) sys_DebugPrint("Corrupt sound file %s", name ? name : "");
        return 1;
    }
    info_ = info;
    duration_ = WaveDurationMs(info);
    loopStart_ = 0;
    loopEnd_ = duration_;
    hasLoopRegion_ = false;
    if (IsStreamed()) {
        mem_Free(image);
        TakeImage(nullptr, 0);
    } else {
        TakeImage(image, static_cast<std::uint32_t>(length));
    }
    if (data_ && GetSoundMgr()->Is8BitOption() && info_.format.bitsPerSample == 16) {
        const std::uint32_t halfData = info_.dataSize / 2;
        const std::uint32_t newBytes = dataSize_ - halfData;
        auto* const reduced = static_cast<unsigned char*>(mem_Alloc(newBytes));
        if (reduced) {
            const std::uint32_t before = static_cast<std::uint32_t>(info_.dataOffset);
            const std::uint32_t after = dataSize_ - before - info_.dataSize;
            std::memcpy(reduced, data_, before);
            ConvertTo8Bit(reduced + before, data_ + before, halfData);
            std::memcpy(reduced + before + halfData, data_ + before + info_.dataSize, after);
            mem_Free(data_);
            info_.dataSize = halfData;
            info_.format.avgBytesPerSec /= 2;
            info_.format.blockAlign /= 2;
            info_.format.bitsPerSample = 8;
            TakeImage(reduced, newBytes);
        }
    }
    if (cv::SoundDebugLevel > 0) sys_DebugPrint("Loaded sound file %s", name ? name : "");
    return 0;
}

std::uint32_t CSoundBuffer::Reload() {
    if (!fileRecord_) return 1;
    FreeSampleData();
    return LoadFile(nullptr);
}

void CSoundBuffer::FreeImage() {
    // A voice that still holds a copy of this image would be taken for this
    // buffer's again, even once the pool hands the buffer out for another file.
    if (data_) GetSoundMgr()->ForgetCachedBuffer(this);
    mem_Free(data_);
    TakeImage(nullptr, 0);
}

void CSoundBuffer::FreeDriverBuffers() {
    IQVSoundSys* const driver = GetSoundMgr()->GetDriver();
    if (driver) {
        if (deferred2D_) driver->FreeBuffer(deferred2D_);
        if (deferred3D_) driver->FreeBuffer(deferred3D_);
    }
    deferred2D_ = nullptr;
    deferred3D_ = nullptr;
}

void CSoundBuffer::FreeData() {
    BindFileRecord(nullptr);
    CSoundMgr* const manager = GetSoundMgr();
    while (!players_.IsEmpty()) {
        CSoundInstance* const instance = players_.First();
        // A playing instance leaves the playing list as well, so that the
        // list never holds a terminated sound.
        if (manager->RemoveInstance(instance) != QV_OK) instance->Term();
        if (players_.First() == instance) DetachInstance(instance);
    }
    info_ = WaveFileInfo{};
    inUse_ = 0;
    companion_ = nullptr;
    FreeImage();
    FreeDriverBuffers();
    duration_ = loopStart_ = loopEnd_ = 0;
    hasLoopRegion_ = false;
}

void CSoundBuffer::FreeSampleData() {
    while (!players_.IsEmpty()) players_.Remove(players_.head.next->item->BufferLink());
    FreeImage();
}

std::uint32_t CSoundBuffer::AttachInstance(CSoundInstance* instance) {
    if (!instance) return 1;
    if (!data_ && fileRecord_ && !IsStreamed() && Reload() != 0) return 1;
    if (!instance->BufferLink().IsLinked()) players_.PushBack(instance->BufferLink());
    return 0;
}

void CSoundBuffer::DetachInstance(CSoundInstance* instance) {
    if (!instance || !instance->BufferLink().IsLinked()) return;
    players_.Remove(instance->BufferLink());
}

bool CSoundBuffer::CanTakeVoice(CSoundInstance& instance) {
    if (instance.GetState() & kSoundStatePaused) return false;
    if (players_.count < 2) return true;
    for (RingLink<CSoundInstance>* link = players_.head.next; link != &players_.head; link = link->next) {
        CSoundInstance* const other = link->item;
        if (other == &instance || !(other->GetVoice2D() || other->GetVoice3D())) continue;
        const std::int64_t gap = std::int64_t{other->GetRemaining()} - instance.GetRemaining();
        if (gap <= kDuplicateWindowMs && gap >= -kDuplicateWindowMs &&
            other->GetListIndex() > instance.GetListIndex()) {
            instance.CountRefusal();
            return false;
        }
    }
    return true;
}

void CSoundBuffer::SetResource(CResource* resource) { resource_ = resource; }

CResource* CSoundBuffer::GetResourceRef() const {
    if (resource_) resource_->AddRef();
    return resource_;
}

void CSoundBuffer::SetForTest(const WaveFileInfo& info, unsigned char* image, std::uint32_t imageBytes) {
    FreeImage();
    info_ = info;
    inUse_ = 1;
    TakeImage(image, imageBytes);
    duration_ = WaveDurationMs(info);
    loopStart_ = 0;
    loopEnd_ = duration_;
}
