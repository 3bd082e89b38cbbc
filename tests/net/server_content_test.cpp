// The server content-transfer manager: compressed copies, the archive
// list, request answers, rate sharing and the notify mask.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "files/manager/file_mgr.h"
#include "net/transfer/server_content_mgr.h"
#include "transfer_support/transfer_fixture.h"

using namespace transfer_test;

namespace {

// Given as the per-client rate when a test wants no cap per client. As the largest 32-bit value it
// can never be the smaller of the two limits, so the share of the total decides.
constexpr std::uint32_t kUseConnection = 0xFFFFFFFFu;

// A connection and the client built over it. The client is constructed from the connection
// pointer, so `conn` has to stay declared first. The slot deletes nothing, and the net it was made
// from has to outlive it.
struct ServerClientSlot {
    explicit ServerClientSlot(CapturingNet& net) : conn(net.MakeConn()), client(conn) {}
    TransferConn* conn;
    FakeContentClient client;
};

}  // namespace

// Drives one manager through real packets: `Mount` writes an archive and mounts it, `PrepareFiles`
// makes the entries and copies, `Request` and `SubType` play the client, and `Update` moves a
// transfer on. Results are read back from the packets the net captured, the recorded notify events
// and the bandwidth left on the connection. Requests are normally made after `PrepareFiles`, since
// without a copy they only earn a status.
class ServerContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        Configure(true, kUseConnection, 1000000);
        mgr.SetNetMgr(&net.mgr);
    }
    // Runs while every member still exists, so the file manager is shut down before the working
    // folder that holds its archives is destroyed.
    void TearDown() override { files.Term(); }

    // Replaces all settings at once, so a test may call it again halfway to change only the rates.
    // Arguments left out fall back to a 5000 ms timeout and one source, not to the values set
    // before.
    void Configure(bool enabled, std::uint32_t perClient, std::uint32_t total, std::uint32_t timeoutMs = 5000,
                   std::vector<std::string> sourceTexts = {"http://content.example/d"}) {
        // The settings carry bare pointers to these strings, so the strings live in members rather
        // than in the parameter, which ends with the call. The pointers are taken only after the
        // move; taking them earlier would leave them aimed at the old strings.
        sources = std::move(sourceTexts);
        sourcePointers.clear();
        for (const std::string& s : sources) sourcePointers.push_back(s.c_str());
        ServerContentSettings settings = {};
        settings.timeoutMs = timeoutMs;
        settings.transfersEnabled = enabled ? 1 : 0;
        settings.perClientRate = perClient;
        settings.totalRate = total;
        settings.sources = sourcePointers.data();
        settings.sourceCount = static_cast<std::uint32_t>(sourcePointers.size());
        settings.statusText = u"see the web site";
        mgr.SetSources(settings);
    }
    // Writes and mounts an archive in the working folder's "game" folder.
    std::vector<std::uint8_t> Mount(const std::string& name, const ArchiveIdBytes& id, bool transferable,
                                    std::size_t filler = 3000) {
        work.Temp().MakeFolder("game");
        // The temporary pattern lives until the end of this statement, which is long enough for
        // the string to copy it. Splitting the line so that only the pointer is kept would leave
        // it dangling.
        const std::string text(reinterpret_cast<const char*>(Pattern(filler).data()), filler);
        const std::vector<std::uint8_t> bytes = BuildArchive(id, transferable, {{"data.bin", text}});
        WriteDisk(work.Disk("game/" + name), bytes);
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed mount is
        // recorded here and the test carries on.
        EXPECT_NE(files.AddTree(("game\\" + name).c_str()), nullptr);
        return bytes;
    }
    // Builds the complete message, then skips its first 8 bits, the message id, because the
    // manager expects the reader to stand at the sub-type.
    void Request(IContentTransferClient& client, const ArchiveIdBytes& id, std::uint64_t offset = 0) {
        CPacketWriter writer;
        WriteRequestMessage(writer, id, offset);
        CPacketReader reader;
        reader.FromWriter(writer);
        reader.SetPosition(8);
        mgr.ProcessClientMessage(&client, reader);
    }
    // Writes the sub-type alone, with no message id before it, so unlike `Request` there is
    // nothing to skip. It serves for messages without a body and for sub-types the manager does
    // not know.
    void SubType(IContentTransferClient& client, std::uint8_t subType) {
        CPacketWriter writer;
        writer.WriteBits(subType, 8);
        CPacketReader reader;
        reader.FromWriter(writer);
        mgr.ProcessClientMessage(&client, reader);
    }
    // The status codes sent so far.
    std::vector<int> SentStatuses() const {
        std::vector<int> codes;
        // Each reader is a copy that already stands past the message id, so the first read gives
        // the sub-type.
        for (CPacketReader packet : net.Sent(STC_CONTENT_TRANSFER)) {
            std::uint8_t subType = 0;
            ReadContentSubType(packet, &subType);
            ContentStatusMessage status;
            // List and data packets are passed over. A status that fails to parse is dropped too,
            // and shows up only as a code missing from the result.
            if (subType == kContentStatus && ReadContentStatus(packet, &status)) codes.push_back(status.code);
        }
        return codes;
    }
    // The folder is named after the archive id, not its contents, so a rebuilt archive with the
    // same id maps to the same copy. The buffer has room for 32 characters and the terminator.
    std::string CopyDisk(const ArchiveIdBytes& id, const std::string& name) const {
        char digits[33];
        FormatGuid(digits, sizeof(digits), id.data());
        return work.Disk(std::string("Custom/CompressedArch/") + digits + "/" + name);
    }

    ManualClock clock;
    WorkingFolder work;
    CapturingNet net;
    // Built from `net`, as `mgr` below is built from `files`, so each must stay declared after
    // what it refers to. Destruction runs in reverse, which ends the users first.
    ServerClientSlot first{net};
    CFileMgr files;
    CServerContentMgr mgr{files};
    RecordingServerNotify notify;
    std::vector<std::string> sources;
    std::vector<const char*> sourcePointers;
};

