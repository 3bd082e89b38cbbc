// The sample game's sounds, heard by a whole engine process: a local game on
// the stepped clock walks to the ambient hum, then through the doorway over
// the pickup, with the sound driver playing into a file. The file is read by
// the tones' frequencies (content/sounds/*.qvwav), window by window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "support/disk_bytes.h"
#include "tests/game/support/game_process.h"
#include "tests/sound/support/wave_reader.h"

using namespace game_test;

namespace {

constexpr double kFrameSeconds = 0.05;
constexpr const char* kFrameMs = "50";
// The hum's tone; the chime's 880 Hz, pitched by the file's variation
// (15 %) and, for the server's copy at the pickup, the game's 5 % more.
constexpr double kHumHz = 110.0;
constexpr double kChimeLowestHz = 880.0 * 0.95 * 0.85;
constexpr double kChimeHighestHz = 880.0 * 1.05 * 1.15;
constexpr double kWindowSeconds = 0.1;
constexpr float kPickupZ = 400.0f;

// From the player start east to the hum's x, south onto the hum (and a rest
// there), back north to the door, which opens, then through the doorway over
// the pickup. Frame counts matter below: the walk to the pickup starts
// kPickupWalkFromEnd frames before the end, the listing comes
// kListingFromEnd frames before it, and the player stands at the hum from
// kNearFromEnd to kNearUntilEnd frames before it (the mark's half).
constexpr const char* kScript = R"(mark start
turn 90
walk forward 30
wait 10
turn 90
walk forward 9
wait 20
mark near
wait 20
turn 180
walk forward 45
wait 10
mark door
use
wait 30
walk forward 25
wait 1
console SoundShowPlayingNames
wait 20
mark through
quit
)";
constexpr int kPickupWalkFromEnd = 1 + 20 + 1 + 25;
constexpr int kListingFromEnd = 1 + 20;
constexpr int kNearFromEnd = 1 + 20 + 25 + 30 + 1 + 10 + 45 + 20;
constexpr int kNearUntilEnd = 1 + 20 + 25 + 30 + 1 + 10 + 45;

// The amplitude of one frequency over a stretch of the file (both channels
// summed), by Goertzel's recurrence.
class ToneMeter {
public:
    explicit ToneMeter(const sound_test::PcmWave& wave) : wave_(wave) {}
    double Seconds() const { return static_cast<double>(Frames()) / wave_.rate; }
    double Level(double from, double hz) const {
        const std::size_t first = static_cast<std::size_t>(std::max(0.0, from) * wave_.rate);
        const std::size_t end = std::min(Frames(), first + static_cast<std::size_t>(kWindowSeconds * wave_.rate));
        if (end <= first) return 0.0;
        const double k = 2.0 * std::cos(2.0 * std::numbers::pi * hz / wave_.rate);
        double s1 = 0.0;
        double s2 = 0.0;
        for (std::size_t i = first; i < end; ++i) {
            const double x = 0.5 * (wave_.samples[i * 2] + wave_.samples[i * 2 + 1]);
            const double s0 = x + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2);
        return 2.0 * std::sqrt(power) / static_cast<double>(end - first);
    }
    // The loudest chime frequency in the window.
    double ChimeLevel(double from) const {
        double loudest = 0.0;
        for (double hz = kChimeLowestHz - 10.0; hz <= kChimeHighestHz + 10.0; hz += 5.0) {
            loudest = std::max(loudest, Level(from, hz));
        }
        return loudest;
    }
    // The mean hum level over whole windows from one time to another.
    double HumOver(double from, double to) const {
        double sum = 0.0;
        int windows = 0;
        for (double at = from; at + kWindowSeconds <= to; at += kWindowSeconds, ++windows) sum += Level(at, kHumHz);
        return windows ? sum / windows : 0.0;
    }

private:
    std::size_t Frames() const { return wave_.samples.size() / 2; }
    const sound_test::PcmWave& wave_;
};

// A tone this strong is there; one this weak is not.
constexpr double kHeard = 200.0;
constexpr double kSilent = 20.0;

