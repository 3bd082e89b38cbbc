// Content transfer end to end over a local driver pair: the server lists
// two archives the client lacks; one comes from a web source, the other
// from the server; both are checked, mounted and read, and code in a
// download is never extracted.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "files/manager/file_mgr.h"
#include "local_driver_pair_test.h"
#include "net/transfer/client_content_mgr.h"
#include "net/transfer/server_content_mgr.h"
#include "transfer_support/client_content_fixture.h"
#include "transfer_support/loopback_http_server.h"

using namespace transfer_test;

namespace {

// Builds an archive, writes it below "server" in the working folder and mounts it in the given
// file manager. The returned bytes are the original archive, which the test later compares with
// what the client ends up with. The seed sets the archive id and so the folder name that Digits
// gives.
std::vector<std::uint8_t> MountServerArchive(CFileMgr& files, const WorkingFolder& work, const std::string& name,
                                             std::uint8_t seed,
                                             const std::vector<std::pair<std::string, std::string>>& members) {
    work.Temp().MakeFolder("server");
    const std::vector<std::uint8_t> bytes = BuildArchive(MakeId(seed), true, members);
    WriteDisk(work.Disk("server/" + name), bytes);
    EXPECT_NE(files.AddTree(("server\\" + name).c_str()), nullptr);
    return bytes;
}

// The archive id as text. It names the folder of the server's prepared copy and also the client's
// download folder. The 33 characters hold 32 digits and the closing null.
std::string Digits(std::uint8_t seed) {
    char digits[33];
    FormatGuid(digits, sizeof(digits), MakeId(seed).data());
    return digits;
}

}  // namespace

