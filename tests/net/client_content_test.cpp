// The client content-transfer manager with downloads from the server: what
// is present, refusals, checks of the finished file and the download files.
#include <gtest/gtest.h>

#include "transfer_support/client_content_fixture.h"

using namespace transfer_test;

// gtest builds a new object of this class for every TEST_F, so per-object fixture state does not
// pass from test to test. Passes of a loop inside one test do share it, which is why those loops
// clear notify.events and, where requests are compared, net.driver->sent by hand.
class ClientContentTest : public ClientContentFixture {};

namespace {

// An archive that takes several updates to unpack.
OfferedArchive LargeArchive(std::uint8_t seed) {
    // 3u << 20 is 3,145,728 bytes. The size has to stay well above kInflateSliceBytes, because the
    // tests using this archive assert that unpacking is still going on right after the last chunk
    // was served.
    const std::vector<std::uint8_t> filler = Pattern(3u << 20, seed);
    OfferedArchive big = MakeOffered("big.qvar", seed);
    // The archive is rebuilt under the id it is offered with, and gz is then made anew from the
    // new bytes. If either step were left out, the download would no longer match what the list
    // announces.
    big.bytes = BuildArchive(big.id, true, {{"big.bin", std::string(filler.begin(), filler.end())}});
    big.gz = Gzip(big.bytes);
    return big;
}

}  // namespace

TEST_F(ClientContentTest, TheFolderLosesOneLeadingBackslashAndEndsInOne) {
    struct Case {
        const char* given;
        const char* stored;
    };
    // One backslash is taken off the front before one is put on the end if none is there, so two
    // leading backslashes and x become one backslash, x and a closing backslash. Forward slashes
    // are kept as they are, and an empty folder stays empty instead of turning into a lone
    // backslash.
    const Case cases[] = {{"\\x", "x\\"}, {"x\\", "x\\"}, {"\\\\x", "\\x\\"}, {"a/b", "a/b\\"}, {"", ""}};
    for (const Case& c : cases) {
        ClientDownloadSettings settings = {};
        SafeStrcpy(settings.downloadFolder, c.given, sizeof(settings.downloadFolder));
        mgr.SetDownloadFolder(settings);
        EXPECT_STREQ(mgr.GetDownloadFolder(), c.stored) << c.given;
    }
}

// Present by a mounted archive's id or by a finished file: nothing to
// fetch, whether downloads are allowed or not.
TEST_F(ClientContentTest, EverythingPresentMountsAndFinishesAtOnce) {
    const OfferedArchive mounted = MakeOffered("mounted.qvar", 1);
    const OfferedArchive fetched = MakeOffered("fetched.qvar", 2, true, "fetched.txt");
    WriteDisk(work.Disk("mounted.qvar"), mounted.bytes);
    // This archive is mounted by the test and not by the manager, so its id is already known to
    // the file system when the list arrives and no copy of it is needed in the download folder.
    ASSERT_NE(files.AddTree(work.Disk("mounted.qvar").c_str()), nullptr);
    for (const bool allowed : {true, false}) {
        notify.events.clear();
        net.driver->sent.clear();
        std::filesystem::create_directories(Folder() + "/" + Digits(fetched.id));
        WriteDisk(FinalDisk(fetched), fetched.bytes);
        // With both archives present the missing total is 0, so neither downloads being off nor a
        // limit of 0 may stop the run.
        Settings(allowed, false, 0);
        const int freedBefore = host.freed;
        ListContent list;
        list.archives = {EntryOf(mounted), EntryOf(fetched)};
        Receive(list);
        // The two numbers are the missing bytes and the count of archives to fetch, here 0 and 0.
        // With one archive missing the same event reads as its gz size followed by 1.
        EXPECT_EQ(notify.events, (std::vector<std::string>{"starting 0 0", "all done"})) << allowed;
        EXPECT_EQ(mgr.GetCurrentTask(), nullptr);
        EXPECT_EQ(SentToServer(), std::vector<std::string>{"sub-type 3"});
        EXPECT_EQ(host.freed, freedBefore + 1);
        ASSERT_EQ(mgr.GetOffered().size(), 2u);
        // A tree is recorded just for what the manager mounted itself. The first entry was mounted
        // before the run, so its tree stays null and ending the run has nothing of it to unmount.
        EXPECT_EQ(mgr.GetOffered()[0].tree, nullptr);
        ASSERT_NE(mgr.GetOffered()[1].tree, nullptr);
        EXPECT_TRUE(mgr.GetOffered()[1].tree->IsDownloaded());
        IInStream* stream = files.OpenFile("fetched.txt");
        ASSERT_NE(stream, nullptr) << allowed;
        stream->Release();
        // CancelAll drops the mounted download, which the failing OpenFile below proves. It also
        // gives the second pass the same starting point as the first.
        mgr.CancelAll();
        EXPECT_EQ(files.OpenFile("fetched.txt"), nullptr);
    }
}

