// The voices of an instance: taking one, loading it with the buffer's data,
// starting it at the instance's play position, and giving it back.
#include <cmath>

#include "files/manager/file_mgr.h"
#include "sound/buffers/sound_buffer.h"
#include "sound/instances/sound_instance.h"
#include "sound/sound_mgr.h"
#include "sound/sound_settings.h"

namespace {

// Passed as the block end when there is no region to loop; the region flag then stays false.
constexpr std::int32_t kWholeSound = -1;
constexpr std::uint32_t kStreamPathChars = 261;

// The loop region of the buffer as bytes of its data.
struct LoopBlock {
    std::int32_t start = 0;
    std::int32_t end = kWholeSound;
    bool region = false;
};

// Scales the loop points from time to bytes by their share of total, so all three times must be in
// the same unit. With total 2000, loopStart 500, loopEnd 1500 and 88200 sample bytes, the block
// runs from 22050 to 66150. The start is held within the data and the end between start and size,
// so a block never runs backwards. A total of zero would divide by zero and gives the default
// block.
LoopBlock LoopBlockOf(const CSoundBuffer& buffer, std::uint32_t total, std::uint32_t loopStart, std::uint32_t loopEnd) {
    LoopBlock block;
    if (!buffer.HasLoopRegion() || total == 0) return block;
    const double size = buffer.GetSampleBytes();
    const double start = std::fmin(size, std::fmax(0.0, static_cast<double>(loopStart) / total * size));
    const double end = std::fmin(size, std::fmax(static_cast<double>(loopEnd) / total * size, start));
    block.start = static_cast<std::int32_t>(start);
    block.end = static_cast<std::int32_t>(end);
    block.region = true;
    return block;
}

}  // namespace

// Works on whichever voice the instance holds, so the voice member must be set before the call;
// with none it does nothing. Turning the loop off also puts the default block back. A stream takes
// only the flag, not the region.
void CSoundInstance::ApplyLoop(bool on) {
    IQVSoundSys* const driver = GetSoundMgr()->GetDriver();
    if (!driver || !buffer_) return;
    // The loop points are converted with the same pitches as the play time, so that their ratio to
    // total_ holds when the sound is pitched.
    const LoopBlock block = on ? LoopBlockOf(*buffer_, total_, snd_ToPlayTime(buffer_->GetLoopStart(), classPitch_, pitch_),
                                             snd_ToPlayTime(buffer_->GetLoopEnd(), classPitch_, pitch_))
                               : LoopBlock{};
    if (voice2D_) {
        driver->Set2DVoiceLoopBlock(voice2D_, block.start, block.end, block.region);
        driver->Set2DVoiceLoop(voice2D_, on);
    } else if (voice3D_) {
        driver->Set3DVoiceLoopBlock(voice3D_, block.start, block.end, block.region);
        driver->Set3DVoiceLoop(voice3D_, on);
    } else if (stream_) {
        driver->SetStreamLoop(stream_, on);
    }
}

// Takes a voice and loads it but does not start it; StartVoice does that. An instance that already
// holds a voice is refused, since a second one would overwrite the handle ReleaseVoice needs.
QVResult CSoundInstance::Start2DVoice() {
    CSoundMgr* const manager = GetSoundMgr();
    IQVSoundSys* const driver = manager->GetDriver();
    if (!driver || !buffer_ || HasVoice()) return QV_ERROR;
    HQVSound2D voice = manager->Take2DVoice();
    if (!voice) return QV_ERROR;
    rate_ = RateFor(*buffer_);
    // The decoded companion supplies the data when there is one, but the shared driver buffer
    // below is kept on buffer_ itself.
    const CSoundBuffer& source = buffer_->GetCompanion() ? *buffer_->GetCompanion() : *buffer_;
    const auto rate = static_cast<std::int32_t>(rate_);
    bool loaded = false;
    const bool deferred = cv::SoundUseLocDeferBuffers != 0;
    if (source.IsCompressed()) {
        // Compressed data without its decoded companion: the driver takes
        // the whole file.
        loaded = source.GetImage() &&
                 driver->Load2DVoiceFile(voice, source.GetImage(), source.GetImageBytes(), rate, 0);
    } else if (source.GetSamples()) {
        if (deferred) {
            // Held by reference so that Make2DBuffer can fill in the buffer's own handle: the
            // first instance makes the driver buffer, later ones bind to it.
            HQVSoundBuffer& shared = buffer_->DeferredBuffer2D();
            if (shared) {
                driver->Bind2DBuffer(voice, shared, rate);
                loaded = true;
            } else {
                loaded = driver->Make2DBuffer(voice, &shared, source.GetSamples(), source.GetSampleBytes(),
                                              &source.GetFormat(), rate, 0);
            }
        } else {
            loaded = driver->Load2DVoicePcm(voice, source.GetSamples(), source.GetSampleBytes(), &source.GetFormat(),
                                            rate, 0);
        }
    }
    if (!loaded) {
        // The voice is not yet in voice2D_, so ReleaseVoice would not find it; it has to go back
        // to the free ring here.
        manager->Return2DVoice(voice);
        return QV_ERROR;
    }
    voice2D_ = voice;
    // A loop that EndLoop has ended stays off when the instance gives up its voice and later takes
    // another.
    ApplyLoop(IsLooping() && !(state_ & kSoundStateLoopEnded));
    driver->Set2DVoiceReverb(voice, 0.0f, 0.0f, 0.0f);
    SetPan(kCentrePan);
    ApplyVolume(volume_, 1.0f);
    if (deferred) driver->Set2DVoiceRate(voice, rate);
    driver->Set2DUserData(voice, kSoundVoiceUserInstance, reinterpret_cast<std::uintptr_t>(this));
    return QV_OK;
}

