// Starting and ending the sound system, and the providers.
#include <cstring>

#include "core/errors/error_report.h"
#include "core/memory/mem.h"
#include "files/file_tables/client_file_mgr.h"
#include "files/resources/resource_table.h"
#include "sound/buffers/sound_buffer.h"
#include "sound/buffers/wave_load_driver.h"
#include "sound/buffers/wave_resource_type.h"
#include "sound/driver/sound_sys_access.h"
#include "sound/instances/sound_instance.h"
#include "sound/sound_mgr.h"

namespace {

// The provider's voices left for other uses, and the 2D voices left out of
// the total.
constexpr std::uint32_t kReserved3DVoices = 2;
constexpr std::uint32_t kReserved2DVoices = 4;
constexpr std::uint16_t kMaxMasterVolume = 100;

// Copies at most size - 1 characters and always ends the result, which strncpy does not do when
// the source fills the buffer: "abcde" into 4 bytes becomes "abc". A null source gives an empty
// name. The size must be at least 1, as size - 1 is used as an index.
void CopyName(char* to, std::size_t size, const char* from) {
    std::strncpy(to, from ? from : "", size - 1);
    to[size - 1] = '\0';
}

// Ends a list made by NewNode. The nodes were built with placement new in mem_Alloc memory, so the
// destructor is called by hand and the block goes back through mem_Free. A null list does nothing.
void FreeList(QVSoundProvider* list) {
    while (list) {
        // The link is read first, because the node is gone after the next two lines.
        QVSoundProvider* const next = list->next;
        list->~QVSoundProvider();
        mem_Free(list);
        list = next;
    }
}

// Copies the id, name and flag but not the link, so a copy never points into the list it was taken
// from; the caller sets next. Returns null when there is no memory.
QVSoundProvider* NewNode(const QVSoundProvider& from) {
    void* const block = mem_Alloc(sizeof(QVSoundProvider));
    if (!block) return nullptr;
    auto* const node = new (block) QVSoundProvider();
    node->id = from.id;
    std::memcpy(node->name, from.name, sizeof node->name);
    node->flag = from.flag;
    return node;
}

}  // namespace

// --- providers ---------------------------------------------------------------------

void CSoundMgr::FreeProviderList() {
    // Clears the built mark and the driver together with the list, so that the next
    // EnumerateProviders call asks the driver again and does not take the empty list for a
    // finished one.
    FreeList(providers_);
    providers_ = nullptr;
    providersBuilt_ = false;
    providersDriver_ = nullptr;
}

// Fills providers_ from the running driver and fails only when there is none. While the list is
// kept, a different enumArgument has no effect, since only the driver is compared.
bool CSoundMgr::EnumerateProviders(std::uint32_t enumArgument) {
    if (!soundSys_) return false;
    // The list is kept, but only for the driver it came from.
    if (providersBuilt_ && providersDriver_ == soundSys_) return true;
    FreeProviderList();
    providersDriver_ = soundSys_;
    soundSys_->BeginProviderEnumeration(enumArgument);
    QVSoundEnumState state;
    // The tail points at the link to be filled next, first the list head and then the next field
    // of the last node. This keeps the driver's order and needs no special case for an empty list.
    QVSoundProvider** tail = &providers_;
    QVSoundProviderId id = 0;
    const char* name = nullptr;
    while (soundSys_->EnumerateProviders(&state, &id, &name)) {
        // An id of 0 stands for "no provider selected" throughout the manager, so such an entry
        // could not be told apart from no choice.
        if (id == 0) continue;
        QVSoundProvider found;
        found.id = id;
        CopyName(found.name, sizeof found.name, name);
        QVSoundProvider* const node = NewNode(found);
        if (!node) break;
        *tail = node;
        tail = &node->next;
    }
    providersBuilt_ = true;
    return true;
}