TEST_F(ClientContentTest, RunsThatCannotStartReportTheirStatus) {
    const OfferedArchive open = MakeOffered("open.qvar", 1);
    const OfferedArchive closed = MakeOffered("closed.qvar", 2, false);
    struct Case {
        const char* name;
        bool downloads;
        std::uint32_t limit;
        std::vector<ListArchiveEntry> archives;
        int status;
    };
    // Two halves of 4 GiB: a 32-bit total would wrap to 0 and pass.
    ListArchiveEntry half = EntryOf(open);
    half.transferSize = 0x80000000u;
    ListArchiveEntry otherHalf = EntryOf(MakeOffered("other.qvar", 3));
    otherHalf.transferSize = 0x80000000u;
    // And two that a 64-bit sum would wrap to 2.
    ListArchiveEntry huge = half;
    huge.transferSize = 0x8000000000000001u;
    ListArchiveEntry otherHuge = otherHalf;
    otherHuge.transferSize = 0x8000000000000001u;
    // A small download announced to unpack to 512 MiB under a 2 MiB limit.
    ListArchiveEntry bomb = EntryOf(open);
    bomb.fileSize = 512u << 20;
    // The over-limit row uses a limit one byte below the gz size, the smallest excess there is.
    // The archive that unpacks too far ends in kStatusFailed and not kStatusOverLimit, since its
    // transfer size fits and just the announced file size does not. In the last row one archive
    // that cannot be transferred stops the whole run, although the other could be fetched.
    const std::vector<Case> cases = {
        {"downloads not allowed", false, 100000000, {EntryOf(open)}, kStatusDownloadsOff},
        {"a total past 32 bits", true, 0xFFFFFFFFu, {half, otherHalf}, kStatusOverLimit},
        {"a total past 64 bits", true, 0xFFFFFFFFu, {huge, otherHuge}, kStatusOverLimit},
        {"over the limit", true, static_cast<std::uint32_t>(open.gz.size() - 1), {EntryOf(open)}, kStatusOverLimit},
        {"unpacks past the limit", true, 2u << 20, {bomb}, kStatusFailed},
        {"missing and not transferable", true, 100000000, {EntryOf(open), EntryOf(closed)}, kStatusNotTransferable},
    };
    for (const Case& c : cases) {
        notify.events.clear();
        Settings(c.downloads, false, c.limit);
        ListContent list;
        list.archives = c.archives;
        Receive(list);
        EXPECT_EQ(notify.events, std::vector<std::string>{"status " + std::to_string(c.status)}) << c.name;
        EXPECT_EQ(mgr.GetCurrentTask(), nullptr) << c.name;
        // The sent list is not cleared between the cases, so a request that slips out in one of
        // them also fails those after it.
        EXPECT_TRUE(net.driver->sent.empty()) << c.name;
        EXPECT_FALSE(DiskExists(Folder())) << c.name << ": nothing written";
    }
    // A limit the missing total only reaches is kept.
    notify.events.clear();
    // The comparison with the limit is inclusive: gz.size() - 1 was refused above, while exactly
    // gz.size() starts the run.
    Settings(true, false, static_cast<std::uint32_t>(open.gz.size()));
    ListContent list;
    list.archives = {EntryOf(open)};
    Receive(list);
    EXPECT_EQ(notify.events, std::vector<std::string>{"starting " + std::to_string(open.gz.size()) + " 1"});
}

