// 255 looping 3D sounds (the playing list's limit) on fixed circles around a
// listener that walks its own circle, 32 3D voices, the real driver on its
// loopback output. Each iteration is one 100 ms pass: CSoundMgr::Update
// against a reference that does what any mixer must for the same result:
// each sound's distance and gain to the listener, the 32 loudest picked,
// and on their sources the positions, velocities, gains and pitches set
// straight through OpenAL. Moving the sounds and the listener, and
// rendering the 100 ms that make the driver's clock tick, are not timed.
// The goal is at most 1.2 times the reference's time.
#include <benchmark/benchmark.h>

#include "bench_times.h"

#include <AL/al.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "files/manager/file_mgr.h"
#include "files/resources/resource_mgr.h"
#include "modules/sound_driver/sound_sys.h"
#include "modules/sound_driver/test_hooks.h"
#include "sound/driver/sound_sys_factory.h"
#include "sound/instances/sound_instance.h"
#include "sound/sound_client_hooks.h"
#include "sound/sound_mgr.h"
#include "sound/sound_settings.h"
#include "tests/sound/support/one_driver_factory.h"
#include "support/temp_folder.h"
#include "tools/wave/wave_writer.h"

namespace {

constexpr std::uint32_t kSounds = kMaxPlayingSounds;
constexpr std::uint32_t kVoices = 32;
constexpr std::uint32_t kPassMs = 100;
constexpr float kInner = 50.0f;
constexpr float kOuter = 2000.0f;
constexpr std::uint32_t kRate = 44100;

struct NoLoadContext final : IResourceLoadContext {
    void AddRef() override {}
    void Release() override {}
};

// Sound i's place on its circle at pass n.
QVVector SoundAt(std::uint32_t i, std::uint32_t n) {
    const float radius = 100.0f + static_cast<float>(i % 17) * 90.0f;
    const float angle = static_cast<float>(i) * 0.61f + static_cast<float>(n) * 0.02f * (i % 2 ? 1.0f : -1.0f);
    return {radius * std::cos(angle), static_cast<float>(i % 5) * 20.0f, radius * std::sin(angle)};
}

QVVector ListenerAt(std::uint32_t n) {
    const float angle = static_cast<float>(n) * 0.01f;
    return {300.0f * std::cos(angle), 0.0f, 300.0f * std::sin(angle)};
}

// The driver, the files and the sound manager with its 255 sounds playing.
class Scene {
public:
    Scene() : factory_(&driver_) {
        ::setenv(snddrv::kOutputEnvVar, "loopback", 1);
        before_ = SetSoundSysFactory(&factory_);
        folder_.MakeFolder("content");
        GetFileMgr().AddTree(folder_.Disk("content").c_str());
        const std::vector<std::uint8_t> tone = wave_Write(wave_Pcm16(std::vector<std::int16_t>(kRate, 800), 1, kRate));
        folder_.WriteFile("content/tone.wav", std::string(tone.begin(), tone.end()));
        GetResourceMgr().Init(false);
        GetResourceMgr().SetLoadContext(&context_);
        SoundClientHooks hooks;
        hooks.hasClientManager = [] { return true; };
        snd_SetClientHooks(hooks);
        cv::SoundMaxHardwareSounds = kVoices;
        QVSoundInitInfo init;
        std::strncpy(init.providerName, snddrv::kProviderName, sizeof init.providerName - 1);
        init.maxVoices = 255;
        init.sampleRate = kRate;
        init.bitsPerSample = 16;
        init.masterVolume = 100;
        init.distanceFactor = 1.0f;
        ok_ = Mgr().InitSound(&init) == QV_OK && Mgr().Get3DVoiceCount() >= kVoices;
        for (std::uint32_t i = 0; ok_ && i < kSounds; ++i) {
            PlaySoundInfo info;
            info.flags = PLAYSOUND_3D | PLAYSOUND_LOOP | PLAYSOUND_GETHANDLE;
            std::strcpy(info.fileName, "tone.wav");
            info.innerRadius = kInner;
            info.outerRadius = kOuter;
            info.pitch = 1.0f;
            info.priority = static_cast<std::uint8_t>(i % 3);
            info.position = SoundAt(i, 0);
            HQVSoundHandle handle = nullptr;
            ok_ = Mgr().PlayClientSound(&info, &handle) == QV_OK && handle;
            handles_.push_back(handle);
        }
    }
    ~Scene() {
        Mgr().TermSound(true);
        Mgr().ForgetProviders();
        snd_SetClientHooks(SoundClientHooks{});
        if (CResource* const resource = GetResourceMgr().FindResource("tone.wav")) {
            while (resource->GetLoadCount() > 0) GetResourceMgr().UnloadResource(resource);
            resource->Release();
        }
        GetResourceMgr().Term();
        GetFileMgr().Term();
        SetSoundSysFactory(before_);
        ::unsetenv(snddrv::kOutputEnvVar);
    }

