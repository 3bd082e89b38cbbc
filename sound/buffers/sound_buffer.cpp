/*
 * Loads wave files into driver memory and keeps them there for the instances that play them. A
 * load first fills a StagedWave; TakeStaged then moves its image into the buffer, decoding it or
 * cutting it to 8 bits where flags and options ask. info_ describes the image, so it has to be set
 * before TakeImage derives the sample pointers from it. Compressed data decodes into a second
 * buffer from the manager's pool, the companion, which either stays beside the original or hands
 * its image over. The init methods empty the buffer before they load.
 */
#include "sound/buffers/sound_buffer.h"

#include <algorithm>
#include <cstring>

#include "core/errors/error_report.h"
#include "files/file_tables/client_file_mgr.h"
#include "files/manager/file_mgr.h"
#include "files/resources/resource_table.h"
#include "files/streams/streams.h"
#include "sound/instances/sound_instance.h"
#include "sound/sound_mgr.h"
#include "sound/sound_settings.h"

namespace {

// Attached instances within this much remaining play time of each other
// would sound as one.
constexpr std::int64_t kDuplicateWindowMs = 5;
constexpr std::uint32_t kStreamPathChars = 261;

// The record's fields are cleared before BindFileRecord runs, so that call finds the record no
// longer pointing at the buffer and only drops the buffer's own pointer. The image and the
// instances stay, but without a record Reload fails.
void ReleaseRecord(ClientFileRecord* record) {
    auto* const buffer = static_cast<CSoundBuffer*>(record->object);
    record->object = nullptr;
    record->release = nullptr;
    if (buffer) buffer->BindFileRecord(nullptr);
}

std::uint32_t FormatCodeOf(const QVWaveFormat& format) {
    // Bits times (channels + 1) over 8 gives each pair its own number: 16-bit mono 16 x 2 / 8 = 4,
    // 8-bit stereo 8 x 3 / 8 = 3, 16-bit stereo 16 x 3 / 8 = 6. 8-bit mono gives 2 and takes the
    // default, as does 4-bit ADPCM.
    switch (std::uint32_t{format.bitsPerSample} * (std::uint32_t{format.channels} + 1) / 8) {
        case 4: return 1;
        case 3: return 2;
        case 6: return 3;
        default: return 0;
    }
}

// A streamed file plays from its disk file; an archive member stored
// compressed has no place on disk to play from.
bool CanStreamFrom(const char* name) {
    char path[kStreamPathChars] = {};
    std::uint64_t offset = 0;
    // The offset found must fit in 32 bits; a file that starts at 4 GB or beyond is refused for
    // streaming.
    return GetFileMgr().LocateFile(name, path, sizeof path, &offset) && offset <= 0xFFFFFFFFu;
}

}  // namespace

namespace {

// The whole stream from its start into the driver's memory; null when it
// cannot be read.
unsigned char* ReadWhole(IInStream* stream, IQVSoundSys* driver, std::uint32_t bytes) {
    // The image must begin at byte 0, because dataOffset counts from there. Parsing has moved a
    // seekable stream, so it is rewound; one that cannot seek is accepted only while nothing has
    // been read from it.
    if (stream->CanSeek() ? stream->SeekTo(0) != QV_OK : stream->GetPos() != 0) return nullptr;
    auto* const image = static_cast<unsigned char*>(driver->MemAlloc(bytes));
    if (image && stream->Read(image, bytes) != QV_OK) {
        driver->MemFree(image);
        return nullptr;
    }
    return image;
}

bool ParseImage(const unsigned char* image, std::uint32_t bytes, WaveFileInfo& info) {
    IInStream* memory = CreateMemInStream(image, bytes, false);
    const bool parsed = memory && ParseWaveFile(memory, info);
    SafeReleaseStream(&memory);
    return parsed;
}

}  // namespace