// A list naming anything but a plain base name is refused whole.
TEST_F(ClientContentTest, ListsWithRefusedNamesFetchNothing) {
    const OfferedArchive good = MakeOffered("good.qvar", 1);
    // The names cover parent paths, both kinds of separator, an absolute path, a drive prefix, the
    // empty name and a control character. In the last one the dot ends the hex escape; a hex digit
    // in its place would be read as part of the character.
    for (const char* name : {"..\\..\\autoexec.cfg", "..", "sub\\x.qvar", "sub/x.qvar", "/etc/x", "C:x.qvar", "",
                             "bell\x07.qvar"}) {
        notify.events.clear();
        ListArchiveEntry bad = EntryOf(MakeOffered("x", 3));
        bad.path = name;
        ListContent list;
        // The good entry comes first on purpose. A manager that checked and requested entry by
        // entry would already have asked for it before reaching the bad name, and the empty sent
        // list rules that out.
        list.archives = {EntryOf(good), bad};
        Receive(list);
        EXPECT_EQ(notify.events, std::vector<std::string>{"status 7"}) << '"' << name << '"';
        EXPECT_EQ(mgr.GetCurrentTask(), nullptr);
        EXPECT_TRUE(net.driver->sent.empty());
        EXPECT_FALSE(DiskExists(Folder())) << name;
    }
    // So is a list that ends early.
    CPacketWriter writer;
    ListContent list;
    list.archives = {EntryOf(good)};
    // Two sources are announced but none is added, so the message ends before it holds what its
    // count promises. The archive entry in it is fine, yet the list is still refused with status
    // 7.
    list.sourceCount = 2;
    WriteListMessage(writer, list);
    notify.events.clear();
    Deliver(writer);
    EXPECT_EQ(notify.events, std::vector<std::string>{"status 7"});
}

TEST_F(ClientContentTest, AnArchiveFromTheServerIsCheckedMountedAndReadable) {
    const OfferedArchive a = MakeOffered("a.qvar", 1, true, "a.txt");
    ListContent list;
    list.archives = {EntryOf(a)};
    list.sources = {"http://127.0.0.1:9/unused"};  // web sources are not allowed here
    Receive(list);
    ASSERT_NE(mgr.GetCurrentTask(), nullptr);
    EXPECT_EQ(SentToServer(), std::vector<std::string>{RequestOf(a)});
    ServeChunks(a.gz);
    EXPECT_EQ(notify.events, (std::vector<std::string>{"starting " + std::to_string(a.gz.size()) + " 1",
                                                       "received a.qvar", "all done"}));
    EXPECT_EQ(ReadDisk(FinalDisk(a)), a.bytes);
    EXPECT_FALSE(DiskExists(TempDisk(a)));
    // Unpacking writes to the final name with .inflating added, so an unfinished archive does not
    // appear under the final name. After success neither this file nor the download file may
    // remain.
    EXPECT_FALSE(DiskExists(FinalDisk(a) + ".inflating"));
    // Sub-type 3 goes to the server once everything on the list is present and mounted. Runs that
    // fail or are cancelled must not send it, which other tests here check.
    EXPECT_EQ(SentToServer(), (std::vector<std::string>{RequestOf(a), "sub-type 3"}));
    IInStream* stream = files.OpenFile("a.txt");
    ASSERT_NE(stream, nullptr);
    stream->Release();
}

// A finished download that fails its check leaves no archive and nothing
// to resume, so the next list fetches it again.
TEST_F(ClientContentTest, AFailedCheckLeavesNothingBehind) {
    const OfferedArchive a = MakeOffered("a.qvar", 1);
    struct Case {
        const char* name;
        std::uint32_t crcDelta;
        std::uint64_t sizeDelta;
    };
    // The deltas change what the list announces and not the data, so the download itself arrives
    // whole and just the check at the end can fail. In the size row the archive unpacks to one
    // byte less than announced.
    const Case cases[] = {{"crc", 1, 0}, {"size", 0, 1}};
    for (const Case& c : cases) {
        notify.events.clear();
        net.driver->sent.clear();
        ListArchiveEntry entry = EntryOf(a);
        entry.crc += c.crcDelta;
        entry.fileSize += c.sizeDelta;
        ListContent list;
        list.archives = {entry};
        Receive(list);
        ServeChunks(a.gz);
        ASSERT_FALSE(notify.events.empty());
        EXPECT_EQ(notify.events.back(), "status 7") << c.name;
        EXPECT_FALSE(DiskExists(FinalDisk(a))) << c.name;
        EXPECT_FALSE(DiskExists(FinalDisk(a) + ".inflating")) << c.name;
        EXPECT_FALSE(DiskExists(TempDisk(a))) << c.name;
        EXPECT_EQ(mgr.GetCurrentTask(), nullptr);

        net.driver->sent.clear();
        Receive(list);
        // The request has no offset, so the fetch starts at byte 0. Had the failed download been
        // kept, the manager would have asked for the rest of data already known to fail.
        EXPECT_EQ(SentToServer(), std::vector<std::string>{RequestOf(a)}) << c.name;
    }
}