// Both managers run in this one thread. Packets pass between them through the local driver pair,
// while the web source is reached over HTTP on the loopback address.
TEST(ContentTransferLocalThreads, OneArchiveFromTheWebOneFromTheServer) {
    WorkingFolder work;
    LoopbackHttpServer web;
    ASSERT_TRUE(web.Running());
    LocalPair pair;
    pair.Connect();
    ASSERT_NE(pair.ServerConn(), nullptr);
    ASSERT_NE(pair.ClientConn(), nullptr);

    CFileMgr serverFiles;
    const std::string filler(6000, 'z');
    const std::vector<std::uint8_t> a =
        MountServerArchive(serverFiles, work, "a.qvar", 1, {{"a.txt", "from the web"}, {"pad.bin", filler}});
    const std::vector<std::uint8_t> b = MountServerArchive(
        serverFiles, work, "b.qvar", 2, {{"b.txt", "from the server"}, {"GameServer.dll", "not for running"}});
    CServerContentMgr server(serverFiles);
    server.SetNetMgr(&pair.server);
    const std::string source = web.Url("/web");
    const char* sources[] = {source.c_str()};
    ServerContentSettings settings = {};
    settings.timeoutMs = 60000;
    settings.transfersEnabled = 1;
    // Both rates sit at the top of their 32-bit ranges, unsigned and signed, so throttling does
    // not stretch the transfer towards the deadline.
    settings.perClientRate = 0xFFFFFFFFu;
    settings.totalRate = 0x7FFFFFFFu;
    settings.sources = sources;
    settings.sourceCount = 1;
    server.SetSources(settings);
    // Has to come before the web route is set up: the file read for the route below, under
    // Custom/CompressedArch, is the copy made here.
    ASSERT_EQ(server.PrepareFiles(true), QV_OK);
    RecordingServerNotify serverNotify;
    server.SetNotify(&serverNotify, 4);
    // The web source holds the server's copy of a.qvar and nothing else.
    HttpRoute route;
    const std::vector<std::uint8_t> copy =
        ReadDisk(work.Disk("Custom/CompressedArch/" + Digits(1) + "/a.qvar"));
    route.pieces = {std::string(copy.begin(), copy.end())};
    web.SetRoute("/web/a.qvar", route);

    CFileMgr clientFiles;
    CClientContentMgr client(clientFiles);
    FakeContentHost host(&pair.client, pair.ClientConn());
    client.SetHost(&host);
    HttpTransferLimits limits;
    // For libcurl, "*" means that no host goes through a proxy, so proxy settings in the
    // environment cannot divert the loopback requests.
    limits.noProxy = "*";
    limits.stallSeconds = 5;
    client.SetHttpLimits(limits);
    ClientDownloadSettings download = {};
    SafeStrcpy(download.downloadFolder, "Downloads", sizeof(download.downloadFolder));
    download.downloadsAllowed = 1;
    download.httpSourcesAllowed = 1;
    download.downloadLimit = 100000000;
    client.SetDownloadFolder(download);
    RecordingClientNotify clientNotify;
    client.SetNotify(&clientNotify, 4);

    // The server's own view of the client, built on the server's end of the connection. It is
    // passed both to the sends and to ProcessClientMessage, so that replies are matched to the
    // same transfer.
    FakeContentClient record(pair.ServerConn());
    ASSERT_EQ(server.SendFileList(&record), QV_OK);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool clientDone = false;
    bool serverHeardDone = false;
    // A turn empties both packet queues first and then updates both managers, so the updates act
    // on the newest messages. The deadline turns a stuck transfer into a failed assertion after
    // the loop instead of a hang.
    while (!(clientDone && serverHeardDone) && std::chrono::steady_clock::now() < deadline) {
        CPacketReader packet;
        CNetConn* from = nullptr;
        while (pair.client.GetPacket(&packet, &from)) {
            // The first 8 bits are the message id. Reading them here leaves the packet at the
            // start of the content, where the managers begin to parse. Packets with another id are
            // dropped.
            if (packet.ReadBits(8) == STC_CONTENT_TRANSFER) client.ProcessMessage(packet);
        }
        while (pair.server.GetPacket(&packet, &from)) {
            if (packet.ReadBits(8) == CTS_CONTENT_TRANSFER) server.ProcessClientMessage(&record, packet);
        }
        EXPECT_EQ(server.Update(&record), QV_OK);
        client.Update();
        clientDone = std::find(clientNotify.events.begin(), clientNotify.events.end(), "all done") !=
                     clientNotify.events.end();
        serverHeardDone = std::find(serverNotify.events.begin(), serverNotify.events.end(), "done") !=
                          serverNotify.events.end();
        // The HTTP download does not depend on this loop's packets, so a short sleep gives it time
        // to progress without spinning the processor.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(clientDone);
    ASSERT_TRUE(serverHeardDone);
    // The whole sequence is compared, so a second list or a repeated "done" would fail as well.
    EXPECT_EQ(serverNotify.events, (std::vector<std::string>{"list", "done"}));
    std::vector<std::string> paths;
    for (const RecordedRequest& request : web.Requests()) paths.push_back(request.path);
    // Search order puts b.qvar first; the web lacks it, so the server sends it.
    EXPECT_EQ(paths, (std::vector<std::string>{"/web/b.qvar", "/web/a.qvar"}));

    // The comparison is with the original archives, not with the prepared copy the web source
    // served, so whatever was done to the bytes for the transfer has to be undone by the time the
    // file is stored.
    EXPECT_EQ(ReadDisk(work.Disk("Downloads/" + Digits(1) + "/a.qvar")), a);
    EXPECT_EQ(ReadDisk(work.Disk("Downloads/" + Digits(2) + "/b.qvar")), b);
    // GameServer.dll opens like the other members. The restriction on downloaded archives applies
    // to extracting code to disk, not to reading it as a stream.
    for (const char* member : {"a.txt", "b.txt", "GameServer.dll"}) {
        IInStream* stream = clientFiles.OpenFile(member);
        ASSERT_NE(stream, nullptr) << member;
        stream->Release();
    }
    char extracted[kOsMaxPath];
    bool copied = false;
    EXPECT_FALSE(clientFiles.ExtractFile("GameServer.dll", extracted, sizeof(extracted), &copied));
    EXPECT_FALSE(copied);
    // The same archive mounted by the game itself still supplies it.
    ASSERT_TRUE(serverFiles.ExtractFile("GameServer.dll", extracted, sizeof(extracted), &copied));
    EXPECT_TRUE(copied);
    // Extraction wrote a real file to disk, and the caller has to remove it.
    EXPECT_TRUE(serverFiles.DeleteFile(extracted));
    // The client manager works on clientFiles, so its transfers are ended before that file manager
    // is shut down.
    client.CancelAll();
    clientFiles.Term();
    serverFiles.Term();
}
