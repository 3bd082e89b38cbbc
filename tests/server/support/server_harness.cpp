/*
 * Sets up the process-wide state a local server needs, drives the server by hand and undoes the
 * setup in an order that keeps each part alive while others use it. Content has to be mounted
 * before StartLocal, which creates the server, loads its module from the mounted files and
 * listens; LoadWorld and Frame then pass it the virtual time. Fake clients outlive the server, so
 * a test can still look at them after Stop.
 */
#include "tests/server/support/server_harness.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "client/engine_settings.h"
#include "client/session/local_server.h"
#include "core/base/hash_table.h"
#include "core/errors/error_report.h"
#include "files/manager/file_mgr.h"
#include "files/resources/resource_mgr.h"
#include "net/manager/net_driver.h"
#include "net/manager/net_mgr.h"
#include "server/manager/local_client.h"
#include "server/manager/server_mgr.h"
#include "server/objects/server_world_file.h"
#include "support/disk_bytes.h"
#include "tools/archive/archive_writer.h"
#include "tools/world/box_world.h"
#include "tools/world/world_writer.h"
#include "world/file/world_shared_bsp.h"
#include "world/physics/physics_system.h"

namespace fs = std::filesystem;

namespace {

// The hooks carry no state of their own, so they reach the current harness's list through this
// pointer; while it is null, calls are not noted.
std::vector<LocalClientCall>* g_localClientCalls = nullptr;

void NoteLocalClientCall(const char* name) {
    if (g_localClientCalls) g_localClientCalls->push_back({name, GetResourceMgr().IsLoaderPaused()});
}

constexpr LocalClientHooks kLocalClientHooks{
    [] { NoteLocalClientCall("PrepareLocalClientForWorldLoad"); },
    [] { NoteLocalClientCall("UnloadLocalClientWorld"); },
};

// Lowest byte first, whatever the host's order: 0x01020304 is stored as 04 03 02 01.
void PutU32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

ServerHarness::ServerHarness() {
    g_localClientCalls = &localClientCalls_;
    sm_SetLocalClientHooks(&kLocalClientHooks);
    JoinEngineSettings();
    CPhysicsSystem::Instance().Init();
    folder_.MakeFolder("tmp");
    std::error_code error;
    fs::copy_file(std::string(QV_TEST_SOURCE_DIR) + "/content/enginemsg.txt", folder_.Disk("enginemsg.txt"), error);
    // The old value is copied before it is overwritten. The flag tells an unset variable from an
    // empty one, so the destructor knows whether to restore or remove it.
    if (const char* tmp = ::getenv("TMPDIR")) {
        hadTmp_ = true;
        previousTmp_ = tmp;
    }
    ::setenv("TMPDIR", CopyFolder().c_str(), 1);
    char previous[4096] = "";
    if (::getcwd(previous, sizeof(previous))) previousFolder_ = previous;
    // An empty previousFolder_ tells the destructor there is nowhere to go back to, either because
    // the old folder was not found or because it was never left.
    if (::chdir(folder_.Disk().c_str()) != 0) previousFolder_.clear();
}

// The server ends first, while the hooks, physics and mounted files it may use are still there.
// The clients go after it, because Stop pumps them once more.
ServerHarness::~ServerHarness() {
    Stop();
    clients_.clear();
    // What the client would have let go of at its end.
    CWorldSharedBSP& world = world_GetSharedBSP();
    world.SetInUse(WorldSide::kClient, false);
    world.UnloadWorldAssets();
    world.Release();
    // The resource manager is ended only if this harness started it.
    if (startedLoader_) GetResourceMgr().Term();
    CPhysicsSystem::Instance().Term();
    sm_SetLocalClientHooks(nullptr);
    g_localClientCalls = nullptr;
    GetFileMgr().Term();
    // Leaves the temporary folder before the folder_ member is destroyed, which happens after this
    // body.
    if (!previousFolder_.empty() && ::chdir(previousFolder_.c_str()) != 0) {
        // The folder went away meanwhile; the test is over either way.
    }
    if (hadTmp_) {
        ::setenv("TMPDIR", previousTmp_.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

std::string ServerHarness::ModulePath(const char* file) {
    std::error_code error;
    // Found from the running program rather than the working folder, which the constructor
    // changes. If the link cannot be read, the result is the bare file name.
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return (exe.parent_path() / file).string();
}

std::vector<std::uint8_t> ServerHarness::ModuleBytes(const char* file) { return test_bytes::ReadDisk(ModulePath(file)); }

// The reason is collected locally because the caller may pass no error text. Nothing is written to
// disk until all members have been accepted.
bool ServerHarness::MountArchive(const std::vector<ArchiveMember>& members, std::string* error) {
    std::string why;
    CArchiveWriter writer;
    for (const ArchiveMember& member : members) {
        if (!writer.AddMember(member.name, member.bytes, true, &why)) {
            if (error) *error = why;
            return false;
        }
    }
    // The counter gives each archive its own file, content0.qvar then content1.qvar, so a later
    // one does not overwrite one already mounted. Loose module folders draw on the same counter.
    const std::string path = folder_.Disk("content" + std::to_string(archives_++) + ".qvar");
    if (!writer.WriteToFile(path, &why)) {
        if (error) *error = why;
        return false;
    }
    const char* refused = nullptr;
    if (!GetFileMgr().AddTree(path.c_str(), &refused)) {
        if (error) *error = refused ? refused : "not mounted";
        return false;
    }
    return true;
}

bool ServerHarness::MountModule(const char* moduleFile, std::string* error) {
    std::vector<std::uint8_t> module = ModuleBytes(moduleFile);
    // Stops here so that a missing module is reported by name instead of being packed as an empty
    // member.
    if (module.empty()) {
        if (error) *error = std::string("no module ") + moduleFile;
        return false;
    }
    return MountArchive({{"GameServer.dll", std::move(module)}, {kHarnessWorld, WriteWorldFile(MakeBoxWorld(1))}},
                        error);
}

bool ServerHarness::MountLooseModule(const char* moduleFile) {
    const std::string loose = "loose" + std::to_string(archives_++);
    folder_.MakeFolder(loose);
    std::error_code error;
    fs::copy_file(ModulePath(moduleFile), folder_.Disk(loose + "/GameServer.dll"), error);
    // A failed copy leaves the folder unmounted.
    return !error && GetFileMgr().AddTree(folder_.Disk(loose).c_str()) != nullptr;
}

bool ServerHarness::MountSampleContent() {
    const std::string archive = ModulePath("Drossvale.qvar");
    return GetFileMgr().AddTree(archive.c_str()) != nullptr;
}

std::vector<std::uint8_t> ServerHarness::ServerWorldHeader(std::uint32_t tag, std::uint32_t version,
                                                           std::uint32_t objectCount) {
    std::vector<std::uint8_t> bytes;
    PutU32(bytes, tag);
    PutU32(bytes, version);
    PutU32(bytes, objectCount);
    return bytes;
}

CQVObject* ServerHarness::FindNamed(const CServerMgr& server, const char* name) {
    HashEntry* const entry =
        ht_Find(server.GetObjectNames(), name, static_cast<std::uint32_t>(std::strlen(name) + 1));
    return entry ? static_cast<CQVObject*>(ht_GetData(entry)) : nullptr;
}

std::vector<std::uint8_t> ServerHarness::EmptyServerWorld() {
    return ServerWorldHeader(kServerWorldTag, kServerWorldVersion, 0);
}

bool ServerHarness::StartBackgroundLoader() {
    if (!GetResourceMgr().Init(true)) return false;
    // Set only after a successful start, since the destructor ends the manager on the strength of
    // it.
    startedLoader_ = true;
    return true;
}

QVResult ServerHarness::LoadWorld(const char* name, std::uint32_t flags) {
    return server_ ? server_->LoadWorldFile(name, flags, clock_.NowMs()) : QV_ERROR;
}

QVResult ServerHarness::StartRunningWorld(const char* moduleFile) {
    if (!MountModule(moduleFile)) return QV_ERROR;
    const QVResult started = StartLocal();
    if (started != QV_OK) return started;
    // Passes kRunWorld in place of LoadWorld's default flags.
    return LoadWorld(kHarnessWorld, kRunWorld);
}

QVResult ServerHarness::CreateServer(bool hosted) { return cl_CreateServerMgr(hosted, kHarnessAppGuid, &server_); }

QVResult ServerHarness::StartLocal(bool hosted) {
    const QVResult created = CreateServer(hosted);
    if (created != QV_OK) return created;
    // Listening is not tried when the module fails to load, and either failure leaves server_ set.
    if (!server_->LoadServerObjects() || !server_->Listen("local", "Drossvale Session")) return QV_SERVERERROR;
    return QV_OK;
}

QVResult ServerHarness::Frame(std::uint32_t ms, bool hold) {
    // Time moves before the update: a frame of 50 ms at 1000 runs the server at 1050. The clients
    // are pumped last so they can take what this frame sent. Without a server the clock and the
    // clients still advance, and the result is QV_OK.
    clock_.AdvanceMs(ms);
    const QVResult result = server_ ? server_->Update(hold, clock_.NowMs()) : QV_OK;
    for (const auto& client : clients_) client->Pump();
    return result;
}

FakeClient& ServerHarness::AddClient() {
    CNetDriver* serverDriver = nullptr;
    if (server_) {
        CNetMgr& net = server_->GetNetMgr();
        // The listening driver takes the first client; each further one
        // needs a driver of its own, as a local driver pairs only once.
        serverDriver = clients_.empty() ? server_->FindLocalDriver() : nullptr;
        // Also serves a first client when the server has no local driver yet. Without a server the
        // client is given null.
        if (!serverDriver) serverDriver = net.AddDriver("local");
    }
    clients_.push_back(std::make_unique<FakeClient>(serverDriver));
    // The reference stays good as more clients are added, because the vector holds pointers and
    // the clients themselves do not move.
    return *clients_.back();
}

void ServerHarness::Stop() {
    // Makes a second call harmless, so a test may stop the server itself before the destructor
    // does.
    if (!server_) return;
    server_->Term();
    server_.reset();
    // One more pump lets the clients take in what the server's end sent them.
    for (const auto& client : clients_) client->Pump();
}

std::u16string ServerHarness::ErrorText() const {
    // Zero-filled, so the text is empty when there is no server.
    char16_t text[kServerErrorTextUnits] = {};
    if (server_) server_->GetErrorString(text, kServerErrorTextUnits);
    return text;
}