void snd_ReadWaveImage(IInStream* stream, IQVSoundSys* driver, StagedWave* out) {
    *out = StagedWave{};
    // Each early return below leaves corrupt at its default of true, which is how the caller
    // learns of a refusal. After a success the caller owns the image and must move it on or free
    // it.
    out->driver = driver;
    if (!stream || !driver) return;
    const std::uint64_t length = stream->GetLen();
    if (length == 0 || length > kMaxSoundImageBytes) return;
    const auto bytes = static_cast<std::uint32_t>(length);
    // A packed archive member cannot seek: it is read first and parsed from
    // memory. A seekable stream is parsed in place, so that a streamed file
    // is never read whole.
    const bool seekable = stream->CanSeek();
    if (seekable && !ParseWaveFile(stream, out->info)) return;
    const bool streamedKnown = seekable && (out->info.soundFlags & kSoundFlagStreamed);
    unsigned char* const image = streamedKnown ? nullptr : ReadWhole(stream, driver, bytes);
    if (!streamedKnown && !image) return;
    if (!seekable && !ParseImage(image, bytes, out->info)) {
        driver->MemFree(image);
        return;
    }
    out->corrupt = false;
    if (out->info.soundFlags & kSoundFlagStreamed) {
        // A stream that cannot seek shows its streamed flag only once it has been read whole, so
        // the image is dropped again here.
        if (image) driver->MemFree(image);
        return;
    }
    out->image = image;
    out->imageBytes = bytes;
}

void snd_FreeStagedWave(StagedWave* staged) {
    if (staged->image && staged->driver) staged->driver->MemFree(staged->image);
    // Cleared so that a second call frees nothing.
    staged->image = nullptr;
    staged->imageBytes = 0;
}

CSoundBuffer::CSoundBuffer() = default;

// In a destructor the virtual call runs this class's own FreeData, not an override. It asks the
// sound manager for the driver even when the buffer is empty, so the manager has to outlive its
// buffers.
CSoundBuffer::~CSoundBuffer() { FreeData(); }

const char* CSoundBuffer::GetFileName() const { return fileRecord_ && fileRecord_->name ? fileRecord_->name : nullptr; }