TEST_F(ServerContentTest, RequestsThatCannotBeServedGetTheirStatus) {
    const ArchiveIdBytes offered = MakeId(1);
    const ArchiveIdBytes closed = MakeId(2);
    Mount("offered.qvar", offered, true);
    Mount("closed.qvar", closed, false);
    mgr.SetNotify(&notify, 7);
    struct Case {
        const char* name;
        ArchiveIdBytes id;
        bool enabled;
        bool prepared;
        int status;
    };
    // Each row breaks one condition and keeps the others good. With transfers off a copy does
    // exist, so that status comes from the setting; in the last row the archive is offered and
    // just the copy is absent.
    const Case cases[] = {
        {"unknown id", MakeId(9), true, true, kStatusNotOffered},
        {"not transferable", closed, true, true, kStatusNotOffered},
        {"transfers off", offered, false, true, kStatusNotOffered},
        {"no copy", offered, true, false, kStatusNoCopy},
    };
    for (const Case& c : cases) {
        // A net and a manager of its own for each case keep packets and transfers of one row out
        // of the next. Only the mounted archives and the working folder are shared.
        CapturingNet caseNet;
        ServerClientSlot slot(caseNet);
        CServerContentMgr manager(files);
        manager.SetNetMgr(&caseNet.mgr);
        manager.SetNotify(&notify, 7);
        // No status text is given here, and each status is expected to carry an empty one.
        ServerContentSettings settings = {};
        settings.transfersEnabled = c.enabled ? 1 : 0;
        settings.perClientRate = kUseConnection;
        settings.totalRate = 1000;
        manager.SetSources(settings);
        // Copies stay on disk between cases. Without this the last row would find the one made by
        // an earlier row and be served instead of refused.
        std::filesystem::remove_all(work.Disk("Custom"));
        if (c.prepared) {
            ASSERT_EQ(manager.PrepareFiles(true), QV_OK);
        }
        // Cleared after the preparation, so the comparison below sees only what the request itself
        // caused.
        notify.events.clear();
        CPacketWriter writer;
        WriteRequestMessage(writer, c.id, 0);
        CPacketReader reader;
        reader.FromWriter(writer);
        reader.SetPosition(8);
        manager.ProcessClientMessage(&slot.client, reader);
        EXPECT_EQ(manager.GetTransferCount(), 0u) << c.name;
        std::vector<int> codes;
        for (CPacketReader packet : caseNet.Sent(STC_CONTENT_TRANSFER)) {
            std::uint8_t subType = 0;
            ReadContentSubType(packet, &subType);
            ContentStatusMessage status;
            ASSERT_TRUE(ReadContentStatus(packet, &status));
            EXPECT_EQ(std::u16string(status.text), u"") << c.name;
            codes.push_back(status.code);
        }
        EXPECT_EQ(codes, std::vector<int>{c.status}) << c.name;
        EXPECT_EQ(notify.events, std::vector<std::string>{"status " + std::to_string(c.status)}) << c.name;
    }
}