TEST_F(ClientContentTest, OnlyTheCurrentDownloadFileIsKeptAndResumed) {
    const OfferedArchive a = MakeOffered("a.qvar", 1);
    const OfferedArchive other = MakeOffered("other.qvar", 2);
    std::filesystem::create_directories(Folder());
    // This is a download file of an archive that the list does not name, so receiving the list has
    // to delete it. The notes.txt written below is no download file and must survive the same
    // cleaning.
    WriteDisk(TempDisk(other), Pattern(500));
    // The 1000 bytes held must be a true part of the download, or there would be nothing left to
    // resume.
    ASSERT_GT(a.gz.size(), 5000u);
    const std::vector<std::uint8_t> held(a.gz.begin(), a.gz.begin() + 1000);
    WriteDisk(TempDisk(a), held);
    WriteDisk(Folder() + "/notes.txt", Pattern(10));
    ListContent list;
    list.archives = {EntryOf(a)};
    Receive(list);
    EXPECT_FALSE(DiskExists(TempDisk(other)));
    EXPECT_TRUE(DiskExists(Folder() + "/notes.txt"));
    EXPECT_EQ(ReadDisk(TempDisk(a)), held);
    EXPECT_EQ(SentToServer(), std::vector<std::string>{RequestOf(a, 1000)});
    // Bytes from the earlier attempt count as done from the start, so progress begins at 1000 and
    // not at 0. The server then serves from that offset, and the finished file matches only if the
    // new data is appended to the held bytes.
    EXPECT_EQ(mgr.GetCurrentTask()->GetBytesDone(), 1000u);
    ServeChunks(a.gz, 1000);
    EXPECT_EQ(ReadDisk(FinalDisk(a)), a.bytes);
}

// A small download that inflates far past the archive's size stops at
// that size and is refused.
TEST_F(ClientContentTest, AGzipBombStopsAtTheArchiveSize) {
    const std::vector<std::uint8_t> huge(8u << 20, 0);
    OfferedArchive bomb = MakeOffered("bomb.qvar", 1);
    // Just gz is replaced. The bytes member stays the small archive, so the list announces that
    // size while the download would unpack to 8 MiB.
    bomb.gz = Gzip(huge);
    ASSERT_LT(bomb.gz.size(), 20000u);
    ListContent list;
    list.archives = {EntryOf(bomb)};
    Receive(list);
    ServeChunks(bomb.gz);
    EXPECT_EQ(notify.events.back(), "status 7");
    EXPECT_FALSE(DiskExists(FinalDisk(bomb)));
    EXPECT_FALSE(DiskExists(FinalDisk(bomb) + ".inflating")) << "what it unpacked is removed";
    EXPECT_FALSE(DiskExists(TempDisk(bomb)));

    WriteDisk(work.Disk("bomb.gz"), bomb.gz);
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    // The direct call shows the bound without the manager around it: 8,388,608 bytes of output
    // against a maximum of 10,000 must return false, with no more than the maximum written.
    EXPECT_FALSE(InflateDownload(work.Disk("bomb.gz").c_str(), work.Disk("out").c_str(), 10000, &crc, &size));
    EXPECT_LE(ReadDisk(work.Disk("out")).size(), 10000u);
}

TEST_F(ClientContentTest, DataWithoutADownloadIsIgnored) {
    CPacketWriter writer;
    const std::vector<std::uint8_t> bytes = Pattern(300);
    WriteContentData(writer, true, bytes.data(), 300);
    Deliver(writer);
    // The update gives the manager a chance to act on the data later, so the checks cover work put
    // off as well as work done on arrival.
    mgr.Update();
    EXPECT_TRUE(notify.events.empty());
    EXPECT_FALSE(DiskExists(Folder()));
}