// Hands the caller a list of its own, to be given back through ReleaseProviderList; the manager's
// list is never exposed. It also works while the sound system is stopped, by starting the driver
// for the length of the call. With checkOpen, providers that cannot be opened are left out.
QVResult CSoundMgr::GetProviderList(QVSoundProvider** list, bool checkOpen, std::uint32_t enumArgument) {
    if (!list) return QV_INVALIDPARAMS;
    *list = nullptr;
    // A stopped system starts the driver only to build the list or to try
    // the providers.
    const bool startHere = !initialised_ && (!providersBuilt_ || checkOpen);
    if (startHere) {
        soundSys_ = GetSoundSys(false);
        if (!soundSys_ || soundSys_->Startup() != 0) {
            // The pointer must be null again on failure, because the other methods take a non-null
            // soundSys_ for a driver they can call.
            soundSys_ = nullptr;
            ForgetSoundSys();
            return QV_ERROR;
        }
    }
    // On a stopped system whose list is already built, and with no check asked for, there is no
    // driver here and the copies come from the kept list alone.
    if (soundSys_) EnumerateProviders(enumArgument);
    QVSoundProvider** tail = list;
    for (const QVSoundProvider* node = providers_; node; node = node->next) {
        if (checkOpen && soundSys_) {
            // Opening is only a test, so each provider is closed again at once.
            if (!soundSys_->OpenProvider(node->id)) continue;
            soundSys_->CloseProvider(node->id);
        }
        QVSoundProvider* const copy = NewNode(*node);
        if (!copy) break;
        *tail = copy;
        tail = &copy->next;
    }
    // Only a driver started by this call is shut down; one that InitSound started goes on running.
    // The provider list stays for later calls.
    if (startHere) {
        soundSys_->Shutdown();
        soundSys_ = nullptr;
        ForgetSoundSys();
    }
    return QV_OK;
}

QVResult CSoundMgr::ReleaseProviderList(QVSoundProvider* list) {
    FreeList(list);
    return QV_OK;
}

// Looks for an exact name in the list built by EnumerateProviders, which must therefore run first.
// On success the provider stays open until TermSound closes it.
bool CSoundMgr::SelectProvider(const char* name) {
    // Cleared before the checks, so each failing path leaves id 0, which the rest of the manager
    // reads as "no 3D sound".
    selectedProvider_ = QVSoundProvider();
    if (!soundSys_ || !name) return false;
    for (const QVSoundProvider* node = providers_; node; node = node->next) {
        if (std::strcmp(node->name, name) != 0) continue;
        if (!soundSys_->OpenProvider(node->id)) return false;
        selectedProvider_.id = node->id;
        std::memcpy(selectedProvider_.name, node->name, sizeof selectedProvider_.name);
        selectedProvider_.flag = node->flag;
        return true;
    }
    return false;
}

// --- voices ------------------------------------------------------------------------------

void CSoundMgr::MakeVoices() {
    voices3DCount_ = 0;
    voices2DCount_ = 0;
    if (selectedProvider_.id != 0) {
        for (std::uint32_t i = 0; i < voices3DWanted_; ++i) {
            HQVSound3D voice = soundSys_->Allocate3DVoice(selectedProvider_.id);
            // Stopping at the first refusal keeps the filled records in one run from index 0, and
            // FreeVoices relies on that when it walks only voices3DCount_ entries.
            if (!voice) break;
            SoundVoiceRecord& record = voices3D_[i];
            record.voice3D = voice;
            soundSys_->Set3DUserData(voice, kSoundVoiceUserMarker, 1);
            // The driver's voice carries the address of its record, so a record must stay at its
            // place in the array as long as the voice exists. The marker set beside it is 1 for 3D
            // voices and 0 for 2D voices.
            soundSys_->Set3DUserData(voice, kSoundVoiceUserRecord, reinterpret_cast<std::uintptr_t>(&record));
            free3D_.PushBack(record.link);
            ++voices3DCount_;
        }
    }
    for (std::uint32_t i = 0; i < voices2DWanted_; ++i) {
        HQVSound2D voice = soundSys_->Allocate2DVoice(output_);
        if (!voice) break;
        SoundVoiceRecord& record = voices2D_[i];
        record.voice2D = voice;
        soundSys_->Set2DUserData(voice, kSoundVoiceUserMarker, 0);
        soundSys_->Set2DUserData(voice, kSoundVoiceUserRecord, reinterpret_cast<std::uintptr_t>(&record));
        free2D_.PushBack(record.link);
        ++voices2DCount_;
    }
}

// Takes the voices from the playing instances first, so that none still holds a voice when the
// driver releases it. It must run before the provider and the output are closed.
void CSoundMgr::FreeVoices() {
    for (std::uint32_t i = 0; i < playingCount_; ++i) {
        if (playing_[i]->HasVoice()) playing_[i]->ReleaseVoice(true);
    }
    for (std::uint32_t i = 0; i < voices3DCount_; ++i) {
        SoundVoiceRecord& record = voices3D_[i];
        // A record is taken off the free list only if it is linked there, so both idle records and
        // others can be handled in the same pass.
        if (record.link.IsLinked()) free3D_.Remove(record.link);
        if (soundSys_ && record.voice3D) soundSys_->Release3DVoice(record.voice3D);
        record.voice3D = nullptr;
    }
    for (std::uint32_t i = 0; i < voices2DCount_; ++i) {
        SoundVoiceRecord& record = voices2D_[i];
        if (record.link.IsLinked()) free2D_.Remove(record.link);
        if (soundSys_ && record.voice2D) soundSys_->Release2DVoice(record.voice2D);
        record.voice2D = nullptr;
    }
    voices3DCount_ = voices2DCount_ = 0;
}

