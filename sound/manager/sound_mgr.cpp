// The sound manager's object: its pools, the playing list, the voice rings
// and what instances read of it.
#include "sound/sound_mgr.h"

#include <new>

#include "sound/buffers/sound_buffer.h"
#include "sound/instances/sound_instance_kinds.h"
#include "sound/sound_client_hooks.h"
#include "sound/sound_settings.h"

namespace {

CSoundMgr g_SoundMgr;
// One object answers to both interface names, so callers of either share the same state.
QV_REGISTER_IMPL(g_SoundMgr, kSoundMgrClientName, kSoundMgrVersion);
QV_REGISTER_IMPL(g_SoundMgr, kClientSoundMgrName, kSoundMgrVersion);

SoundClientHooks g_clientHooks;

// Builds the object in a pool node, or returns null when the pool gives none. Such an object must
// be destroyed by an explicit destructor call and its node freed to the same pool, never with
// delete.
template <class T>
T* Construct(NodePool& pool) {
    void* const slot = PoolAllocNode(&pool);
    return slot ? new (slot) T() : nullptr;
}

}  // namespace

CSoundMgr* GetSoundMgr() { return &g_SoundMgr; }

void snd_SetClientHooks(const SoundClientHooks& hooks) { g_clientHooks = hooks; }
const SoundClientHooks& snd_GetClientHooks() { return g_clientHooks; }

CSoundMgr::CSoundMgr() {
    PoolInit(&bufferPool_, sizeof(CSoundBuffer), kSoundBuffersPerBlock);
    PoolInit(&localPool_, sizeof(CLocalSoundInstance), kLocalSoundsPerBlock);
    PoolInit(&ambientPool_, sizeof(CAmbientSoundInstance), kAmbientSoundsPerBlock);
    PoolInit(&pool3D_, sizeof(C3DSoundInstance), k3DSoundsPerBlock);
    for (std::uint32_t i = 0; i < kMaxSoundVoices; ++i) {
        // Each link points back to its record, which is how a walk over the free ring gets from
        // link to voice.
        voices2D_[i].link.item = &voices2D_[i];
        voices3D_[i].link.item = &voices3D_[i];
    }
    for (std::uint32_t i = 0; i < kSoundVolumeClasses; ++i) {
        classVolumes_[i] = 1.0f;
        classOn_[i] = 1;
    }
    for (std::uint32_t i = 0; i < kSecondaryReverbSlots; ++i) reverbSlots_[i].index = static_cast<std::int32_t>(i);
    // Never rehashed while sounds play.
    playingSet_.reserve(kMaxPlayingSounds);
}

CSoundMgr::~CSoundMgr() {
    TermSound(true);
    FreeProviderList();
    // The pools hold the memory of the buffers and instances, so they are ended last, after
    // TermSound.
    PoolTerm(&bufferPool_);
    PoolTerm(&localPool_);
    PoolTerm(&ambientPool_);
    PoolTerm(&pool3D_);
}

// --- pools -----------------------------------------------------------------------

CSoundBuffer* CSoundMgr::TakeBuffer() { return Construct<CSoundBuffer>(bufferPool_); }

void CSoundMgr::GiveBuffer(CSoundBuffer* buffer) {
    if (!buffer) return;
    buffer->~CSoundBuffer();
    PoolFreeNode(&bufferPool_, buffer);
}

CSoundInstance* CSoundMgr::NewInstance(std::uint32_t kind) {
    switch (kind) {
        case kSoundKindLocal: return Construct<CLocalSoundInstance>(localPool_);
        case kSoundKindAmbient: return Construct<CAmbientSoundInstance>(ambientPool_);
        // Any other kind becomes a 3D sound; FreeInstance falls back to the same pool, and the two
        // must stay in step.
        default: return Construct<C3DSoundInstance>(pool3D_);
    }
}

void CSoundMgr::FreeInstance(CSoundInstance* instance) {
    if (!instance) return;
    // Read before the destructor runs, because the kind decides which pool the node returns to.
    const SoundKind kind = instance->GetKind();
    instance->~CSoundInstance();
    NodePool& pool = kind == kSoundKindLocal ? localPool_ : (kind == kSoundKindAmbient ? ambientPool_ : pool3D_);
    PoolFreeNode(&pool, instance);
}