// Like Start2DVoice, but the load is skipped when the driver caches voices and the acquired one
// still carries this buffer's data. Streamed buffers are refused.
QVResult CSoundInstance::Start3DVoice() {
    CSoundMgr* const manager = GetSoundMgr();
    IQVSoundSys* const driver = manager->GetDriver();
    if (!driver || !buffer_ || HasVoice() || buffer_->IsStreamed()) return QV_ERROR;
    HQVSound3D voice = manager->Acquire3DVoice(*this);
    if (!voice) return QV_ERROR;
    rate_ = RateFor(*buffer_);
    const auto rate = static_cast<std::int32_t>(rate_);
    const bool deferred = cv::SoundUseLocDeferBuffers != 0;
    // This is the buffer's address, not the instance's. Acquire3DVoice looks for the same value
    // when it picks a voice, so the two must agree.
    const auto self = reinterpret_cast<std::uintptr_t>(buffer_);
    if (!driver->HasVoiceCaching() || driver->Get3DUserData(voice, kSoundVoiceUserBuffer) != self) {
        const CSoundBuffer& source = buffer_->GetCompanion() ? *buffer_->GetCompanion() : *buffer_;
        bool loaded = false;
        if (source.IsCompressed()) {
            loaded = source.GetImage() &&
                     driver->Load3DVoiceFile(voice, source.GetImage(), source.GetImageBytes(), rate, 0);
        } else if (source.GetSamples()) {
            if (deferred) {
                HQVSoundBuffer& shared = buffer_->DeferredBuffer3D();
                if (shared) {
                    driver->Bind3DBuffer(voice, shared, rate);
                    loaded = true;
                } else {
                    loaded = driver->Make3DBuffer(voice, &shared, source.GetSamples(), source.GetSampleBytes(),
                                                  &source.GetFormat(), rate, 0);
                }
            } else {
                loaded = driver->Load3DVoicePcm(voice, source.GetSamples(), source.GetSampleBytes(),
                                                &source.GetFormat(), rate, 0);
            }
        }
        if (!loaded) {
            // The tag is cleared before the voice goes back, or a later Acquire3DVoice could take
            // it for one that holds the buffer's data.
            driver->Set3DUserData(voice, kSoundVoiceUserBuffer, 0);
            manager->Return3DVoice(voice);
            return QV_ERROR;
        }
        driver->Set3DUserData(voice, kSoundVoiceUserBuffer, self);
    }
    voice3D_ = voice;
    driver->Set3DVoiceDistances(voice, outerRadius_, innerRadius_);
    ApplyVolume(volume_, 1.0f);
    if (deferred) driver->Set3DVoiceRate(voice, rate);
    const QVVector relative = GetRelativePosition();
    QVVector current;
    driver->GetPosition(voice, &current.x, &current.y, &current.z);
    // Squared distances are compared, which spares the root. A voice already within the threshold
    // keeps its position, and Acquire3DVoice prefers such a voice by the same measure.
    if (VectorDistSqr(current, relative) > kVoiceStartThresholdSqr) {
        driver->SetPosition(voice, relative.x, relative.y, relative.z);
    }
    driver->SetVelocity(voice, 0.0f, 0.0f, 0.0f);
    driver->Set3DUserData(voice, kSoundVoiceUserInstance, reinterpret_cast<std::uintptr_t>(this));
    ApplyLoop(IsLooping() && !(state_ & kSoundStateLoopEnded));
    return QV_OK;
}

