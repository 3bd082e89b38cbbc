// The file-transfer tasks: a receiver resuming and refusing what does not
// fit, a sender pacing its chunks by the connection's budget and putting
// the bandwidth back.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/memory/owned.h"
#include "net/transfer/transfer_task.h"
#include "transfer_support/transfer_fixture.h"

using namespace transfer_test;

namespace {

// The length field is given apart from the bytes, so a test can announce a length that the payload
// does not have. The reader is handed over at bit 16 and not at the start, because OnData reads on
// from the position it is given.
CPacketReader Chunk(bool last, const std::vector<std::uint8_t>& bytes, std::uint32_t lengthField) {
    CPacketWriter writer;
    WriteDataMessage(writer, last, lengthField, bytes);
    CPacketReader reader;
    reader.FromWriter(writer);
    reader.SetPosition(16);
    return reader;
}

// The well-formed case: the length field is the true size of the bytes.
CPacketReader Chunk(bool last, const std::vector<std::uint8_t>& bytes) {
    return Chunk(last, bytes, static_cast<std::uint32_t>(bytes.size()));
}

struct SentChunk {
    bool last;
    std::vector<std::uint8_t> bytes;
};

// Decodes everything sent since the fixture was built, so a later call returns the earlier chunks
// again and callers index past them.
std::vector<SentChunk> SentChunks(const CapturingNet& net) {
    std::vector<SentChunk> chunks;
    // Taken by value, since reading moves the packet's position.
    for (CPacketReader packet : net.Sent(STC_CONTENT_TRANSFER)) {
        std::uint8_t subType = 0;
        EXPECT_TRUE(ReadContentSubType(packet, &subType));
        EXPECT_EQ(subType, kContentData);
        ContentDataMessage data;
        EXPECT_TRUE(ReadContentData(packet, &data));
        // The bytes are copied out because the decoded message lasts only for this pass of the
        // loop.
        chunks.push_back({data.last, std::vector<std::uint8_t>(data.bytes, data.bytes + data.length)});
    }
    return chunks;
}

}  // namespace

class ReceiveTaskTest : public ::testing::Test {
protected:
    std::string Dest() const { return work.Disk("dl.tmp"); }
    WorkingFolder work;
    CapturingNet net;
    // Built from net, so it has to stay declared after it.
    TransferConn* conn = net.MakeConn();
    ArchiveIdBytes id = MakeId(7);
};

TEST_F(ReceiveTaskTest, ResumesFromTheBytesHeld) {
    // The 10000 bytes already on disk are what the task should count as done and name as the
    // offset of its request.
    WriteDisk(Dest(), Pattern(10000));
    CFileReceiveTask task(id.data(), Dest().c_str(), 20000);
    task.SendRequest(net.mgr, conn);
    EXPECT_EQ(task.GetState(), kTaskStarting);
    EXPECT_EQ(task.GetBytesDone(), 10000u);
    const std::vector<CPacketReader> sent = net.Sent(CTS_CONTENT_TRANSFER);
    ASSERT_EQ(sent.size(), 1u);
    CPacketReader request = sent[0];
    std::uint8_t subType = 0;
    ASSERT_TRUE(ReadContentSubType(request, &subType));
    EXPECT_EQ(subType, kContentRequest);
    ContentRequestMessage message;
    ASSERT_TRUE(ReadContentRequest(request, &message));
    EXPECT_EQ(message.offset, 10000u);
    EXPECT_EQ(std::memcmp(message.id, id.data(), 16), 0);
    EXPECT_EQ(net.driver->sent[0].flags & 1u, 1u);

    const std::vector<std::uint8_t> second = Pattern(10000, 2);
    // Cuts 10000 bytes into chunks of 4096, 4096 and 1808. Only the third ends at the full size,
    // so only it carries the last flag.
    for (std::size_t at = 0; at < second.size(); at += 4096) {
        const std::size_t end = std::min(second.size(), at + 4096);
        CPacketReader chunk = Chunk(end == second.size(), {second.begin() + at, second.begin() + end});
        task.OnData(chunk);
    }
    EXPECT_EQ(task.GetState(), kTaskDone);
    EXPECT_EQ(task.GetBytesDone(), 20000u);
    // The new bytes must follow the held ones. A task that truncated the file or wrote from its
    // start would fail here, even with the right byte count.
    std::vector<std::uint8_t> expected = Pattern(10000);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(ReadDisk(Dest()), expected);
}