std::uint32_t CSoundMgr::GetFreeInstanceCount(std::uint32_t kind) const {
    switch (kind) {
        case kSoundKindLocal: return PoolGetNumFree(&localPool_);
        case kSoundKindAmbient: return PoolGetNumFree(&ambientPool_);
        default: return PoolGetNumFree(&pool3D_);
    }
}

// --- the playing list ------------------------------------------------------------

QVResult CSoundMgr::RemoveInstance(CSoundInstance* instance) {
    // Known by address before its index is read: a sound removed already
    // has gone back to its pool and must not be read.
    const std::uint32_t index = PlayingIndexOf(instance);
    if (index == playingCount_) return QV_ERROR;
    playingSet_.erase(instance);
    const std::uint32_t last = --playingCount_;
    // The last sound fills the gap, so removal moves just one entry but does not keep the order.
    // With five playing and index 1 removed, entry 4 moves to 1 and learns its new index. If the
    // removed sound is itself the last, it is written onto itself and then cleared.
    playing_[index] = playing_[last];
    playing_[index]->SetListIndex(index);
    playing_[last] = nullptr;
    instance->Term();
    FreeInstance(instance);
    return QV_OK;
}

// Returns playingCount_ when the sound is not playing. The set is asked by address first, so a
// stale pointer is not followed.
std::uint32_t CSoundMgr::PlayingIndexOf(const CSoundInstance* instance) const {
    if (!instance || !playingSet_.contains(instance)) return playingCount_;
    const std::uint32_t kept = instance->GetListIndex();
    if (kept < playingCount_ && playing_[kept] == instance) return kept;
    // A playing sound whose kept index went stale is still found.
    std::uint32_t index = 0;
    while (index < playingCount_ && playing_[index] != instance) ++index;
    return index;
}

// A client handle is the instance's address, a server sound is known by its id. Each lookup
// accepts only its own sort, so a client handle to a server sound gives null.
CSoundInstance* CSoundMgr::FindInstance(std::uintptr_t handleOrId, bool isClientHandle) const {
    if (isClientHandle) {
        const std::uint32_t index = PlayingIndexOf(reinterpret_cast<const CSoundInstance*>(handleOrId));
        if (index == playingCount_) return nullptr;
        CSoundInstance* const instance = playing_[index];
        return instance->IsClientSound() ? instance : nullptr;
    }
    if (handleOrId == kNoServerSoundId) return nullptr;
    for (std::uint32_t i = 0; i < playingCount_; ++i) {
        CSoundInstance* const instance = playing_[i];
        if (!instance->IsClientSound() && instance->GetServerId() == handleOrId) return instance;
    }
    return nullptr;
}

CSoundInstance* CSoundMgr::ClientSound(HQVSoundHandle sound) const {
    return sound ? FindInstance(reinterpret_cast<std::uintptr_t>(sound), true) : nullptr;
}

// --- voices ------------------------------------------------------------------------

HQVSound2D CSoundMgr::Take2DVoice() {
    if (free2D_.IsEmpty()) return nullptr;
    // Voices are taken from the end and returned to the front, so the one free the longest is used
    // next.
    SoundVoiceRecord* const record = free2D_.Last();
    free2D_.Remove(record->link);
    return record->voice2D;
}

void CSoundMgr::Return2DVoice(HQVSound2D voice) {
    if (!voice || !soundSys_) return;
    auto* const record =
        reinterpret_cast<SoundVoiceRecord*>(soundSys_->Get2DUserData(voice, kSoundVoiceUserRecord));
    // A linked record is already free; adding it a second time would corrupt the ring.
    if (!record || record->voice2D != voice || record->link.IsLinked()) return;
    free2D_.PushFront(record->link);
}