// --- keeping sounds across a new start ---------------------------------------------------

void CSoundMgr::KeepSoundsAcrossInit() {
    for (std::uint32_t i = 0; i < playingCount_; ++i) {
        CSoundInstance* const instance = playing_[i];
        instance->ReleaseVoice(true);
        if (instance->GetBuffer()) instance->GetBuffer()->DetachInstance(instance);
    }
    for (RingLink<CSoundBuffer>* link = buffers_.head.next; link != &buffers_.head; link = link->next) {
        link->item->FreeDriverBuffers();
        link->item->FreeSampleData();
    }
}

// Works in two passes, because instances can be attached only once the buffers have their samples
// again. A buffer that cannot be reloaded is cut off from its resource and file record, and an
// instance that finds no usable buffer is removed.
void CSoundMgr::RestoreKeptSounds() {
    for (RingLink<CSoundBuffer>* link = buffers_.head.next; link != &buffers_.head; link = link->next) {
        CSoundBuffer* const buffer = link->item;
        if (buffer->GetFileRecord() && buffer->Reload() != 0) {
            buffer->SetResource(nullptr);
            buffer->BindFileRecord(nullptr);
        }
    }
    for (std::uint32_t i = 0; i < playingCount_;) {
        CSoundInstance* const instance = playing_[i];
        instance->ReleaseVoice(true);
        ClientFileRecord* const record = instance->GetFileRecord();
        // The buffer is looked up through the file record, since KeepSoundsAcrossInit detached the
        // instance from it. The kind is checked before the pointer is used as a sound buffer.
        auto* const buffer = record ? static_cast<CSoundBuffer*>(record->object) : nullptr;
        if (buffer && record->kind == kClientFileSoundBuffer && buffer->AttachInstance(instance) == 0) {
            ++i;
            continue;
        }
        // The entry that moves into its place is looked at next.
        RemoveInstance(instance);
    }
}

// Cuts the buffers off from the driver and their resources but leaves them in the ring.
void CSoundMgr::ForgetBuffers() {
    for (RingLink<CSoundBuffer>* link = buffers_.head.next; link != &buffers_.head; link = link->next) {
        CSoundBuffer* const buffer = link->item;
        buffer->FreeDriverBuffers();
        buffer->SetResource(nullptr);
    }
}

// --- InitSound and TermSound ---------------------------------------------------------------