TEST_F(ReceiveTaskTest, DataAfterTheLastChunkIsIgnored) {
    CFileReceiveTask task(id.data(), Dest().c_str(), 1000);
    task.SendRequest(net.mgr, conn);
    // Only 500 of the announced 1000 bytes arrive, so it is the last flag, and not the announced
    // size, that completes the task.
    CPacketReader first = Chunk(true, Pattern(500));
    task.OnData(first);
    ASSERT_EQ(task.GetState(), kTaskDone);
    CPacketReader late = Chunk(false, Pattern(300, 3));
    // The 300 late bytes would still fit within the announced 1000, so the finished state alone
    // has to keep them out.
    task.OnData(late);
    EXPECT_EQ(task.GetState(), kTaskDone);
    EXPECT_EQ(task.GetBytesDone(), 500u);
    EXPECT_EQ(ReadDisk(Dest()), Pattern(500));
}

// A chunk too long for the buffer or past the announced size fails the
// task and writes nothing.
TEST_F(ReceiveTaskTest, OversizedChunksFailWithoutWriting) {
    struct Case {
        const char* name;
        std::uint32_t lengthField;
        std::size_t bytes;
        std::uint64_t expected;
    };
    // The first two cases announce 100000 bytes, so the chunk's own length has to be what fails
    // them. In the third, 4096 bytes would fit in 5000 by themselves, but with the 1000 already
    // held they reach 5096. The check must therefore add the bytes done to the chunk's length.
    const Case cases[] = {
        {"length past the buffer", 5000, 5000, 100000},
        {"length 65535 with less behind it", 65535, 4096, 100000},
        {"past the announced size", 4096, 4096, 5000},
    };
    for (const Case& c : cases) {
        // Rewritten for each case, so a size of 1000 afterwards shows that this case's chunk left
        // the file alone.
        WriteDisk(Dest(), Pattern(1000));
        CFileReceiveTask task(id.data(), Dest().c_str(), c.expected);
        task.SendRequest(net.mgr, conn);
        CPacketReader chunk = Chunk(false, Pattern(c.bytes), c.lengthField);
        task.OnData(chunk);
        EXPECT_EQ(task.GetState(), kTaskFailed) << c.name;
        EXPECT_EQ(task.GetError(), kTaskErrorReadWrite) << c.name;
        EXPECT_EQ(ReadDisk(Dest()).size(), 1000u) << c.name;
    }
}

TEST_F(ReceiveTaskTest, AFileLongerThanTheTransferStartsAnew) {
    // 3000 bytes held against 2000 announced cannot be the start of this transfer. Nothing is
    // resumed: the count goes back to 0 and the old content is gone before any data arrives.
    WriteDisk(Dest(), Pattern(3000));
    CFileReceiveTask task(id.data(), Dest().c_str(), 2000);
    task.SendRequest(net.mgr, conn);
    EXPECT_EQ(task.GetBytesDone(), 0u);
    EXPECT_TRUE(ReadDisk(Dest()).empty());
}

TEST_F(ReceiveTaskTest, AnUncreatableDestinationFailsAndSendsNothing) {
    const std::string dest = work.Disk("no/such/folder/dl.tmp");
    CFileReceiveTask task(id.data(), dest.c_str(), 100);
    // The failure is already there after construction. SendRequest must then leave the state as it
    // is and not ask for data that has nowhere to go.
    EXPECT_EQ(task.GetState(), kTaskFailed);
    EXPECT_EQ(task.GetError(), kTaskErrorOpen);
    task.SendRequest(net.mgr, conn);
    EXPECT_EQ(task.GetState(), kTaskFailed);
    EXPECT_TRUE(net.driver->sent.empty());
}

class SendTaskTest : public ::testing::Test {
protected:
    // The file is written before the task is made, and the task's announced size is the file's
    // real one. The task points at the fixture's client, so it must be gone before the fixture is;
    // a local in the test body is.
    QVOwned<CFileSendTask> MakeTask(std::size_t size, std::uint32_t rate = 30000) {
        WriteDisk(work.Disk("copy.gz"), Pattern(size));
        return qv_MakeOwned<CFileSendTask>(net.mgr, &client, "copy.gz", size, rate);
    }
    // Time stands still unless a test advances it, which makes the chunk sizes below exact.
    ManualClock clock;
    WorkingFolder work;
    CapturingNet net;
    TransferConn* conn = net.MakeConn();
    FakeContentClient client{conn};
};

TEST_F(SendTaskTest, ALocalConnectionTakesFullChunksThenTheRest) {
    QVOwned<CFileSendTask> task = MakeTask(5000);
    task->Open(0);
    ASSERT_EQ(task->GetState(), kTaskRunning);
    // The clock has not moved since Open, so a local connection is not held to a budget. Each
    // Think sends at most one chunk: 4096 bytes, then the remaining 904.
    task->Think();
    std::vector<SentChunk> chunks = SentChunks(net);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].bytes.size(), 4096u);
    EXPECT_FALSE(chunks[0].last);
    task->Think();
    chunks = SentChunks(net);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[1].bytes.size(), 904u);
    EXPECT_TRUE(chunks[1].last);
    EXPECT_EQ(task->GetState(), kTaskDone);
    EXPECT_EQ(task->GetBytesDone(), 5000u);
    std::vector<std::uint8_t> joined = chunks[0].bytes;
    joined.insert(joined.end(), chunks[1].bytes.begin(), chunks[1].bytes.end());
    EXPECT_EQ(joined, Pattern(5000));
}