// Prefers a free voice that still holds the instance's buffer, best of all one already near its
// position, so that Start3DVoice can skip the load. The voice leaves the ring but is not yet tied
// to the instance.
HQVSound3D CSoundMgr::Acquire3DVoice(const CSoundInstance& instance) {
    if (free3D_.IsEmpty() || !soundSys_) return nullptr;
    const std::uint32_t used = voices3DCount_ - free3D_.count;
    std::uint32_t limit = voices3DCount_;
    // A negative setting means no limit beyond the voices there are. With 32 voices, 20 of them
    // free, 12 are in use, so a setting of 12 refuses the next one.
    if (cv::SoundMaxHardwareSounds >= 0 && static_cast<std::uint32_t>(cv::SoundMaxHardwareSounds) < limit) {
        limit = static_cast<std::uint32_t>(cv::SoundMaxHardwareSounds);
    }
    if (used >= limit) return nullptr;
    const auto buffer = reinterpret_cast<std::uintptr_t>(instance.GetBuffer());
    const QVVector relative = instance.GetRelativePosition();
    SoundVoiceRecord* chosen = nullptr;
    for (RingLink<SoundVoiceRecord>* link = free3D_.head.next; link != &free3D_.head; link = link->next) {
        HQVSound3D voice = link->item->voice3D;
        if (buffer == 0 || soundSys_->Get3DUserData(voice, kSoundVoiceUserBuffer) != buffer) continue;
        chosen = link->item;
        QVVector at;
        soundSys_->GetPosition(voice, &at.x, &at.y, &at.z);
        // A match farther away stays chosen while the walk looks for a nearer one; if none comes,
        // the last match found is used.
        if (VectorDistSqr(at, relative) <= kVoiceStartThresholdSqr) break;
    }
    if (!chosen) {
        chosen = free3D_.Last();
        // This voice holds other data or none, so its tag is cleared and Start3DVoice loads it
        // afresh.
        soundSys_->Set3DUserData(chosen->voice3D, kSoundVoiceUserBuffer, 0);
    }
    free3D_.Remove(chosen->link);
    if (free3D_.count == 1) soundSys_->MarkLastFree3DVoice(free3D_.First()->voice3D);
    return chosen->voice3D;
}

void CSoundMgr::Return3DVoice(HQVSound3D voice) {
    if (!voice || !soundSys_) return;
    auto* const record =
        reinterpret_cast<SoundVoiceRecord*>(soundSys_->Get3DUserData(voice, kSoundVoiceUserRecord));
    if (!record || record->voice3D != voice || record->link.IsLinked()) return;
    free3D_.PushFront(record->link);
}

// Voices are matched by buffer address, and a pool node can be used again. Without this, a new
// buffer at the same address could be taken for the old one and play its data. Voices in use are
// cleared too.
void CSoundMgr::ForgetCachedBuffer(const CSoundBuffer* buffer) {
    if (!soundSys_ || !buffer) return;
    const auto cached = reinterpret_cast<std::uintptr_t>(buffer);
    for (std::uint32_t i = 0; i < voices3DCount_; ++i) {
        HQVSound3D voice = voices3D_[i].voice3D;
        if (soundSys_->Get3DUserData(voice, kSoundVoiceUserBuffer) == cached) {
            soundSys_->Set3DUserData(voice, kSoundVoiceUserBuffer, 0);
        }
    }
}

// --- what instances read -------------------------------------------------------------

float CSoundMgr::GlobalVolumeFor(std::uint8_t volumeClass) const {
    const std::uint8_t index = volumeClass < kSoundVolumeClasses ? volumeClass : 0;
    return classOn_[index] ? static_cast<float>(masterVolume_) * 0.01f : 1.0f;
}

float CSoundMgr::GetClassVolumeFor(std::uint8_t volumeClass) const {
    return classVolumes_[volumeClass < kSoundVolumeClasses ? volumeClass : 0];
}

float CSoundMgr::GetMixerFactor(std::uint32_t row, std::int32_t soundClass) const {
    return mixer_.Factor(row, soundClass);
}

// Read through the selected filter's live parameters; with no filter selected there is no
// absorption.
float CSoundMgr::GetAirAbsorptionHF() const {
    if (!filterState_.active || filterState_.index != 0 || !filterState_.filter) return 0.0f;
    return filterState_.filter->airAbsorptionHF;
}