QVResult CSoundMgr::InitSound(QVSoundInitInfo* info) {
    if (!info) return QV_INVALIDPARAMS;
    finishedServerSounds_.clear();
    initialising_ = 1;
    initInfo_ = *info;
    initInfo_.reserved276 = 0;
    info->reserved276 = 0;

    const bool keep = (initInfo_.initFlags & kSoundInitKeepSounds) != 0 && playingCount_ > 0;
    // This has to come before TermSound, while the old driver can still take back its voices and
    // buffers.
    if (keep) KeepSoundsAcrossInit();
    if (running_) {
        // Without clearing, the playing list and the buffers stay.
        TermSound(false);
        // TermSound cleared this mark. Without it, a TermSound call on a later failure would
        // return at once, as running_ is not set yet either.
        initialising_ = 1;
    }
    initialised_ = 1;
    enabled_ = 1;
    mixer_.Reset();

    soundSys_ = GetSoundSys(false);
    if (!soundSys_) {
        initialising_ = 0;
        initialised_ = enabled_ = 0;
        return QV_ERROR;
    }
    if (soundSys_->Startup() != 0) {
        TermSound(true);
        return QV_UNABLETOINITSOUND;
    }
    // At this point the field holds the total number of voices asked for; it is replaced by the 2D
    // share further down.
    voices2DWanted_ = static_cast<std::uint8_t>(initInfo_.maxVoices > kMaxSoundVoices ? kMaxSoundVoices
                                                                                      : initInfo_.maxVoices);
    primaryFormat_ = QVWaveFormat();
    primaryFormat_.formatTag = kQVWaveFormatPcm;
    primaryFormat_.channels = 2;
    primaryFormat_.samplesPerSec = initInfo_.sampleRate;
    primaryFormat_.bitsPerSample = initInfo_.bitsPerSample;
    // Bytes for one stereo frame: 2 channels times bits / 8 is bits / 4. With 16 bits that is 4,
    // and at 22050 samples per second the next line gives 88200 bytes per second.
    primaryFormat_.blockAlign = static_cast<std::uint16_t>(initInfo_.bitsPerSample / 4);
    primaryFormat_.avgBytesPerSec = primaryFormat_.blockAlign * initInfo_.sampleRate;
    eightBit_ = (initInfo_.initFlags & kSoundInit8Bit) ? 1 : 0;
    if (soundSys_->OpenOutput(&output_, nullptr, -1, &primaryFormat_) != 0 || !output_) {
        output_ = nullptr;
        TermSound(true);
        return QV_UNABLETOINITSOUND;
    }
    sys_DebugPrint(soundSys_->HasEAX() ? "SOUND ENGINE: EAX is supported.\n" : "SOUND ENGINE: EAX is NOT supported.\n");
    outputPaused_ = resumeFailed_ = 0;

    EnumerateProviders(initInfo_.enumArgument);
    selectedProvider_ = QVSoundProvider();
    if (initInfo_.providerName[0] != '\0' && !SelectProvider(initInfo_.providerName)) {
        // The start goes on without the requested provider. Its name is replaced both for the
        // caller and in the kept copy, while the selected id stays 0, so there will be 2D voices
        // only and no listener.
        CopyName(info->providerName, sizeof info->providerName, kDefaultProviderName);
        info->reserved260[0] = '\0';
        CopyName(initInfo_.providerName, sizeof initInfo_.providerName, kDefaultProviderName);
    }

    const std::uint32_t wanted = voices2DWanted_;
    std::uint32_t wanted3D = 0;
    if (selectedProvider_.id != 0) {
        std::int32_t count = 0;
        soundSys_->GetProviderVoiceCount(selectedProvider_.id, nullptr, &count);
        // A negative count becomes 0. The reserve is taken off only when more than that remains: a
        // provider with 10 voices gives 8, one with 2 keeps both.
        wanted3D = count < 0 ? 0u : static_cast<std::uint32_t>(count);
        if (wanted3D > kMaxSoundVoices) wanted3D = kMaxSoundVoices;
        if (wanted3D > kReserved3DVoices) wanted3D -= kReserved3DVoices;
    }
    // The same rule for 2D voices: a total of 10 leaves 6, while a total of 4 stays 4. The next
    // line then cuts the number so that 2D and 3D voices together do not exceed kMaxSoundVoices.
    std::uint32_t wanted2D = wanted > kReserved2DVoices ? wanted - kReserved2DVoices : wanted;
    if (wanted2D > kMaxSoundVoices - wanted3D) wanted2D = kMaxSoundVoices - wanted3D;
    voices3DWanted_ = static_cast<std::uint8_t>(wanted3D);
    voices2DWanted_ = static_cast<std::uint8_t>(wanted2D);
    MakeVoices();

    if (selectedProvider_.id != 0) {
        listener_ = soundSys_->OpenListener(selectedProvider_.id);
        if (!listener_) {
            TermSound(true);
            return QV_UNABLETOINITLISTENER;
        }
        soundSys_->SetPosition(listener_, 0.0f, 0.0f, 0.0f);
        soundSys_->SetVelocity(listener_, 0.0f, 0.0f, 0.0f);
        // The forward and up vectors kept in the manager are used, so the direction from before a
        // new start carries over, while position and velocity begin at zero.
        soundSys_->SetOrientation(listener_, listenerForward_.x, listenerForward_.y, listenerForward_.z,
                                  listenerUp_.x, listenerUp_.y, listenerUp_.z);
        soundSys_->SetListenerValue(listener_, initInfo_.listenerValue);
        eax_ = soundSys_->HasEAX() ? 1 : 0;
    }

    if (keep) {
        RestoreKeptSounds();
    } else {
        while (playingCount_ > 0) RemoveInstance(playing_[playingCount_ - 1]);
    }

    voicesPlaying_ = voices3DPlaying_ = 0;
    // Zero or a negative factor means "not given" and leaves the present value.
    if (initInfo_.distanceFactor > 0.0f) distanceFactor_ = initInfo_.distanceFactor;
    SetVolume(initInfo_.masterVolume);
    // The caller sees the volume within range: 150 comes back as 100.
    if (info->masterVolume > kMaxMasterVolume) info->masterVolume = kMaxMasterVolume;
    // The time marks and the mixer's clock start from one reading of the driver's clock, so they
    // agree at tick 0.
    lastUpdateTime_ = lastFrameTime_ = nextTickTime_ = soundSys_->GetTime();
    mixer_.SetClock(lastUpdateTime_);
    tick_ = 0;
    deferredFilterPending_ = 0;
    // Set only now that nothing further can fail; until here initialising_ is what lets TermSound
    // clean up.
    running_ = 1;
    initialising_ = 0;

    wavRegistered_ = snd_RegisterWaveType();
    // Loads get the driver only after it is fully set up; TermSound withdraws it as its first
    // step.
    snd_PublishLoadDriver(soundSys_);

    // A limit of 0 means no limit, as MarkLongestPlaying returns early for it.
    for (std::int32_t& limit : classLimits_) limit = 0;
    ResetListenerAndFilters();
    return QV_OK;
}