void CSoundBuffer::BindFileRecord(ClientFileRecord* record) {
    // The old record is cleared only while it still points here; one that another buffer has bound
    // since keeps its new link.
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

void CSoundBuffer::ConvertTo8Bit(unsigned char* out, const unsigned char* in, std::uint32_t outBytes) {
    for (std::uint32_t i = 0; i < outBytes; ++i) {
        // Built byte by byte as little-endian, so neither the alignment of the input nor the
        // host's byte order matters. The input must hold twice outBytes.
        const auto sample = static_cast<std::uint16_t>(in[2 * i] | (in[2 * i + 1] << 8));
        // Silence moves to mid-scale: 0x0000 becomes 0x80, the lowest sample 0x8000 wraps to 0x00,
        // and the highest, 0x7FFF, becomes 0xFF.
        out[i] = static_cast<unsigned char>(static_cast<std::uint16_t>(sample + 0x8000u) >> 8);
    }
}

// --- loading ---------------------------------------------------------------------------------

std::uint32_t CSoundBuffer::InitFromFileRecord(ClientFileRecord* record) {
    FreeData();
    inUse_ = 1;
    if (!record) return 1;
    // Set directly, not through BindFileRecord: LoadFile needs the name, but the record must not
    // point at a buffer whose load may still fail.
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
    // With no record there is no name, so TakeStaged skips the test for a disk file, and Reload
    // cannot bring the image back later.
    return LoadFile(stream);
}

std::uint32_t CSoundBuffer::InitFromStaged(StagedWave& staged, const char* name) {
    FreeData();
    inUse_ = 1;
    return TakeStaged(staged, name);
}

// Expects the old image to be gone, since TakeImage overwrites data_ without freeing it; the
// callers here run FreeData or FreeSampleData first. Only a stream opened here is released, one
// passed in stays the caller's.
std::uint32_t CSoundBuffer::LoadFile(IInStream* stream) {
    const char* const name = GetFileName();
    IInStream* opened = nullptr;
    if (!stream) {
        if (name) opened = GetFileMgr().OpenFile(name);
        if (!opened) {
            if (cv::SoundDebugLevel > 0) sys_DebugPrint("Missing sound file %s", name ? name : "");
            return 1;
        }
        stream = opened;
    }
    IQVSoundSys* const driver = GetSoundMgr()->GetDriver();
    StagedWave staged;
    if (driver) snd_ReadWaveImage(stream, driver, &staged);
    SafeReleaseStream(&opened);
    // Without a driver there is no memory to load into; the file is not at fault.
    if (!driver) return 1;
    return TakeStaged(staged, name);
}

std::uint32_t CSoundBuffer::TakeStaged(StagedWave& staged, const char* name) {
    const bool streamed = (staged.info.soundFlags & kSoundFlagStreamed) != 0;
    if (staged.corrupt || (streamed && name && !CanStreamFrom(name))) {
        snd_FreeStagedWave(&staged);
        if (cv::DebugLevel >= 2) sys_DebugPrint("Corrupt sound file %s", name ? name : "");
        return 1;
    }
    info_ = staged.info;
    TakeImage(staged.driver, staged.image, staged.imageBytes);
    // The image has changed owner. Clearing the staged pointer keeps a later snd_FreeStagedWave
    // from freeing it under the buffer.
    staged.image = nullptr;
    staged.imageBytes = 0;
    SetTimes();
    // A streamed file has no data_ and passes both steps by. Decoding goes first because only
    // 16-bit PCM can be reduced, and the format code is taken last, once the bit depth is final. A
    // failed reduction is no error: the sound keeps its 16 bits.
    if (data_ && IsCompressed() && (info_.soundFlags & kSoundFlagDecodeAtLoad) && !DecodeAtLoad()) {
        FreeImage();
        return 1;
    }
    if (data_ && GetSoundMgr()->Is8BitOption() && info_.format.formatTag == kQVWaveFormatPcm &&
        info_.format.bitsPerSample == 16) {
        ReduceTo8Bit();
    }
    formatCode_ = FormatCodeOf(info_.format);
    if (cv::SoundDebugLevel > 0) sys_DebugPrint("Loaded sound file %s", name ? name : "");
    return 0;
}

void CSoundBuffer::SetTimes() {
    duration_ = snd_WaveDurationMs(info_);
    loopStart_ = 0;
    loopEnd_ = duration_;
    hasLoopRegion_ = false;
    const std::uint64_t rate = info_.format.samplesPerSec;
    if (!info_.cuePresent || info_.regionLength == 0 || rate == 0) return;
    // In 64 bits: positions of a few million samples overflow 32.
    const std::uint64_t start = std::uint64_t{info_.cuePosition} * 1000 / rate;
    // At 22050 samples a second, a cue at 11025 with a region of 22050 runs from 500 to 1500 ms;
    // in a sound of 1200 ms the end is clipped to 1200.
    const std::uint64_t end = start + std::uint64_t{info_.regionLength} * 1000 / rate;
    const std::uint64_t clippedStart = std::min<std::uint64_t>(start, duration_);
    const std::uint64_t clippedEnd = std::min<std::uint64_t>(end, duration_);
    // A region that lies past the end, or rounds to no length, leaves nothing to loop. The cue is
    // dropped and the loop bounds stay the whole duration.
    if (clippedStart >= clippedEnd) {
        info_.cuePresent = 0;
        return;
    }
    loopStart_ = static_cast<std::uint32_t>(clippedStart);
    loopEnd_ = static_cast<std::uint32_t>(clippedEnd);
    hasLoopRegion_ = true;
}

bool CSoundBuffer::DecodeAtLoad() {
    if (DecompressData() != 0) return false;
    CSoundBuffer* const decoded = companion_;
    // Dropped by hand: FreeCompanion would give the buffer back with the image still in it.
    companion_ = nullptr;
    FreeImage();
    // Only the fields that describe the samples are copied. Flags, pitch variation, cue and the
    // times already worked out stay those of the original file.
    info_.format = decoded->info_.format;
    info_.dataOffset = decoded->info_.dataOffset;
    info_.dataSize = decoded->info_.dataSize;
    info_.sampleFrames = decoded->info_.sampleFrames;
    TakeImage(decoded->driver_, decoded->data_, decoded->dataSize_);
    // The companion goes back empty: its image is this buffer's now.
    decoded->TakeImage(nullptr, nullptr, 0);
    GetSoundMgr()->GiveBuffer(decoded);
    return true;
}

bool CSoundBuffer::ReduceTo8Bit() {
    const std::uint32_t before = static_cast<std::uint32_t>(info_.dataOffset);
    const std::uint32_t halfData = info_.dataSize / 2;
    // The image is header bytes, samples and trailing chunks, and only the middle shrinks: with
    // the data at 44, 1000 bytes long, in an image of 1100, after is 56 and the new size 44 + 500
    // + 56 = 600. The parser cuts dataSize to the file's length, so after cannot go below zero.
    const std::uint32_t after = dataSize_ - before - info_.dataSize;
    const std::uint32_t newBytes = before + halfData + after;
    auto* const reduced = static_cast<unsigned char*>(driver_->MemAlloc(newBytes ? newBytes : 1));
    if (!reduced) return false;
    std::memcpy(reduced, data_, before);
    ConvertTo8Bit(reduced + before, data_ + before, halfData);
    std::memcpy(reduced + before + halfData, data_ + before + info_.dataSize, after);
    // FreeImage clears driver_, yet the new block must be recorded with the driver that allocated
    // it.
    IQVSoundSys* const driver = driver_;
    FreeImage();
    // Size and byte rate are halved together, so the duration worked out before still holds.
    info_.dataSize = halfData;
    info_.format.avgBytesPerSec /= 2;
    info_.format.blockAlign /= 2;
    info_.format.bitsPerSample = 8;
    TakeImage(driver, reduced, newBytes);
    return true;
}

std::uint32_t CSoundBuffer::Reload() {
    if (!fileRecord_) return 1;
    // Attached instances leave the ring here and are not put back by the load.
    FreeSampleData();
    return LoadFile(nullptr);
}

// --- the image -------------------------------------------------------------------------------

void CSoundBuffer::TakeImage(IQVSoundSys* driver, unsigned char* image, std::uint32_t bytes) {
    // Overwrites the old pointer without freeing it, so the old image must be freed or moved
    // first. A null image clears the sample pointer and the description too, and nothing is left
    // pointing into freed memory.
    data_ = image;
    dataSize_ = bytes;
    driver_ = image ? driver : nullptr;
    samples_ = image ? image + info_.dataOffset : nullptr;
    sampleDesc_ = QVSoundSampleDesc{};
    if (!image) return;
    sampleDesc_.formatTag = info_.format.formatTag;
    sampleDesc_.samples = samples_;
    sampleDesc_.dataSize = info_.dataSize;
    sampleDesc_.samplesPerSec = info_.format.samplesPerSec;
    sampleDesc_.bitsPerSample = info_.format.bitsPerSample;
    sampleDesc_.channels = info_.format.channels;
    sampleDesc_.sampleFrames = info_.sampleFrames;
    sampleDesc_.blockAlign = info_.format.blockAlign;
    sampleDesc_.samplesAgain = samples_;
}

void CSoundBuffer::FreeImage() {
    // A voice that still holds a copy of this image would be taken for this
    // buffer's again, even once the pool hands the buffer out for another file.
    if (data_) GetSoundMgr()->ForgetCachedBuffer(this);
    if (data_ && driver_) driver_->MemFree(data_);
    TakeImage(nullptr, nullptr, 0);
}

void CSoundBuffer::FreeCompanion() {
    if (!companion_) return;
    CSoundBuffer* const companion = companion_;
    companion_ = nullptr;
    // Voices cache the decoded data under this buffer's name.
    GetSoundMgr()->ForgetCachedBuffer(this);
    GetSoundMgr()->GiveBuffer(companion);
}

void CSoundBuffer::FreeDriverBuffers() {
    IQVSoundSys* const driver = GetSoundMgr()->GetDriver();
    // Without a driver there is nothing to free the handles with; they are only forgotten.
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
        // Should the instance still be linked after that, it is taken out here; otherwise the loop
        // would meet it for ever.
        if (players_.First() == instance) DetachInstance(instance);
    }
    // Wiped only after the instances are gone, because DetachInstance reads the flags to decide
    // whether the companion goes too.
    info_ = WaveFileInfo{};
    inUse_ = 0;
    FreeCompanion();
    FreeImage();
    FreeDriverBuffers();
    duration_ = loopStart_ = loopEnd_ = 0;
    hasLoopRegion_ = false;
    formatCode_ = 0;
}