TEST_F(ClientContentTest, ServerStatusesReachTheGameWithTheirText) {
    CPacketWriter writer;
    // No list was received before this, so a status from the server reaches the game without a run
    // being active.
    WriteContentStatus(writer, 2, u"no copy");
    Deliver(writer);
    EXPECT_EQ(notify.events, std::vector<std::string>{"status 2"});
}

TEST_F(ClientContentTest, MissingFilesAreCountedByTheirIdFolders) {
    const ArchiveIdBytes present = MakeId(1);
    // The id folder alone makes the archive count as present. It is left empty here, and the 100
    // bytes of the first record must still stay out of the total.
    std::filesystem::create_directories(Folder() + "/" + Digits(present));
    ContentFileRecord records[3] = {};
    std::memcpy(records[0].id, present.data(), 16);
    records[0].size = 100;
    std::memcpy(records[1].id, MakeId(2).data(), 16);
    records[1].size = 4000000000u;
    std::memcpy(records[2].id, MakeId(3).data(), 16);
    records[2].size = 4000000000u;
    bool missing = false;
    std::uint64_t size = 0;
    mgr.CountMissingFiles(records, 1, &missing, &size);
    EXPECT_FALSE(missing);
    EXPECT_EQ(size, 0u);
    mgr.CountMissingFiles(records, 3, &missing, &size);
    EXPECT_TRUE(missing);
    // Twice 4,000,000,000 is more than 32 bits can hold; a 32-bit sum would give 3,705,032,704.
    // The size therefore has to be added up in 64 bits.
    EXPECT_EQ(size, 8000000000ull);
}

TEST_F(ClientContentTest, CancellingARunReportsItAndUnmounts) {
    const OfferedArchive a = MakeOffered("a.qvar", 1);
    ListContent list;
    list.archives = {EntryOf(a)};
    Receive(list);
    ASSERT_NE(mgr.GetCurrentTask(), nullptr);
    notify.events.clear();
    const int freedBefore = host.freed;
    mgr.CancelAll();
    EXPECT_EQ(notify.events, std::vector<std::string>{"status 7"});
    EXPECT_EQ(mgr.GetCurrentTask(), nullptr);
    EXPECT_TRUE(mgr.GetOffered().empty());
    // The host is told once even though the run was still downloading and had mounted nothing yet.
    EXPECT_EQ(host.freed, freedBefore + 1);
}

// A new list replaces the last one: its downloaded trees are unmounted
// first, so mounting again does not mount them twice.
TEST_F(ClientContentTest, ANewListUnmountsTheTreesOfTheLast) {
    const OfferedArchive a = MakeOffered("a.qvar", 1, true, "a.txt");
    std::filesystem::create_directories(Folder() + "/" + Digits(a.id));
    WriteDisk(FinalDisk(a), a.bytes);
    ListContent list;
    list.archives = {EntryOf(a)};
    Receive(list);
    ASSERT_EQ(files.GetTreeCount(), 1u);
    const int freedBefore = host.freed;
    Receive(list);
    EXPECT_EQ(files.GetTreeCount(), 1u);
    // A run with nothing to drop adds one to freed. This one adds two, because the tree of the
    // last list is unmounted before the new one is mounted.
    EXPECT_EQ(host.freed, freedBefore + 2);
    // A list that fails leaves nothing of the last one mounted.
    list.archives[0].path = "..";
    Receive(list);
    EXPECT_EQ(files.GetTreeCount(), 0u);
    EXPECT_EQ(files.OpenFile("a.txt"), nullptr);
}