// The archive is mounted and transfers are on, so the refusal comes from `PrepareFiles` not having
// run.
TEST_F(ServerContentTest, ListBeforeCopiesSendsNothing) {
    Mount("a.qvar", MakeId(1), true);
    EXPECT_EQ(mgr.SendFileList(&first.client), QV_ERROR);
    EXPECT_TRUE(net.driver->sent.empty());
}

TEST_F(ServerContentTest, ListCarriesBaseNamesEntriesAndSources) {
    const std::vector<std::uint8_t> archive = Mount("a.qvar", MakeId(1), true);
    Mount("b.qvar", MakeId(2), false);
    ASSERT_EQ(mgr.PrepareFiles(true), QV_OK);
    mgr.SetNotify(&notify, 4);
    ASSERT_EQ(mgr.SendFileList(&first.client), QV_OK);
    EXPECT_EQ(notify.events, std::vector<std::string>{"list"});
    const std::vector<CPacketReader> sent = net.Sent(STC_CONTENT_TRANSFER);
    ASSERT_EQ(sent.size(), 1u);
    // Copied because reading moves the position and the captured vector is const.
    CPacketReader packet = sent[0];
    std::uint8_t subType = 0;
    ASSERT_TRUE(ReadContentSubType(packet, &subType));
    ContentListMessage list;
    ASSERT_TRUE(ReadContentList(packet, &list));
    ASSERT_EQ(list.archives.size(), 2u);
    // Search order: the last mounted first.
    EXPECT_STREQ(list.archives[0].path, "b.qvar");
    // An archive that is not transferable is still listed, so the client learns that it is in use,
    // but it carries no checksum and no transfer size.
    EXPECT_EQ(list.archives[0].crc, 0u);
    EXPECT_EQ(list.archives[0].transferSize, 0u);
    EXPECT_STREQ(list.archives[1].path, "a.qvar");
    // `fileSize` and the checksum describe the archive itself, while `transferSize` is the length
    // of the compressed copy that would be sent.
    EXPECT_EQ(list.archives[1].fileSize, archive.size());
    EXPECT_EQ(list.archives[1].crc, Crc(archive));
    EXPECT_EQ(list.archives[1].transferSize, ReadDisk(CopyDisk(MakeId(1), "a.qvar")).size());
    EXPECT_EQ(list.sources, sources);
}

TEST_F(ServerContentTest, ListsThatWouldWrapTheirCountsAreRefused) {
    Mount("a.qvar", MakeId(1), true);
    ASSERT_EQ(mgr.PrepareFiles(true), QV_OK);
    // Reconfigured only after the copies are made, so the entries are ready and the error can come
    // only from the sources. 256 is one more than a one-byte count can hold; it would wrap to 0.
    Configure(true, kUseConnection, 1000, 5000, std::vector<std::string>(256, "http://x.example/"));
    EXPECT_EQ(mgr.SendFileList(&first.client), QV_ERROR);
    EXPECT_TRUE(net.driver->sent.empty());
}

TEST_F(ServerContentTest, CopiesAreGzipOfTheArchiveAndKeptWhenPreparedAgain) {
    const std::vector<std::uint8_t> archive = Mount("a.qvar", MakeId(1), true, 20000);
    ASSERT_EQ(mgr.PrepareFiles(true), QV_OK);
    const std::string copy = CopyDisk(MakeId(1), "a.qvar");
    const std::vector<std::uint8_t> gz = ReadDisk(copy);
    ASSERT_GT(gz.size(), 2u);
    // The two bytes that open every gzip stream.
    EXPECT_EQ(gz[0], 0x1f);
    EXPECT_EQ(gz[1], 0x8b);
    EXPECT_EQ(Gunzip(gz), archive);
    ASSERT_EQ(mgr.GetEntries().size(), 1u);
    EXPECT_EQ(mgr.GetEntries()[0].crc, Crc(archive));
    EXPECT_EQ(mgr.GetEntries()[0].transferSize, gz.size());
    // The copy is written under this name first, and nothing may be left of it after a successful
    // run.
    EXPECT_FALSE(DiskExists(copy + ".partial"));

    struct stat before = {};
    ASSERT_EQ(::stat(copy.c_str(), &before), 0);
    clock.AdvanceMs(1500);
    ASSERT_EQ(mgr.PrepareFiles(true), QV_OK);
    struct stat after = {};
    ASSERT_EQ(::stat(copy.c_str(), &after), 0);
    // The inode and the time are both needed: replacing the file by a rename would change the
    // inode, and rewriting it in place would change the time. The nanoseconds catch a rewrite
    // within the same second.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(mgr.GetEntries()[0].crc, Crc(archive));
}

