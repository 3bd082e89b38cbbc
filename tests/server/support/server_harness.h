// A local server for tests, fuzz targets and benchmarks, played the way the
// client session plays it but without a client: a temporary working folder
// with the engine messages and a content archive, the engine clock replaced
// by a virtual one that moves only when a frame is run, the server made and
// started as the client session starts a local game, fake clients on paired
// local drivers, and the server ended again through its Term.
//
// One harness at a time per process: it changes the working folder, $TMPDIR
// (where module copies go) and the clock. As the client does before a
// local game, it joins the engine variable table and starts the physics
// kit, and it stands in for the client session the server calls into.
// Failures come back as results, so programs without a test framework can
// drive it too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/owned.h"
#include "qv_result.h"
#include "support/temp_folder.h"
#include "support/virtual_clock.h"
#include "tests/server/support/fake_client.h"

class CQVObject;
class CServerMgr;

// The test modules (tests/server/modules/), built next to the test programs.
namespace test_modules {
inline constexpr const char* kRecording = "TestServer.dll";
inline constexpr const char* kNoClasses = "TestServerNoClasses.dll";
inline constexpr const char* kNoSetup = "TestServerNoSetup.dll";
inline constexpr const char* kNoShell = "TestServerNoShell.dll";
inline constexpr const char* kShellV3 = "TestServerShellV3.dll";
inline constexpr const char* kInitFails = "TestServerInitFails.dll";
inline constexpr const char* kNoArray = "TestServerNoArray.dll";
inline constexpr const char* kTooMany = "TestServerTooMany.dll";
inline constexpr const char* kLoop = "TestServerLoop.dll";
inline constexpr const char* kNullEntry = "TestServerNullEntry.dll";
inline constexpr const char* kTooSmall = "TestServerTooSmall.dll";
inline constexpr const char* kLongName = "TestServerLongName.dll";
// The sample game's own module.
inline constexpr const char* kSampleGame = "GameServer.dll";
}  // namespace test_modules

// The world the harness packs with every module: the small box world.
inline constexpr const char* kHarnessWorld = "worlds\\box.World00p";
// The sample world of the sample content archive.
inline constexpr const char* kSampleWorld = "worlds\\sample.World00p";
// What the client session passes when it loads a world.
inline constexpr std::uint32_t kSessionWorldFlags = 3;
// What the client session hands the server as the application GUID.
inline constexpr std::uint8_t kHarnessAppGuid[16] = {0x51, 0x56, 0x20, 0x74, 0x65, 0x73, 0x74, 0x20,
                                                     0x67, 0x61, 0x6D, 0x65, 0x00, 0x01, 0x02, 0x03};

struct ArchiveMember {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// A call the server made into the client session, with whether the
// resource loader was paused at that moment.
struct LocalClientCall {
    std::string name;
    bool loaderPaused;
};

class ServerHarness {
public:
    ServerHarness();
    // Stops the server, unmounts the content, puts the folder and the clock back.
    ~ServerHarness();
    ServerHarness(const ServerHarness&) = delete;
    ServerHarness& operator=(const ServerHarness&) = delete;

    // The bytes of a module built next to the running program (empty when
    // there is none).
    static std::vector<std::uint8_t> ModuleBytes(const char* file);
    static std::string ModulePath(const char* file);

    // Packs the members into a new archive of the working folder and mounts
    // it; false, with the reason, when that fails.
    bool MountArchive(const std::vector<ArchiveMember>& members, std::string* error = nullptr);
    // An archive with the module as "GameServer.dll" and the harness world.
    bool MountModule(const char* moduleFile, std::string* error = nullptr);
    // The module as a loose "GameServer.dll" in a folder of its own, mounted
    // as a tree: loaded in place, never copied.
    bool MountLooseModule(const char* moduleFile);
    // The sample content archive built next to the running program; mount
    // it before a module, which then shadows the sample game's.
    bool MountSampleContent();
    // The server part of a world: a header with the tag, the version and
    // the object count.
    static std::vector<std::uint8_t> ServerWorldHeader(std::uint32_t tag, std::uint32_t version,
                                                       std::uint32_t objectCount);
    // A server part without objects.
    static std::vector<std::uint8_t> EmptyServerWorld();
    // The server object of that name, or null.
    static CQVObject* FindNamed(const CServerMgr& server, const char* name);

    // The client session's own making of its server: 1 while one exists; else the
    // server is made and initialised (a local game when hosted is false) and
    // given the application GUID; 50, reported, when that fails.
    QVResult CreateServer(bool hosted = false);
    // CreateServer, then the server module and listening on "local" with
    // "Drossvale Session": 0, the code of CreateServer, or 49 (QV_SERVERERROR)
    // when the module or listening fails (the server is kept to be looked at).
    QVResult StartLocal(bool hosted = false);
    // Advances the clock by ms, runs the server's frame at the new time (held,
    // as a client whose window is inactive holds it), then lets every fake
    // client take what arrived. The frame's result.
    QVResult Frame(std::uint32_t ms, bool hold = false);
    // A new fake client, paired with a free local driver of the server (one
    // more is added to the server for each client after the first). The
    // connection is made on the next frames.
    FakeClient& AddClient();
    // Loads the world as the client session does, at the clock's time.
    QVResult LoadWorld(const char* name, std::uint32_t flags = kSessionWorldFlags);
    // The module mounted, a local game started and the harness world loaded
    // and running: 0, QV_ERROR when the module cannot be mounted, or the
    // first failing step's code.
    QVResult StartRunningWorld(const char* moduleFile);
    // Ends the server through its Term and deletes it; fake clients lose
    // their connection. Nothing without a server.
    void Stop();
    // Starts the resource manager with its loader thread, as a client does
    // with "BackgroundResourceLoading" set; it ends with the harness.
    bool StartBackgroundLoader();
    // The calls the server made into the client session, in order.
    const std::vector<LocalClientCall>& LocalClientCalls() const { return localClientCalls_; }

    CServerMgr* Server() const { return server_.get(); }
    // The server's error text.
    std::u16string ErrorText() const;
    const std::vector<std::unique_ptr<FakeClient>>& Clients() const { return clients_; }
    VirtualClock& Clock() { return clock_; }
    const TempFolder& Folder() const { return folder_; }
    // Where extracted module copies go.
    std::string CopyFolder() const { return folder_.Disk("tmp"); }

private:
    TempFolder folder_;
    VirtualClock clock_;
    std::string previousFolder_;
    std::string previousTmp_;
    bool hadTmp_ = false;
    std::uint32_t archives_ = 0;
    bool startedLoader_ = false;
    std::vector<LocalClientCall> localClientCalls_;
    QVOwned<CServerMgr> server_;
    std::vector<std::unique_ptr<FakeClient>> clients_;
};