TEST(GameSoundProcess, TheHumAndThePickupsChimeAreInTheDriversFileWhereTheWalkPutsThem) {
    GameProcess game;
    const std::string out = (game.Folder() / "sound.wav").string();
    ASSERT_TRUE(game.Start(kScript, {"+GameWorld", "worlds\\sample", "+TraceConsole", "1"},
                           {{"QV_FIXED_FRAME_MS", kFrameMs}, {"QV_SOUND_OUTPUT", "file:" + out}}));
    ASSERT_TRUE(game.Ended()) << game.Errors();
    EXPECT_EQ(game.ExitCode(), 0) << game.Errors();
    const Report report = game.GetReport();
    ASSERT_EQ(report.order, (std::vector<std::string>{"start", "near", "door", "through"})) << game.ReportText();
    EXPECT_TRUE(report.errors.empty()) << Joined(report.errors);
    EXPECT_EQ(report.count, std::optional<std::uint32_t>(1u)) << "the pickup taken";
    EXPECT_GT(report.marks.at("through").own.z, kPickupZ);

    // Sound started over the driver, and while the chime rang both played.
    const std::string printed = game.Errors();
    EXPECT_EQ(printed.find("Sound did not start"), std::string::npos) << printed;
    EXPECT_NE(printed.find("SOUND ENGINE: EAX is supported."), std::string::npos) << printed;
    EXPECT_NE(printed.find("Playing Sound: sounds\\ambient.wav"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Playing Sound: sounds\\pickup.wav"), std::string::npos) << printed;

    const auto bytes = test_bytes::ReadDisk(out);
    sound_test::PcmWave wave;
    ASSERT_TRUE(sound_test::ReadPcmWave(bytes.data(), bytes.size(), &wave)) << bytes.size() << " bytes";
    ASSERT_EQ(wave.channels, 2u);
    const ToneMeter meter(wave);
    const double end = meter.Seconds();
    // The file holds the game's time, frame for frame, however fast it ran.
    EXPECT_NEAR(end, report.framesDrawn * kFrameSeconds, 2 * kFrameSeconds) << report.framesDrawn << " frames";
    const auto fromEnd = [end](int frames) { return end - frames * kFrameSeconds; };

    // The hum from the first window to the last, loudest at its source.
    for (double at = 0.0; at + kWindowSeconds <= end; at += kWindowSeconds) {
        ASSERT_GT(meter.Level(at, kHumHz), kHeard) << "the hum is missing at " << at << " s";
    }
    const double atStart = meter.HumOver(0.0, 2 * kWindowSeconds);
    const double near = meter.HumOver(fromEnd(kNearFromEnd), fromEnd(kNearUntilEnd));
    const double far = meter.HumOver(fromEnd(kListingFromEnd) + 4 * kWindowSeconds, end);
    EXPECT_GT(near, 1.3 * atStart) << "louder at its source than at the player start";
    EXPECT_GT(atStart, 1.3 * far) << "quieter beyond the doorway, 700 units away";

    // The chime: nowhere before the walk to the pickup, then once, and over
    // before the end.
    std::vector<double> rung;
    for (double at = 0.0; at + kWindowSeconds <= end; at += kWindowSeconds) {
        const double level = meter.ChimeLevel(at);
        if (level > kHeard) {
            rung.push_back(at);
        } else if (at < fromEnd(kPickupWalkFromEnd)) {
            EXPECT_LT(level, kSilent) << "a chime at " << at << " s, before the pickup was reached";
        }
    }
    ASSERT_FALSE(rung.empty()) << "no chime";
    EXPECT_GE(rung.front(), fromEnd(kPickupWalkFromEnd));
    // Listed as it started, it gets its voice at the next 100 ms tick.
    EXPECT_LE(rung.front(), fromEnd(kListingFromEnd) + 2 * kWindowSeconds) << "ringing once it was listed";
    EXPECT_LT(rung.back() - rung.front(), 0.5) << "a one-shot of a quarter of a second";
    EXPECT_LT(meter.ChimeLevel(end - kWindowSeconds), kSilent);
}

}  // namespace