// With `false` the archives are still read, so the checksum is there, but no copy is written and
// the archive's own size stands in for the transfer size.
TEST_F(ServerContentTest, WithoutCopiesEntriesTakeTheArchiveSize) {
    const std::vector<std::uint8_t> archive = Mount("a.qvar", MakeId(1), true);
    ASSERT_EQ(mgr.PrepareFiles(false), QV_OK);
    ASSERT_EQ(mgr.GetEntries().size(), 1u);
    EXPECT_EQ(mgr.GetEntries()[0].transferSize, archive.size());
    EXPECT_EQ(mgr.GetEntries()[0].crc, Crc(archive));
    EXPECT_FALSE(DiskExists(CopyDisk(MakeId(1), "a.qvar")));
}

// Total 600 shared among the running transfers, each at most the per-
// client rate; 0xFFFFFFFF leaves the total alone to divide.
TEST_F(ServerContentTest, RateIsSharedAmongRunningTransfers) {
    const ArchiveIdBytes id = MakeId(1);
    Mount("a.qvar", id, true);
    ASSERT_EQ(mgr.PrepareFiles(true), QV_OK);
    struct Case {
        std::uint32_t perClient;
        // What the first transfer gets alone, what both get together, and what the first gets once
        // the second has ended.
        std::uint32_t one, two, afterEnd;
    };
    // Worked through: alone, 600 / 1 is cut to the cap of 450; with two, 600 / 2 = 300 is under
    // the cap; after one ends the other is back at 450. Without a cap the same steps give 600, 300
    // and 600.
    const Case cases[] = {{450, 450, 300, 450}, {kUseConnection, 600, 300, 600}};
    for (const Case& c : cases) {
        Configure(true, c.perClient, 600);
        ServerClientSlot a(net), b(net);
        a.conn->bitsPerSecond = b.conn->bitsPerSecond = 0;  // nothing goes, so both keep running
        Request(a.client, id);
        EXPECT_EQ(a.conn->bandwidth, c.one);
        Request(b.client, id);
        EXPECT_EQ(a.conn->bandwidth, c.two);
        EXPECT_EQ(b.conn->bandwidth, c.two);
        EXPECT_EQ(b.client.bandwidthValue, c.two);
        mgr.CancelTransfer(&b.client);
        // Cancelling shares the rate out again at once, with no `Update` in between.
        EXPECT_EQ(a.conn->bandwidth, c.afterEnd);
        EXPECT_EQ(b.conn->bandwidth, 100000u);
        // The first client's rate has changed three times by now without a mark; only the ended
        // transfer's client has one.
        EXPECT_EQ(a.client.bandwidthMarks, 0);
        EXPECT_EQ(b.client.bandwidthMarks, 1);
        // The manager outlives both slots, so the last transfer is ended before they go out of
        // scope. It also lets the next case start from zero.
        mgr.CancelTransfer(&a.client);
        EXPECT_EQ(mgr.GetTransferCount(), 0u);
    }
}

TEST_F(ServerContentTest, ASecondRequestReplacesTheFirst) {
    const ArchiveIdBytes id = MakeId(1);
    Mount("a.qvar", id, true);
    ASSERT_EQ(mgr.PrepareFiles(true), QV_OK);
    Configure(true, 450, 600);
    // At zero nothing is sent, so the byte count checked below is still the requested offset.
    first.conn->bitsPerSecond = 0;
    Request(first.client, id);
    Request(first.client, id, 100);
    EXPECT_EQ(mgr.GetTransferCount(), 1u);
    EXPECT_EQ(mgr.FindTransfer(&first.client)->GetBytesDone(), 100u);
    // Shows that the first transfer no longer counts: two running ones would get 600 / 2 = 300
    // each, while one gets the cap of 450.
    EXPECT_EQ(first.conn->bandwidth, 450u);
    mgr.CancelTransfer(&first.client);
    EXPECT_EQ(first.conn->bandwidth, 100000u);
    // While a transfer runs the client and the connection hold the same value. After the end they
    // differ: 50000 for the client, 100000 for the connection.
    EXPECT_EQ(first.client.bandwidthValue, 50000u);
}

