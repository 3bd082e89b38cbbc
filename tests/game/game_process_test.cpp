// The sample game played by whole engine processes, headless: a local game
// on the stepped clock walking a scripted path through the sample world, and
// a hosted game joined by a second process over UDP, straight and through a
// lossy proxy. What each process saw comes from its report.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/disk_bytes.h"
#include "tests/game/support/game_process.h"
#include "tools/udp/udp_lossy_proxy.h"

using namespace std::chrono_literals;
using test_bytes::ReadDisk;
using namespace game_test;

namespace {

// The sample world's source (content/worlds/sample.qvworld) and the game's
// rules, as far as the marks depend on them.
constexpr float kHalfWidth = 16.0f;   // the player's box
constexpr float kHalfHeight = 24.0f;
constexpr float kWestWallX = -512.0f;  // the outer walls' inner faces
constexpr float kNorthWallZ = 512.0f;
constexpr float kTopStepHeight = 72.0f;  // x -352..-320
constexpr float kLiftTop = 8.0f;         // x 300..400, z 0..100, at y 4
constexpr float kLiftTravel = 128.0f;
const float kDoorCentre[3] = {0.0f, 64.0f, 208.0f};
constexpr float kDoorTravel = 128.0f;
constexpr float kDoorwayHalfWidth = 32.0f;
constexpr std::uint32_t kModel = 1;
constexpr std::uint32_t kWorldModel = 2;

// A port nothing listens on at the moment.
std::uint16_t FreeUdpPort() {
    const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (probe < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    std::uint16_t port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(probe);
    return port;
}

const Seen* FindObject(const Mark& mark, std::uint32_t type, const Vec& at, float tolerance) {
    for (const Seen& seen : mark.objects) {
        if (seen.type == type && std::fabs(seen.position.x - at.x) <= tolerance &&
            std::fabs(seen.position.y - at.y) <= tolerance && std::fabs(seen.position.z - at.z) <= tolerance) {
            return &seen;
        }
    }
    return nullptr;
}

// The path through the sample world, in frames of 16 ms: into the west wall,
// up the steps, onto the lift, to the door (used), through the doorway over
// the pickup to the north wall.
constexpr const char* kPath = R"(# west into the outer wall
turn -90
walk forward 156
wait 31
mark wall
# south along it, then east up the steps
turn -90
walk forward 72
wait 62
turn -90
walk forward 89
wait 62
mark steps
# north off the steps, east, then north onto the lift
turn -90
walk forward 69
wait 62
turn 90
walk forward 222
wait 62
turn -90
walk forward 66
wait 188
mark lift
# west off it, north to the door, use it
turn -90
walk forward 53
wait 94
turn 90
walk forward 31
wait 31
use
wait 94
mark door
# through the doorway, over the pickup, to the north wall
walk forward 188
wait 31
mark through
quit
)";

TEST(GameProcess, ALocalGameWalksTheScriptedPath) {
    GameProcess game;
    ASSERT_TRUE(game.Start(kPath, {"+GameWorld", "worlds\\sample"}, {{"QV_FIXED_FRAME_MS", "16"}}));
    ASSERT_TRUE(game.Ended()) << game.Errors();
    EXPECT_EQ(game.ExitCode(), 0) << game.Errors();
    const Report report = game.GetReport();
    ASSERT_EQ(report.order, (std::vector<std::string>{"wall", "steps", "lift", "door", "through"}))
        << game.ReportText() << game.Errors();
    EXPECT_TRUE(report.errors.empty()) << Joined(report.errors);
    constexpr float kNear = 0.2f;  // the movement's back-off from what it hits

    const Mark& wall = report.marks.at("wall");
    EXPECT_NEAR(wall.own.x, kWestWallX + kHalfWidth, kNear) << "held by the wall";
    EXPECT_NEAR(wall.own.y, kHalfHeight, kNear);
    EXPECT_NEAR(wall.own.z, -200.0f, kNear) << "straight from the player start";

    const Mark& steps = report.marks.at("steps");
    EXPECT_NEAR(steps.own.y, kTopStepHeight + kHalfHeight, kNear) << "on the top step";
    EXPECT_GT(steps.own.x, -352.0f - kHalfWidth);
    EXPECT_LT(steps.own.x, -320.0f + kHalfWidth);

    const Mark& lift = report.marks.at("lift");
    EXPECT_NEAR(lift.own.y, kLiftTop + kLiftTravel + kHalfHeight, kNear) << "riding the lift at its top";
    EXPECT_GT(lift.own.x, 300.0f);
    EXPECT_LT(lift.own.x, 400.0f);
    EXPECT_NE(FindObject(lift, kWorldModel, {350.0f, 4.0f + kLiftTravel, 50.0f}, 0.01f), nullptr)
        << "the lift up by its full travel";

    const Mark& door = report.marks.at("door");
    const Vec open{kDoorCentre[0], kDoorCentre[1] + kDoorTravel, kDoorCentre[2]};
    EXPECT_NE(FindObject(door, kWorldModel, open, 0.01f), nullptr) << "the door up by its full travel";

    const Mark& through = report.marks.at("through");
    EXPECT_NEAR(through.own.z, kNorthWallZ - kHalfWidth, kNear) << "beyond the doorway, at the north wall";
    EXPECT_LT(std::fabs(through.own.x), kDoorwayHalfWidth - kHalfWidth);
    EXPECT_NE(FindObject(door, kModel, {0.0f, 0.0f, 400.0f}, 0.01f), nullptr) << "the pickup before";
    EXPECT_EQ(FindObject(through, kModel, {0.0f, 0.0f, 400.0f}, 0.01f), nullptr) << "and gone after";
    EXPECT_EQ(report.count, std::optional<std::uint32_t>(1u));
    // The recording device stands for a screen: every frame of the walk is
    // drawn through the camera.
    EXPECT_GT(report.framesDrawn, 500u);
}

TEST(GameProcess, ABadScriptLineStopsTheScriptWithItsNumber) {
    GameProcess game;
    ASSERT_TRUE(game.Start("mark start\nwait 2\nwalk sideways 5\nmark never\n", {"+GameWorld", "worlds\\sample"},
                           {{"QV_FIXED_FRAME_MS", "50"}}));
    ASSERT_TRUE(game.Ended()) << game.Errors();
    EXPECT_EQ(game.ExitCode(), 0) << game.Errors();
    const Report report = game.GetReport();
    EXPECT_EQ(report.order, std::vector<std::string>{"start"}) << game.ReportText();
    ASSERT_EQ(report.errors.size(), 1u) << game.ReportText();
    EXPECT_EQ(report.errors[0].rfind("line 3: ", 0), 0u) << report.errors[0];
}

// q and -q are one rotation.
bool SameRotation(const Seen& a, const Seen& b, float tolerance) {
    float dot = 0.0f;
    for (int i = 0; i < 4; ++i) dot += a.rotation[i] * b.rotation[i];
    return std::fabs(dot) >= 1.0f - tolerance;
}

// Both reports list the same objects at the same places, matched one to one
// by type and position, each turned the same way.
void ExpectSameViews(const Mark& host, const Mark& joiner, float tolerance) {
    EXPECT_EQ(host.objects.size(), joiner.objects.size());
    std::vector<bool> taken(joiner.objects.size(), false);
    for (const Seen& seen : host.objects) {
        bool found = false;
        for (std::size_t i = 0; i < joiner.objects.size() && !found; ++i) {
            const Seen& other = joiner.objects[i];
            if (taken[i] || other.type != seen.type) continue;
            if (std::fabs(other.position.x - seen.position.x) <= tolerance &&
                std::fabs(other.position.y - seen.position.y) <= tolerance &&
                std::fabs(other.position.z - seen.position.z) <= tolerance) {
                taken[i] = found = true;
                // Remote clients get compressed rotations.
                EXPECT_TRUE(SameRotation(seen, other, 1e-3f)) << "type " << seen.type << " turned apart";
            }
        }
        EXPECT_TRUE(found) << "type " << seen.type << " at " << seen.position.x << " " << seen.position.y << " "
                           << seen.position.z << " is not in the joiner's view";
    }
}

// The host walks off the start, waits for the joiner's player (its own, the
// pickup's and the joiner's Models), lets it walk and rest, then marks what
// it sees; the joiner walks its own way and marks once it rests. Both run on
// the system clock, so the frames are capped.
constexpr const char* kHostScript = "walk forward 30\nwaitfor 1 3 6000\nwait 300\nmark end\nwait 50\nquit\n";
constexpr const char* kJoinerScript = "turn 90\nwalk forward 30\nwait 150\nmark end\nwait 6000\nquit\n";

void PlayHostedAndJoined(std::uint16_t hostPort, std::uint16_t joinPort, CUdpLossyProxy* proxy) {
    GameProcess host;
    ASSERT_TRUE(host.Start(kHostScript, {"+GameMode", "host", "+GameWorld", "worlds\\sample", "+GamePort",
                                         std::to_string(hostPort), "+MaxFPS", "100"}));
    GameProcess joiner;
    ASSERT_TRUE(joiner.Start(kJoinerScript, {"+GameMode", "connect", "+GameAddress", "127.0.0.1", "+GamePort",
                                             std::to_string(joinPort), "+MaxFPS", "100"}));
    ASSERT_TRUE(host.Ended()) << host.Errors();
    ASSERT_TRUE(joiner.Ended()) << joiner.Errors();
    EXPECT_EQ(host.ExitCode(), 0) << host.Errors();
    EXPECT_EQ(joiner.ExitCode(), 0) << joiner.Errors();
    const Report hostReport = host.GetReport();
    const Report joinerReport = joiner.GetReport();
    ASSERT_EQ(hostReport.marks.count("end"), 1u) << host.ReportText() << host.Errors();
    ASSERT_EQ(joinerReport.marks.count("end"), 1u) << joiner.ReportText() << joiner.Errors();
    EXPECT_TRUE(hostReport.errors.empty()) << Joined(hostReport.errors);
    // Remote clients get packed positions: a sixteenth of a unit apart at most.
    ExpectSameViews(hostReport.marks.at("end"), joinerReport.marks.at("end"), 0.1f);
    if (proxy) {
        const UdpProxyCounts counts = proxy->GetCounts();
        EXPECT_GT(counts.droppedToHost, 0u);
        EXPECT_GT(counts.droppedToClients, 0u);
    }
}

TEST(GameProcess, AJoinerSeesWhatTheHostSees) {
    const std::uint16_t port = FreeUdpPort();
    ASSERT_NE(port, 0u);
    PlayHostedAndJoined(port, port, nullptr);
}

// A proxy in front of a host on 127.0.0.1, losing that share each way, with
// up to 20 ms of jitter (reordering), seeded.
bool StartLossyProxy(CUdpLossyProxy& proxy, std::uint16_t hostPort, double loss) {
    UdpAddress host;
    host.bytes[0] = 127;
    host.bytes[3] = 1;
    host.port = hostPort;
    UdpProxyFaults faults;
    faults.loss = loss;
    faults.jitterMs = 20;
    faults.seed = 49;
    return proxy.Start(host, faults);
}

TEST(GameProcess, AJoinerThroughALossyLinkSeesWhatTheHostSees) {
    const std::uint16_t port = FreeUdpPort();
    ASSERT_NE(port, 0u);
    CUdpLossyProxy proxy;
    ASSERT_TRUE(StartLossyProxy(proxy, port, 0.05));
    PlayHostedAndJoined(port, proxy.GetPort(), &proxy);
    proxy.Stop();
}

// The annex world's source (content/worlds/annex.qvworld): where its
// player starts, on its floor.
const Vec kAnnexStart{128.0f, kHalfHeight, -64.0f};
constexpr const char* kAnnexName = "annex.qvar";

std::string AnnexArchive() { return std::string(QV_TEST_BINARY_DIR) + "/bin/" + kAnnexName; }

std::uint32_t Crc32(const std::vector<std::uint8_t>& bytes) {
    return static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

// The archives below a folder by the name of their id folder.
std::map<std::string, std::filesystem::path> ArchivesBelow(const std::filesystem::path& folder) {
    std::map<std::string, std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::filesystem::path archive = entry.path() / kAnnexName;
        if (entry.is_directory() && std::filesystem::exists(archive)) found[entry.path().filename().string()] = archive;
    }
    return found;
}

// The host runs a world from an archive the joiner lacks: the joiner fetches
// it from the host, mounts it and only then enters that world.
void FetchTheAnnexAndEnterIt(std::uint16_t port, std::uint16_t joinPort) {
    GameProcess host;
    ASSERT_TRUE(host.Start("waitfor 1 2 6000\nwait 200\nquit\n",
                           {"-arch", AnnexArchive(), "+GameMode", "host", "+GameWorld", "worlds\\annex", "+GamePort",
                            std::to_string(port), "+MaxFPS", "100"}));
    GameProcess joiner;
    ASSERT_TRUE(joiner.Start("wait 20\nmark end\nquit\n", {"+GameMode", "connect", "+GameAddress", "127.0.0.1",
                                                              "+GamePort", std::to_string(joinPort), "+MaxFPS", "100"}));
    ASSERT_TRUE(joiner.Ended()) << joiner.Errors();
    ASSERT_TRUE(host.Ended()) << host.Errors();
    EXPECT_EQ(host.ExitCode(), 0) << host.Errors();
    EXPECT_EQ(joiner.ExitCode(), 0) << joiner.Errors();

    const Report report = joiner.GetReport();
    EXPECT_TRUE(report.errors.empty()) << Joined(report.errors);
    // The engine names the world by its file.
    EXPECT_EQ(report.worlds, std::vector<std::string>{"worlds\\annex.World00p"}) << joiner.ReportText();
    ASSERT_EQ(report.marks.count("end"), 1u) << joiner.ReportText() << joiner.Errors();
    const Vec own = report.marks.at("end").own;
    EXPECT_NEAR(own.x, kAnnexStart.x, 0.2f) << "standing on the annex's player start";
    EXPECT_NEAR(own.y, kAnnexStart.y, 0.2f);
    EXPECT_NEAR(own.z, kAnnexStart.z, 0.2f);

    // The copy lands in the folder of the archive's id, the host's copy of
    // which sits in the folder of the same name, and is the host's archive
    // byte for byte as far as its size and CRC tell.
    const auto downloaded = ArchivesBelow(joiner.Folder() / "Downloads");
    const auto offered = ArchivesBelow(host.Folder() / "Custom" / "CompressedArch");
    ASSERT_EQ(downloaded.size(), 1u) << joiner.Errors();
    ASSERT_EQ(offered.size(), 1u) << host.Errors();
    EXPECT_EQ(downloaded.begin()->first, offered.begin()->first);
    EXPECT_EQ(downloaded.begin()->first.size(), 32u);
    const std::vector<std::uint8_t> original = ReadDisk(AnnexArchive());
    const std::vector<std::uint8_t> copy = ReadDisk(downloaded.begin()->second.string());
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(copy.size(), original.size());
    EXPECT_EQ(Crc32(copy), Crc32(original));
    // What came over the wire is the host's compressed copy, whole.
    const std::uintmax_t sent = std::filesystem::file_size(offered.begin()->second);
    EXPECT_LT(sent, original.size());
    EXPECT_EQ(report.downloads, std::vector<std::string>{std::string(kAnnexName) + " " + std::to_string(sent)})
        << joiner.ReportText();
    for (const auto& entry : std::filesystem::directory_iterator(joiner.Folder() / "Downloads")) {
        EXPECT_TRUE(entry.is_directory()) << entry.path() << " left behind";
    }
}

TEST(GameProcess, AJoinerFetchesTheHostsWorldArchiveAndEntersIt) {
    const std::uint16_t port = FreeUdpPort();
    ASSERT_NE(port, 0u);
    FetchTheAnnexAndEnterIt(port, port);
}

// The archive's chunks are guaranteed messages: lost and reordered ones are
// sent again and put back in order.
TEST(GameProcess, AJoinerFetchesTheHostsWorldArchiveThroughALossyLink) {
    const std::uint16_t port = FreeUdpPort();
    ASSERT_NE(port, 0u);
    // The whole join is a few dozen datagrams: a fifth lost each way.
    CUdpLossyProxy proxy;
    ASSERT_TRUE(StartLossyProxy(proxy, port, 0.2));
    FetchTheAnnexAndEnterIt(port, proxy.GetPort());
    const UdpProxyCounts counts = proxy.GetCounts();
    proxy.Stop();
    EXPECT_GT(counts.droppedToHost + counts.droppedToClients, 0u) << counts.forwarded << " forwarded";
}

}  // namespace