QVResult CSoundInstance::StartStream() {
    CSoundMgr* const manager = GetSoundMgr();
    IQVSoundSys* const driver = manager->GetDriver();
    if (!driver || !buffer_ || HasVoice()) return QV_ERROR;
    const char* const name = buffer_->GetFileName();
    char path[kStreamPathChars] = {};
    std::uint64_t offset = 0;
    // LocateFile gives the file to open and where the sound begins in it. OpenStream takes a
    // 32-bit offset, so a larger one is refused rather than cut short.
    if (!name || !GetFileMgr().LocateFile(name, path, sizeof path, &offset) || offset > 0xFFFFFFFFu) return QV_ERROR;
    HQVSoundStream stream =
        driver->OpenStream(path, static_cast<std::uint32_t>(offset), manager->GetOutput(), 0, 0);
    if (!stream) return QV_ERROR;
    stream_ = stream;
    if (IsLooping() && !(state_ & kSoundStateLoopEnded)) ApplyLoop(true);
    rate_ = RateFor(*buffer_);
    driver->SetStreamRate(stream, static_cast<std::int32_t>(rate_));
    SetPan(kCentrePan);
    ApplyVolume(volume_, 1.0f);
    driver->SetStreamUserData(stream, kSoundVoiceUserInstance, reinterpret_cast<std::uintptr_t>(this));
    return QV_OK;
}

// Starts the voice that one of the three methods above has loaded. A stream needs no samples in
// memory; a 2D or 3D voice is refused unless the buffer or its companion has them.
QVResult CSoundInstance::StartVoice() {
    IQVSoundSys* const driver = GetSoundMgr()->GetDriver();
    if (!driver || !HasVoice() || !buffer_) return QV_ERROR;
    if (!stream_ && !buffer_->GetSamples() && !(buffer_->GetCompanion() && buffer_->GetCompanion()->GetSamples())) {
        return QV_ERROR;
    }
    refusalCount_ = 0;
    // Nothing has been played yet, so the voice starts at its beginning without an offset being
    // set.
    if (remaining_ == total_) {
        if (voice2D_) driver->Start2DVoice(voice2D_);
        if (voice3D_) driver->Start3DVoice(voice3D_);
        if (stream_) driver->StartStream(stream_);
    } else {
        // The driver takes positions in the sound's own time, not play time.
        const double played = static_cast<double>(GetElapsed() > 0 ? GetElapsed() : 0);
        // Elapsed play time of 1000 ms with pitch_ 2 and classPitch_ 1 gives an offset of 2000 ms.
        // The clamp keeps the result within what a signed 32-bit offset can hold.
        const std::int32_t ms = snd_TruncClamp(static_cast<float>(played * pitch_ / classPitch_), 0, 0x7FFFFFFF);
        if (voice2D_) {
            driver->Set2DVoiceOffset(voice2D_, ms);
            driver->Start2DVoice(voice2D_);
        }
        if (voice3D_) {
            driver->Set3DVoiceOffset(voice3D_, ms);
            driver->Resume3DVoice(voice3D_);
        }
        if (stream_) {
            driver->SetStreamOffset(stream_, ms);
            driver->PauseStream(stream_, false);
        }
    }
    state_ |= kSoundStateVoiceStarted | kSoundStatePlayback;
    lastVoiceTime_ = driver->GetTime();
    return QV_OK;
}

// Gives back whatever voice the instance holds and may be called when it holds none. Only the
// voice-started bit is cleared; the playback bit set by StartVoice stays.
void CSoundInstance::ReleaseVoice(bool force) {
    state_ &= ~kSoundStateVoiceStarted;
    CSoundMgr* const manager = GetSoundMgr();
    IQVSoundSys* const driver = manager->GetDriver();
    if (voice2D_) {
        HQVSound2D voice = voice2D_;
        voice2D_ = nullptr;
        if (driver) {
            driver->Stop2DVoice(voice);
            // Cleared before the voice returns to the ring, so that a free voice does not point to
            // an instance that may be gone.
            driver->Set2DUserData(voice, kSoundVoiceUserInstance, 0);
        }
        manager->Return2DVoice(voice);
    }
    if (voice3D_) {
        HQVSound3D voice = voice3D_;
        voice3D_ = nullptr;
        if (driver) {
            // Without force, a 3D voice that is not playing is left as it is. Its buffer tag is
            // kept either way, which lets a later sound of the same buffer skip the load.
            if (force || driver->Get3DVoiceStatus(voice) == kQVSoundStatusPlaying) driver->Stop3DVoice(voice);
            driver->Set3DUserData(voice, kSoundVoiceUserInstance, 0);
        }
        // The use of the reverb slot is counted per voice, so it ends with the voice; -1 then
        // keeps it from being released twice.
        if (secondaryReverb_ >= 0) manager->ReleaseFilterSlot(secondaryReverb_);
        secondaryReverb_ = -1;
        manager->Return3DVoice(voice);
    }
    if (stream_) {
        if (driver) driver->CloseStream(stream_);
        stream_ = nullptr;
    }
}

// The driver's loop is turned off at once if there is a voice; the state bit carries the decision
// over to any voice taken later.
QVResult CSoundInstance::EndLoop() {
    if (!IsLooping()) return QV_ERROR;
    ApplyLoop(false);
    state_ |= kSoundStateLoopEnded;
    return QV_OK;
}