    bool Ok() const { return ok_; }
    CSoundMgr& Mgr() { return *GetSoundMgr(); }
    // What the game does before the pass: every sound and the listener move.
    void Move(std::uint32_t n) {
        for (std::uint32_t i = 0; i < kSounds; ++i) {
            const QVVector at = SoundAt(i, n);
            Mgr().SetSoundPosition(handles_[i], &at, false);
        }
        const QVVector listener = ListenerAt(n);
        const QVRotation facing;
        Mgr().SetListener(false, &listener, &facing, false);
    }
    // The driver's clock runs with what the loopback output rendered.
    void Render() {
        snddrv::TestHooks()->render(kPassMs + 1, frames_.data(), static_cast<std::uint32_t>(frames_.size() / 2));
    }

private:
    snddrv::CSoundSys driver_;
    OneDriverFactory factory_;
    ISoundSysFactory* before_ = nullptr;
    NoLoadContext context_;
    TempFolder folder_;
    std::vector<HQVSoundHandle> handles_;
    std::vector<std::int16_t> frames_ = std::vector<std::int16_t>(kRate);
    bool ok_ = false;
};

void BM_SoundMgrUpdate(benchmark::State& state) {
    Scene scene;
    if (!scene.Ok()) {
        state.SkipWithError("the sound system did not start");
        return;
    }
    std::uint32_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.Move(++n);
        scene.Render();
        state.ResumeTiming();
        scene.Mgr().Update();
    }
    state.counters["voices"] = scene.Mgr().Get3DVoicesPlaying();
}
BENCHMARK(BM_SoundMgrUpdate)->Unit(benchmark::kMicrosecond);

// The same sounds and listener, and 32 sources of the same context set by hand.
void BM_DirectOpenAL(benchmark::State& state) {
    Scene scene;
    if (!scene.Ok()) {
        state.SkipWithError("the sound system did not start");
        return;
    }
    ALuint sources[kVoices] = {};
    alGenSources(kVoices, sources);
    std::vector<QVVector> positions(kSounds);
    std::vector<QVVector> previous(kSounds);
    struct Heard {
        float gain;
        std::uint32_t sound;
    };
    std::vector<Heard> heard(kSounds);
    std::uint32_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++n;
        for (std::uint32_t i = 0; i < kSounds; ++i) positions[i] = SoundAt(i, n);
        const QVVector listener = ListenerAt(n);
        scene.Render();
        state.ResumeTiming();
        for (std::uint32_t i = 0; i < kSounds; ++i) {
            const float d = (positions[i] - listener).Mag();
            const float f = d <= kInner ? 1.0f : (d >= kOuter ? 0.0f : 1.0f - (d - kInner) / (kOuter - kInner));
            heard[i] = {f + static_cast<float>(i % 3), i};
        }
        std::partial_sort(heard.begin(), heard.begin() + kVoices, heard.end(),
                          [](const Heard& a, const Heard& b) { return a.gain > b.gain; });
        for (std::uint32_t v = 0; v < kVoices; ++v) {
            const std::uint32_t i = heard[v].sound;
            const QVVector rel = positions[i] - listener;
            const QVVector velocity = (positions[i] - previous[i]) * (1000.0f / kPassMs);
            alSource3f(sources[v], AL_POSITION, rel.x, rel.y, -rel.z);
            alSource3f(sources[v], AL_VELOCITY, velocity.x, velocity.y, -velocity.z);
            alSourcef(sources[v], AL_GAIN, heard[v].gain - static_cast<float>(i % 3));
            alSourcef(sources[v], AL_PITCH, 1.0f);
        }
        std::copy(positions.begin(), positions.end(), previous.begin());
        benchmark::DoNotOptimize(heard.data());
    }
    alDeleteSources(kVoices, sources);
}
BENCHMARK(BM_DirectOpenAL)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_Main(argc, argv, [](const TimeKeepingReporter& reporter) {
        bench_PrintRatioLine("CSoundMgr::Update pass / the same voices set through OpenAL: %.2fx the time (goal <= 1.2x)",
                             bench_TimeRatio(reporter.Time("BM_SoundMgrUpdate"), reporter.Time("BM_DirectOpenAL")));
    });
}