void CSoundBuffer::FreeSampleData() {
    while (!players_.IsEmpty()) players_.Remove(players_.head.next->item->BufferLink());
    FreeCompanion();
    FreeImage();
}

// --- decoding --------------------------------------------------------------------------------

std::uint32_t CSoundBuffer::DecompressData() {
    if (companion_) return 0;
    if (IsStreamed()) {
        sys_ReportError(kReportFailure, QV_ERROR, "CSoundBuffer::DecompressData", "Cannot decompress streamed file.");
        return 1;
    }
    CSoundMgr* const manager = GetSoundMgr();
    CSoundBuffer* const decoded = manager->TakeBuffer();
    if (!decoded) return 1;
    if (decoded->DecompressFrom(*this) != 0) {
        manager->GiveBuffer(decoded);
        return 1;
    }
    // Set only after a successful decode, so a companion that is present holds PCM ready to play.
    companion_ = decoded;
    return 0;
}

std::uint32_t CSoundBuffer::DecompressFrom(const CSoundBuffer& source) {
    FreeData();
    inUse_ = 1;
    IQVSoundSys* const driver = source.driver_;
    if (!driver || !source.data_) return 1;
    void* image = nullptr;
    std::uint32_t size = 0;
    bool decoded = false;
    // The ADPCM decoder gets the samples with their description, the MP3 decoder the whole file
    // image. With another tag, PCM included, decoded stays false and the call fails.
    if (source.info_.format.formatTag == kQVWaveFormatImaAdpcm) {
        decoded = driver->DecodeImaAdpcm(&source.sampleDesc_, &image, &size);
    } else if (source.info_.format.formatTag == kQVWaveFormatMpegLayer3) {
        decoded = driver->DecodeFile(source.data_, source.dataSize_, ".mp3", &image, &size, nullptr);
        if (!decoded) driver->OnDecodeFailed();
    }
    if (!decoded || !image || size == 0) {
        // A block handed back along with a failure or a zero size is still driver memory and must
        // be freed.
        if (image) driver->MemFree(image);
        return 1;
    }
    // Taken while info_ is still empty, just so that ParseMemory finds the image and FreeImage its
    // driver. ParseMemory sets the sample pointer again once the data offset is known.
    TakeImage(driver, static_cast<unsigned char*>(image), size);
    if (ParseMemory() != 0) {
        FreeImage();
        return 1;
    }
    return 0;
}

