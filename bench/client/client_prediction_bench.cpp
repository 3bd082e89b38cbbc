// Smoothing 2,000 client objects' queued position samples over 600 frames
// of a 60 Hz injected clock, against moving the same objects to the same
// positions with the client manager's move in the same run.
#include <benchmark/benchmark.h>

#include "bench_times.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/client_settings.h"
#include "client/manager/client_mgr.h"
#include "client/prediction/object_prediction.h"
#include "client/session/client_shell.h"
#include "client/support/recording_backend.h"
#include "core/startup/client_globals.h"
#include "objects/base/object_types.h"
#include "objects/base/qv_object.h"
#include "qv_object_create_info.h"
#include "support/temp_folder.h"
#include "support/virtual_clock.h"

namespace {

constexpr std::uint32_t kObjects = 2000;
constexpr std::uint32_t kFrames = 600;
constexpr std::uint32_t kFramesPerSample = 3;  // the server's 20 Hz against 60
constexpr double kFrameSeconds = 1.0 / 60.0;

std::string BesideProgram(const char* name) {
    std::error_code error;
    return (std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / name).string();
}

struct Line {
    QVVector start;
    QVVector velocity;
};

// A client manager over the sample game's client module in a folder of its
// own, a remote session, and the objects; the clock is the program's.
struct Client {
    Client() {
        folder.MakeFolder("tmp");
        folder.MakeFolder("content");
        std::error_code error;
        std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/content/enginemsg.txt", folder.Disk("enginemsg.txt"),
                                   error);
        std::filesystem::copy_file(BesideProgram("GameClient.dll"), folder.Disk("content/GameClient.dll"), error);
        if (error) return;
        folder.WriteFile("content/game.cfg", "\n");
        folder.WriteFile("default.archcfg", "content\n");
        ::setenv("TMPDIR", folder.Disk("tmp").c_str(), 1);
        if (::chdir(folder.Disk().c_str()) != 0) return;
        sys_ClearClientGlobals();
        manager = CreateClientMgr();
        const char* files[] = {"autoexec.cfg", "display.cfg", "settings.cfg"};
        if (!manager || manager->Init(nullptr, 3, files) != QV_OK) return;
        session = std::make_unique<CClientShell>(manager->GetNetMgr(), 2);
        cv::Prediction = 1;
        cv::PredictionHistorySize = 2;
        cl_ResetSmoothingClock();
        for (std::uint32_t i = 0; i < kObjects; ++i) lines.push_back(LineOf(i));
        for (std::uint32_t i = 0; i < kObjects; ++i) {
            ObjectCreateInfo info;
            info.objectType = OBJTYPE_OBJECT;
            info.pos = Path(i, 0.0);
            CQVObject* object = nullptr;
            if (manager->AddObject(static_cast<std::uint16_t>(i), info, &object, true, true) != QV_OK) return;
            objects.push_back(object);
            AddPositionSample(session.get(), *object, info.pos, true, true, 0.0);
        }
        placed.resize(static_cast<std::size_t>(kFrames) * kObjects);
        ok = true;
    }
    ~Client() {
        session.reset();
        if (manager) {
            manager->Term();
            DeleteClientMgr(manager);
        }
    }
    // Each object on a steady line of its own, 50 to 250 units per second;
    // the lines are worked out beforehand, so the frames time only the
    // smoothing.
    static Line LineOf(std::uint32_t i) {
        const float speed = 50.0f + static_cast<float>(i % 5) * 50.0f;
        const float angle = static_cast<float>(i) * 0.7f;
        return {QVVector(static_cast<float>(i % 40) * 20.0f, 0.0f, static_cast<float>(i / 40) * 20.0f),
                QVVector(std::cos(angle) * speed, 0.3f * speed, std::sin(angle) * speed)};
    }
    QVVector Path(std::uint32_t i, double seconds) const {
        return lines[i].start + lines[i].velocity * static_cast<float>(seconds);
    }
    // One client frame: the server's samples when due, then the smoothing.
    void Frame() {
        ++frame;
        const double now = static_cast<double>(frame) * kFrameSeconds;
        advanceTo(now);
        if (frame % kFramesPerSample == 0) {
            for (std::uint32_t i = 0; i < kObjects; ++i) {
                AddPositionSample(session.get(), *objects[i], Path(i, now), false, false, now);
            }
        }
        UpdatePredictedObjects(*session);
    }
    void advanceTo(double seconds) {
        const auto targetMs = static_cast<std::uint64_t>(seconds * 1000.0);
        if (targetMs > advancedMs) {
            clock.AdvanceMs(targetMs - advancedMs);
            advancedMs = targetMs;
        }
    }

    // The sample game sets a render mode at start; it gets a device that
    // draws nothing.
    RecordingBackend backend;
    VirtualClock clock;
    TempFolder folder;
    CClientMgr* manager = nullptr;
    std::unique_ptr<CClientShell> session;
    std::vector<CQVObject*> objects;
    std::vector<Line> lines;
    // Where smoothing put every object in each frame of the last run.
    std::vector<QVVector> placed;
    std::uint64_t frame = 0;
    std::uint64_t advancedMs = 0;
    bool ok = false;
};

Client& TheClient() {
    static Client client;
    return client;
}

// The shared client, or null with the benchmark skipped when it did not start.
Client* StartedClient(benchmark::State& state) {
    Client& client = TheClient();
    if (client.ok) return &client;
    state.SkipWithError("the client did not start");
    return nullptr;
}

void BM_PredictedFrames(benchmark::State& state) {
    Client* const started = StartedClient(state);
    if (!started) return;
    Client& client = *started;
    for (auto _ : state) {
        for (std::uint32_t f = 0; f < kFrames; ++f) {
            client.Frame();
            state.PauseTiming();
            QVVector* const row = &client.placed[static_cast<std::size_t>(f) * kObjects];
            for (std::uint32_t i = 0; i < kObjects; ++i) row[i] = client.objects[i]->pos;
            state.ResumeTiming();
        }
    }
}

// The same objects to the same positions, frame by frame, straight.
void BM_DirectMoves(benchmark::State& state) {
    Client* const started = StartedClient(state);
    if (!started) return;
    Client& client = *started;
    for (auto _ : state) {
        for (std::uint32_t f = 0; f < kFrames; ++f) {
            const QVVector* const row = &client.placed[static_cast<std::size_t>(f) * kObjects];
            for (std::uint32_t i = 0; i < kObjects; ++i) client.manager->MoveObject(client.objects[i], row[i], false, true);
        }
    }
}

BENCHMARK(BM_PredictedFrames)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DirectMoves)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return bench_Main(argc, argv, [](const TimeKeepingReporter& reporter) {
        bench_PrintRatioLine("600 smoothed frames of 2,000 objects / the same moves made directly: %.2fx the time "
                             "(goal at most 1.5x)",
                             bench_TimeRatio(reporter.Time("BM_PredictedFrames"), reporter.Time("BM_DirectMoves")));
    });
}
