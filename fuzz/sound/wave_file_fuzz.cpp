// A sound buffer made from arbitrary bytes through a memory stream, on the
// recording fake driver's memory, whose decoders answer: the samples must lie
// inside the image, and decoding and freeing must leave nothing behind.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fake_driver/one_driver_factory.h"
#include "fake_driver/recording_sound_sys.h"
#include "files/streams/streams.h"
#include "sound/buffers/sound_buffer.h"
#include "sound/driver/sound_sys_factory.h"
#include "sound/sound_mgr.h"

namespace {

CRecordingSoundSys* StartSound() {
    // Never freed: the sound manager shuts its driver down at exit, after
    // every static of this file is gone.
    auto* const driver = new CRecordingSoundSys();
    auto* const factory = new COneDriverFactory(driver);
    driver->script.decodes = true;
    driver->script.providers.clear();
    SetSoundSysFactory(factory);
    QVSoundInitInfo info;
    info.maxVoices = 4;
    info.sampleRate = 22050;
    info.bitsPerSample = 16;
    info.masterVolume = 100;
    // The 8-bit option: the reduction runs over every 16-bit PCM file.
    info.initFlags = 1;
    if (GetSoundMgr()->InitSound(&info) != QV_OK) __builtin_trap();
    return driver;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CRecordingSoundSys* const driver = StartSound();
    driver->ClearCalls();
    CSoundMgr* const manager = GetSoundMgr();
    IInStream* stream = CreateMemInStream(data, static_cast<std::uint32_t>(size), false);
    CSoundBuffer* const buffer = manager->TakeBuffer();
    if (!stream || !buffer) __builtin_trap();
    if (buffer->InitFromStream(stream) == 0 && buffer->HasData()) {
        const auto* const image = buffer->GetImage();
        const auto* const samples = static_cast<const unsigned char*>(buffer->GetSamples());
        if (samples < image || samples + buffer->GetSampleBytes() > image + buffer->GetImageBytes()) __builtin_trap();
        if (buffer->GetLoopStart() > buffer->GetLoopEnd() || buffer->GetLoopEnd() > buffer->GetDuration()) {
            __builtin_trap();
        }
        volatile unsigned char sum = 0;
        for (std::uint32_t i = 0; i < buffer->GetSampleBytes(); ++i) sum = static_cast<unsigned char>(sum + samples[i]);
        if (buffer->IsCompressed() && buffer->DecompressData() == 0 && !buffer->GetCompanion()) __builtin_trap();
        buffer->FreeSampleData();
    }
    SafeReleaseStream(&stream);
    manager->GiveBuffer(buffer);
    return 0;
}