TEST_F(ServerContentTest, UpdatesStreamTheCopyAndReportTheEnd) {
    const ArchiveIdBytes id = MakeId(1);
    Mount("a.qvar", id, true, 9000);
    ASSERT_EQ(mgr.PrepareFiles(true), QV_OK);
    mgr.SetNotify(&notify, 3);
    Request(first.client, id);
    std::vector<std::uint8_t> received;
    // The bound of 20 makes a transfer that never finishes fail the count check below instead of
    // hanging the test.
    for (int i = 0; i < 20 && mgr.GetTransferCount() > 0; ++i) EXPECT_EQ(mgr.Update(&first.client), QV_OK);
    EXPECT_EQ(mgr.GetTransferCount(), 0u);
    for (CPacketReader packet : net.Sent(STC_CONTENT_TRANSFER)) {
        std::uint8_t subType = 0;
        ReadContentSubType(packet, &subType);
        ContentDataMessage data;
        // Every packet has to be data, so a successful transfer sends no status.
        ASSERT_TRUE(ReadContentData(packet, &data));
        received.insert(received.end(), data.bytes, data.bytes + data.length);
    }
    EXPECT_EQ(received, ReadDisk(CopyDisk(id, "a.qvar")));
    ASSERT_FALSE(notify.events.empty());
    // Only the last event is compared, because mask 3 also lets progress calls through and their
    // number depends on the chunks.
    EXPECT_EQ(notify.events.back(), "sent");
    EXPECT_EQ(notify.lastBytes, received.size());
    EXPECT_EQ(first.client.bandwidthMarks, 1);
}

TEST_F(ServerContentTest, ASilentClientTimesOut) {
    const ArchiveIdBytes id = MakeId(1);
    Mount("a.qvar", id, true);
    ASSERT_EQ(mgr.PrepareFiles(true), QV_OK);
    Configure(true, kUseConnection, 1000, 5000);
    first.conn->bitsPerSecond = 0;
    Request(first.client, id);
    // The limit itself is still accepted: 5000 ms of silence passes and 5001 ms times out.
    first.conn->silentMs = 5000;
    EXPECT_EQ(mgr.Update(&first.client), QV_OK);
    first.conn->silentMs = 5001;
    EXPECT_EQ(mgr.Update(&first.client), kContentTransferTimedOut);
}

TEST_F(ServerContentTest, ACopyThatShrinksFailsTheTransfer) {
    const ArchiveIdBytes id = MakeId(1);
    Mount("a.qvar", id, true, 20000);
    ASSERT_EQ(mgr.PrepareFiles(true), QV_OK);
    mgr.SetNotify(&notify, 2);
    Request(first.client, id);
    ASSERT_EQ(mgr.GetTransferCount(), 1u);
    // Cut after the request was accepted, so the transfer already counts on the full length and
    // runs into the end of the file during `Update`.
    std::filesystem::resize_file(CopyDisk(id, "a.qvar"), 10);
    EXPECT_EQ(mgr.Update(&first.client), QV_ERROR);
    EXPECT_EQ(mgr.GetTransferCount(), 0u);
    EXPECT_EQ(notify.events, std::vector<std::string>{"status 8"});
    EXPECT_EQ(first.conn->bandwidth, 100000u);
}