std::uint32_t CSoundBuffer::ParseMemory() {
    if (!data_) return 1;
    WaveFileInfo parsed;
    // What the decoders give back must be PCM the voices can take.
    if (!ParseImage(data_, dataSize_, parsed) || parsed.format.formatTag != kQVWaveFormatPcm) return 1;
    parsed.soundFlags = info_.soundFlags;
    parsed.pitchVariation = info_.pitchVariation;
    info_ = parsed;
    // The same image again, with nothing freed: the call recomputes the sample pointer and
    // description from the new info_.
    TakeImage(driver_, data_, dataSize_);
    formatCode_ = FormatCodeOf(info_.format);
    SetTimes();
    return 0;
}

// --- instances -------------------------------------------------------------------------------

std::uint32_t CSoundBuffer::AttachInstance(CSoundInstance* instance) {
    if (!instance) return 1;
    // A streamed file never has an image, so for it missing data does not mean freed data.
    if (!data_ && fileRecord_ && !IsStreamed() && Reload() != 0) return 1;
    if (IsCompressed() && (info_.soundFlags & kSoundFlagDecodeOnPlay) && !IsStreamed() && !companion_ &&
        DecompressData() != 0) {
        return 1;
    }
    // Linking comes last because Reload empties the ring. An instance that is already linked is
    // left where it is, so attaching twice counts once.
    if (!instance->BufferLink().IsLinked()) players_.PushBack(instance->BufferLink());
    return 0;
}

void CSoundBuffer::DetachInstance(CSoundInstance* instance) {
    if (!instance || !instance->BufferLink().IsLinked()) return;
    players_.Remove(instance->BufferLink());
    // A companion made without the decode-on-play flag stays until FreeSampleData or FreeData.
    if (players_.IsEmpty() && companion_ && (info_.soundFlags & kSoundFlagDecodeOnPlay)) FreeCompanion();
}

bool CSoundBuffer::CanTakeVoice(CSoundInstance& instance) {
    if (instance.GetState() & kSoundStatePaused) return false;
    // With fewer than two attached there is no other instance to double.
    if (players_.count < 2) return true;
    for (RingLink<CSoundInstance>* link = players_.head.next; link != &players_.head; link = link->next) {
        CSoundInstance* const other = link->item;
        if (other == &instance || !(other->GetVoice2D() || other->GetVoice3D())) continue;
        // With 1203 ms left for the other and 1200 for this one the gap is 3, inside the window.
        // If the other stands at index 5 and this one at 2, this one is refused; asked the other
        // way round, the one at 5 passes, so a pair does not silence both.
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

CResource* CSoundBuffer::GetResource() const {
    if (resource_) resource_->AddRef();
    return resource_;
}