// A game may end the run from inside a notify call; the run then ends
// there: nothing more is mounted, sent or reported.
TEST_F(ClientContentTest, CancellingFromInsideANotifyEndsTheRunThere) {
    const OfferedArchive a = MakeOffered("a.qvar", 1, true, "a.txt");
    const OfferedArchive b = MakeOffered("b.qvar", 2, true, "b.txt");
    for (const char* event : {"starting", "received a.qvar"}) {
        notify.events.clear();
        net.driver->sent.clear();
        // Without this the second pass could find files left by the first, and then a.qvar might
        // not be downloaded and the event waited for would not come.
        std::filesystem::remove_all(Folder());
        notify.then = [&, event](const std::string& heard) {
            // rfind with position 0 tests for a prefix, so "starting" matches whatever numbers
            // follow it. CancelAll reports status 7 itself, which begins with neither event, so
            // the hook does not cancel again from there.
            if (heard.rfind(event, 0) == 0) mgr.CancelAll();
        };
        ListContent list;
        list.archives = {EntryOf(a), EntryOf(b)};
        Receive(list);
        // When the run was cancelled at "starting" there is no download to serve. In the other
        // pass a.gz is served whole, and the cancel comes before b.qvar is requested.
        if (mgr.GetCurrentTask()) ServeChunks(a.gz);
        notify.then = nullptr;
        EXPECT_EQ(mgr.GetCurrentTask(), nullptr) << event;
        EXPECT_TRUE(mgr.GetOffered().empty()) << event;
        EXPECT_EQ(std::count(notify.events.begin(), notify.events.end(), "all done"), 0) << event;
        const std::vector<std::string> sent = SentToServer();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "sub-type 3"), 0) << event;
        EXPECT_EQ(std::count(sent.begin(), sent.end(), RequestOf(b)), 0) << event;
        EXPECT_EQ(files.GetTreeCount(), 0u) << event;
    }
}

// A hostile server lists its own archive under another server's id and
// name; a later join of the real server must not take what it left.
TEST_F(ClientContentTest, AnArchiveInTheDownloadFolderCountsOnlyWhenItMatchesTheList) {
    const ArchiveIdBytes id = MakeId(4);
    OfferedArchive evil = MakeOffered("a.qvar", 4);
    // Both texts are 12 characters long, so the two archives agree in id, name and size. A
    // comparison that left out the CRC would take one for the other.
    evil.bytes = BuildArchive(id, true, {{"a.txt", "EVIL content"}});
    evil.gz = Gzip(evil.bytes);
    OfferedArchive real = MakeOffered("a.qvar", 4);
    real.bytes = BuildArchive(id, true, {{"a.txt", "real content"}});
    real.gz = Gzip(real.bytes);
    ASSERT_EQ(evil.bytes.size(), real.bytes.size()) << "only the CRC tells them apart";
    // Reading goes through the file system and not the disk path, so it shows what is mounted.
    // Both returns must be std::string for the lambda's type to be deduced, and the stream is
    // released before leaving.
    auto readMember = [&] {
        IInStream* stream = files.OpenFile("a.txt");
        if (!stream) return std::string("(none)");
        std::string text(static_cast<std::size_t>(stream->GetLen()), '\0');
        EXPECT_EQ(stream->Read(text.data(), static_cast<std::uint32_t>(text.size())), QV_OK);
        stream->Release();
        return text;
    };

    ListContent hostile;
    hostile.archives = {EntryOf(evil)};
    Receive(hostile);
    ServeChunks(evil.gz);
    ASSERT_EQ(readMember(), "EVIL content");

    net.driver->sent.clear();
    notify.events.clear();
    ListContent honest;
    honest.archives = {EntryOf(real)};
    // The file from the first list sits at exactly the path this list wants. The manager has to
    // notice the different CRC, leave the file unmounted and ask for the archive from byte 0.
    Receive(honest);
    EXPECT_EQ(SentToServer(), std::vector<std::string>{RequestOf(real)}) << "fetched again";
    EXPECT_EQ(readMember(), "(none)") << "the old file is not mounted";
    EXPECT_EQ(ReadDisk(FinalDisk(real)), evil.bytes) << "and stays until the new one passed its check";
    ServeChunks(real.gz);
    EXPECT_EQ(notify.events.back(), "all done");
    EXPECT_EQ(ReadDisk(FinalDisk(real)), real.bytes);
    EXPECT_EQ(readMember(), "real content");

    // A file that matches is taken as it is.
    net.driver->sent.clear();
    Receive(honest);
    EXPECT_EQ(SentToServer(), std::vector<std::string>{"sub-type 3"});
    EXPECT_EQ(readMember(), "real content");
}