// Each call is made only when the mask has one of its bits.
TEST_F(ServerContentTest, NotifyCallsFollowTheMask) {
    const ArchiveIdBytes id = MakeId(1);
    Mount("a.qvar", id, true, 100);
    ASSERT_EQ(mgr.PrepareFiles(true), QV_OK);
    struct Case {
        std::uint32_t mask;
        std::vector<std::string> events;
    };
    // Reading the rows together gives the bits for each call: the list goes out on 1 or 4, a
    // status on any of the three, "sent" on 2 alone, and "done" on 2 or 4. The steps in the loop
    // always run in the order of the last row.
    const std::vector<Case> cases = {
        {0, {}},
        {1, {"list", "status 0", "status 8"}},
        {2, {"status 0", "sent", "done", "status 8"}},
        {4, {"list", "status 0", "done", "status 8"}},
        {7, {"list", "status 0", "sent", "done", "status 8"}},
    };
    for (const Case& c : cases) {
        // Lives for one pass only while the manager keeps its address, so the next `SetNotify` has
        // to come before any other call on the manager.
        RecordingServerNotify recorder;
        mgr.SetNotify(&recorder, c.mask);
        ASSERT_EQ(mgr.SendFileList(&first.client), QV_OK);
        Request(first.client, MakeId(9));
        Request(first.client, id);
        mgr.Update(&first.client);  // one chunk: the whole copy, so no progress call
        // The manager has already ended the transfer when this arrives, and the call is made all
        // the same.
        SubType(first.client, kContentDone);
        SubType(first.client, 9);
        EXPECT_EQ(recorder.events, c.events) << "mask " << c.mask;
    }
    // A running transfer reports progress under bit 1 alone.
    RecordingServerNotify progress;
    mgr.SetNotify(&progress, 1);
    // Holds back the data so that `Update` leaves the transfer running and has progress to report.
    first.conn->bitsPerSecond = 0;
    Request(first.client, id);
    mgr.Update(&first.client);
    EXPECT_EQ(progress.events, std::vector<std::string>{"progress"});
    // 6 is 2 and 4 without 1, so this second `Update` must add nothing to the events.
    mgr.SetNotify(&progress, 6);
    mgr.Update(&first.client);
    EXPECT_EQ(progress.events, std::vector<std::string>{"progress"});
}

// A copy left half-written by an interrupted run is never served, and the
// next run writes the copy whole.
TEST_F(ServerContentTest, AnInterruptedCopyIsNeitherServedNorKept) {
    const ArchiveIdBytes id = MakeId(1);
    const std::vector<std::uint8_t> archive = Mount("a.qvar", id, true, 20000);
    const std::string copy = CopyDisk(id, "a.qvar");
    std::filesystem::create_directories(std::filesystem::path(copy).parent_path());
    WriteDisk(copy + ".partial", Pattern(100));
    // Scans without writing copies, so the leftover is all the folder holds when the request
    // comes.
    ASSERT_EQ(mgr.PrepareFiles(false), QV_OK);
    Request(first.client, id);
    EXPECT_EQ(SentStatuses(), std::vector<int>{kStatusNoCopy});
    ASSERT_EQ(mgr.PrepareFiles(true), QV_OK);
    EXPECT_EQ(Gunzip(ReadDisk(copy)), archive);
    EXPECT_FALSE(DiskExists(copy + ".partial"));
}

// An archive rebuilt under the same id gets a new copy: the old one would
// fail every client's check. The size in the gzip trailer or the archive
// being newer tells.
TEST_F(ServerContentTest, ACopyOfAnotherBuildIsMadeAgain) {
    const ArchiveIdBytes id = MakeId(1);
    Mount("a.qvar", id, true, 20000);
    ASSERT_EQ(mgr.PrepareFiles(true), QV_OK);
    const std::string copy = CopyDisk(id, "a.qvar");
    const std::string archivePath = work.Disk("game/a.qvar");
    struct Case {
        const char* name;
        std::uint8_t seed;
        // Places the archive's file time relative to the copy's; a negative value makes the
        // archive the older one.
        int secondsAfterCopy;
    };
    // The filler stays 25000 bytes, so the second build has the first's size.
    const Case cases[] = {{"another size, older", 9, -10}, {"the same size, newer", 10, 1}};
    for (const Case& c : cases) {
        const std::string text(reinterpret_cast<const char*>(Pattern(25000, c.seed).data()), 25000);
        const std::vector<std::uint8_t> rebuilt = BuildArchive(id, true, {{"data.bin", text}});
        WriteDisk(archivePath, rebuilt);
        const auto copyTime = std::filesystem::last_write_time(copy);
        // Has to follow the write, which would otherwise set the file time to the present.
        std::filesystem::last_write_time(archivePath, copyTime + std::chrono::seconds(c.secondsAfterCopy));
        ASSERT_EQ(mgr.PrepareFiles(true), QV_OK) << c.name;
        EXPECT_EQ(Gunzip(ReadDisk(copy)), rebuilt) << c.name;
        EXPECT_EQ(mgr.GetEntries()[0].crc, Crc(rebuilt)) << c.name;
        EXPECT_EQ(mgr.GetEntries()[0].transferSize, ReadDisk(copy).size()) << c.name;
    }
}