// 8000 bits per second afford 100 bytes per 100 ms: nothing goes until the
// time since the last chunk affords 257 bytes.
TEST_F(SendTaskTest, ASmallBudgetWaitsFromTheSameChunkTime) {
    conn->bitsPerSecond = 8000;
    QVOwned<CFileSendTask> task = MakeTask(5000);
    task->Open(0);
    const std::uint32_t opened = task->GetLastChunkTime();
    clock.AdvanceMs(100);
    task->Think();
    EXPECT_TRUE(SentChunks(net).empty());
    // The empty Think must not move the chunk time. If it did, the next one would see only 200 ms,
    // worth 200 bytes, and would again send nothing; a task thinking often enough would never
    // send.
    EXPECT_EQ(task->GetLastChunkTime(), opened);
    clock.AdvanceMs(200);
    task->Think();
    const std::vector<SentChunk> chunks = SentChunks(net);
    ASSERT_EQ(chunks.size(), 1u);
    // 100 + 200 ms since opening, at one byte per ms, afford 300 bytes. Sending is what moves the
    // chunk time, here to the moment of this Think.
    EXPECT_EQ(chunks[0].bytes.size(), 300u);
    EXPECT_EQ(task->GetLastChunkTime(), opened + 300);
}

TEST_F(SendTaskTest, AResumeOffsetPastTheEndStartsAtZero) {
    QVOwned<CFileSendTask> task = MakeTask(1000);
    // Offset 5000 lies past the 1000 bytes of the file, so the whole file is sent from its start.
    task->Open(5000);
    EXPECT_EQ(task->GetBytesDone(), 0u);
    task->Think();
    const std::vector<SentChunk> chunks = SentChunks(net);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].bytes, Pattern(1000));

    QVOwned<CFileSendTask> resumed = MakeTask(1000);
    resumed->Open(600);
    resumed->Think();
    const std::vector<SentChunk> tail = SentChunks(net);
    // The first task's chunk is still in the capture, so the resumed one is at index 1. It holds
    // the 400 bytes from offset 600 on.
    ASSERT_EQ(tail.size(), 2u);
    const std::vector<std::uint8_t> whole = Pattern(1000);
    EXPECT_EQ(tail[1].bytes, std::vector<std::uint8_t>(whole.begin() + 600, whole.end()));
}

TEST_F(SendTaskTest, AMissingFileFailsToOpen) {
    CFileSendTask task(net.mgr, &client, "absent.gz", 100, 1000);
    task.Open(0);
    EXPECT_EQ(task.GetState(), kTaskFailed);
    EXPECT_EQ(task.GetError(), kTaskErrorOpen);
    // The task's rate of 1000 must not reach the connection when the open fails.
    EXPECT_EQ(conn->bandwidth, 100000u);
}

// However often the rate is changed, the end of the transfer puts back the
// values from before it started, whether it finished or was let go.
TEST_F(SendTaskTest, RateChangesRestoreTheOriginalBandwidth) {
    for (const bool finish : {true, false}) {
        // The two starting values differ, so putting one back in the place of the other would
        // show.
        conn->bandwidth = 100000;
        client.bandwidthValue = 50000;
        QVOwned<CFileSendTask> task = MakeTask(600, 30000);
        task->Open(0);
        EXPECT_EQ(conn->bandwidth, 30000u);
        EXPECT_EQ(client.bandwidthValue, 30000u);
        // The originals must be kept from before the first change. Saving the current value at
        // each SetRate would put back 10000 at the end.
        for (const std::uint32_t rate : {20000u, 10000u, 5000u}) task->SetRate(rate);
        EXPECT_EQ(conn->bandwidth, 5000u);
        EXPECT_EQ(client.bandwidthValue, 5000u);
        if (finish) {
            // All 600 bytes go in this one Think. The task still exists when the bandwidth is
            // checked, so finishing must restore it without waiting for the destructor.
            task->Think();
            EXPECT_EQ(task->GetState(), kTaskDone);
        } else {
            // Let go before any Think, so here the destructor has to restore the values.
            task.reset();
        }
        EXPECT_EQ(conn->bandwidth, 100000u) << (finish ? "finished" : "let go");
        EXPECT_EQ(client.bandwidthValue, 50000u) << (finish ? "finished" : "let go");
    }
}