// Unpacking takes a slice per update; cancelling on the way leaves neither
// the partial archive nor the download.
TEST_F(ClientContentTest, ALargeDownloadUnpacksOverSeveralUpdates) {
    const OfferedArchive big = LargeArchive(5);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "to the end");
        std::filesystem::remove_all(Folder());
        notify.events.clear();
        ListContent list;
        list.archives = {EntryOf(big)};
        Receive(list);
        ServeChunks(big.gz);
        ASSERT_TRUE(mgr.IsUnpacking());
        EXPECT_NE(notify.events.back(), "all done");
        if (cancel) {
            mgr.CancelAll();
            EXPECT_FALSE(mgr.IsUnpacking());
            EXPECT_EQ(notify.events.back(), "status 7");
            EXPECT_FALSE(DiskExists(FinalDisk(big) + ".inflating"));
            EXPECT_FALSE(DiskExists(FinalDisk(big)));
            continue;
        }
        // Counting starts at 1 because the first slice is unpacked while ServeChunks is still
        // running. The limit of 100 turns unpacking that never ends into a failed test instead of
        // a hang.
        int updates = 1;
        for (; mgr.IsUnpacking() && updates < 100; ++updates) mgr.Update();
        // This is division rounded up: 10 bytes in slices of 4 would give (10 + 3) / 4 = 3
        // updates, the last one taking the short rest.
        EXPECT_EQ(updates, static_cast<int>((big.bytes.size() + kInflateSliceBytes - 1) / kInflateSliceBytes));
        EXPECT_EQ(notify.events.back(), "all done");
        EXPECT_EQ(ReadDisk(FinalDisk(big)), big.bytes);
    }
}

// A manager that goes away in the middle of unpacking (the game quits)
// leaves no partial archive in the id folder; the download stays for a
// resume.
TEST_F(ClientContentTest, AManagerThatGoesAwayWhileUnpackingLeavesNoPartialArchive) {
    const OfferedArchive big = LargeArchive(6);
    {
        // The test uses a manager of its own, so that leaving the inner block destroys it in the
        // middle of unpacking. It borrows the fixture's file system, host and notify, which all
        // outlive it.
        CClientContentMgr leaving(files);
        leaving.SetHost(&host);
        leaving.SetNotify(&notify, 7);
        Settings(true, false, 100000000, &leaving);
        ListContent list;
        list.archives = {EntryOf(big)};
        Receive(list, &leaving);
        ServeChunks(big.gz, 0, &leaving);
        ASSERT_TRUE(leaving.IsUnpacking());
        // The partial file must be seen to exist here, or its absence after the block would prove
        // nothing about the destructor.
        ASSERT_TRUE(DiskExists(FinalDisk(big) + ".inflating"));
    }
    EXPECT_FALSE(DiskExists(FinalDisk(big) + ".inflating"));
    EXPECT_FALSE(DiskExists(FinalDisk(big)));
    EXPECT_TRUE(DiskExists(TempDisk(big)));
}

// Size and CRC-32 right, yet no archive: the run fails rather than
// reporting everything present with nothing mounted.
TEST_F(ClientContentTest, ADownloadThatPassesItsCheckButDoesNotMountFailsTheRun) {
    const OfferedArchive a = MakeOffered("a.qvar", 1, true, "a.txt");
    OfferedArchive junk = MakeOffered("junk.qvar", 2);
    junk.bytes = Pattern(5000, 9);
    junk.gz = Gzip(junk.bytes);
    ListContent list;
    // The valid archive goes first so that the run already has one good download when the second
    // fails. Ending the run has to take that one back too.
    list.archives = {EntryOf(a), EntryOf(junk)};
    Receive(list);
    ServeChunks(a.gz);
    ServeChunks(junk.gz);
    EXPECT_EQ(notify.events.back(), "status 7");
    EXPECT_EQ(std::count(notify.events.begin(), notify.events.end(), "all done"), 0);
    const std::vector<std::string> sent = SentToServer();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "sub-type 3"), 0);
    // The file must go although its size and CRC match the list. If it stayed, the next list would
    // take it as present and fail to mount it again.
    EXPECT_FALSE(DiskExists(FinalDisk(junk)));
    EXPECT_EQ(files.GetTreeCount(), 0u) << "nothing of the run stays mounted";
    EXPECT_EQ(files.OpenFile("a.txt"), nullptr);
}