// Needs a running driver, as soundSys_ is used without a check. The matrix becomes the identity
// with a fourth column of zeros, and holds until UpdateListenerMatrix writes it.
void CSoundMgr::ResetListenerAndFilters() {
    for (std::uint32_t i = 0; i < kSecondaryReverbSlots; ++i) {
        SecondaryReverbSlot& slot = reverbSlots_[i];
        slot.inUse = 0;
        slot.index = static_cast<std::int32_t>(i);
        slot.useCount = 0;
        slot.filterName[0] = '\0';
        soundSys_->EnableSecondaryReverb(static_cast<std::int32_t>(i), true);
    }
    mainFilterName_[0] = '\0';
    for (std::uint32_t row = 0; row < 3; ++row) {
        for (std::uint32_t c = 0; c < 4; ++c) listenerMatrix_[row][c] = row == c ? 1.0f : 0.0f;
    }
}

// Takes everything down in the reverse direction of InitSound. It also serves a start that failed
// halfway, which is why each handle is tested. With clearAll false, the playing list and the
// buffers' resources survive for the next start. The provider list is left alone in both cases.
void CSoundMgr::TermSound(bool clearAll) {
    if (!running_ && !initialising_) return;
    // Loads wait for their driver's run to end before it shuts down.
    snd_PublishLoadDriver(nullptr);
    if (clearAll) {
        // Removing from the end means no other entry has to move.
        while (playingCount_ > 0) {
            CSoundInstance* const instance = playing_[playingCount_ - 1];
            // A sound that gave out a handle and is still in the list was not released by its
            // owner, so it is reported at a debug level of 2 or more.
            if ((instance->GetFlags() & PLAYSOUND_GETHANDLE) && cv::DebugLevel > 1) {
                CSoundBuffer* const buffer = instance->GetBuffer();
                const char* const name = buffer ? buffer->GetFileName() : nullptr;
                if (name) {
                    sys_DebugPrint("Unfreed sound handle %s", name);
                } else {
                    sys_DebugPrint("Unfreed sound handle %p", static_cast<void*>(instance));
                }
            }
            RemoveInstance(instance);
        }
        ForgetBuffers();
    }
    if (soundSys_) {
        for (std::uint32_t i = 0; i < kSecondaryReverbSlots; ++i) {
            soundSys_->EnableSecondaryReverb(static_cast<std::int32_t>(i), false);
        }
    }
    FreeVoices();
    if (soundSys_) {
        // The listener and the provider are closed before the output, and all of them before
        // Shutdown, since each close is a call to the driver.
        if (listener_) soundSys_->CloseListener(listener_);
        if (selectedProvider_.id != 0) soundSys_->CloseProvider(selectedProvider_.id);
        if (output_) soundSys_->CloseOutput(output_);
    }
    listener_ = nullptr;
    selectedProvider_ = QVSoundProvider();
    output_ = nullptr;
    outputPaused_ = resumeFailed_ = 0;
    if (soundSys_) {
        // Buffers keep nothing of the driver past its shut-down.
        for (RingLink<CSoundBuffer>* link = buffers_.head.next; link != &buffers_.head; link = link->next) {
            // After a clearing stop ForgetBuffers has done this already; the pass matters for
            // TermSound(false).
            link->item->FreeDriverBuffers();
        }
        soundSys_->Shutdown();
    }
    soundSys_ = nullptr;
    ForgetSoundSys();
    running_ = initialising_ = initialised_ = enabled_ = 0;
}
