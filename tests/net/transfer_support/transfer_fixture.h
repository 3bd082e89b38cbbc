// Fixtures of the content-transfer tests: a working folder of its own,
// archives with chosen ids and flags, gzip and CRC helpers, a scripted
// client connection and recording notify objects.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <filesystem>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/os/os_path.h"
#include "net/manager/net_conn.h"
#include "net/manager/net_mgr.h"
#include "net/packets/packet_reader.h"
#include "net/transfer/transfer_client.h"
#include "netmgr_test_support.h"
#include "support/disk_bytes.h"
#include "support/temp_folder.h"
#include "qv_content_transfer.h"
#include "tools/archive/archive_writer.h"
#include "tools/transfer/transfer_message_writer.h"

namespace transfer_test {

using test_bytes::Pattern;
using test_bytes::ReadDisk;
using test_bytes::WriteDisk;

// Seed 4 gives 0x40 to 0x4f. The cast keeps the low byte, so seeds 16 apart give the same id: use
// seeds 0 to 15 where ids must differ.
inline ArchiveIdBytes MakeId(std::uint8_t seed) {
    ArchiveIdBytes id;
    for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(seed * 16 + i);
    return id;
}

inline bool DiskExists(const std::string& path) { return std::filesystem::exists(path); }

inline std::uint32_t Crc(const std::vector<std::uint8_t>& bytes) {
    // The inner call with a null buffer returns zlib's starting value for a checksum.
    return static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

// A gzip stream (with its header and trailer) of the bytes.
inline std::vector<std::uint8_t> Gzip(const std::vector<std::uint8_t>& bytes) {
    z_stream stream = {};
    // 15 is the largest window, and the added 16 asks zlib for a gzip wrapper instead of its own.
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound covers the worst case, so the one Z_FINISH call below can end the stream
    // without a loop. The buffer is then cut to the bytes really written.
    std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32);
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline std::vector<std::uint8_t> Gunzip(const std::vector<std::uint8_t>& bytes) {
    z_stream stream = {};
    EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
    std::vector<std::uint8_t> out;
    std::uint8_t piece[4096];
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    int status = Z_OK;
    // Runs until inflate reports something other than Z_OK. Cut-off input makes no further
    // progress and ends with an error status, which fails the check below instead of looping
    // forever. Output is appended before the status is tested, so the last piece is kept.
    while (status == Z_OK) {
        stream.next_out = piece;
        stream.avail_out = sizeof(piece);
        status = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), piece, piece + (sizeof(piece) - stream.avail_out));
    }
    EXPECT_EQ(status, Z_STREAM_END);
    inflateEnd(&stream);
    return out;
}

// A QVAR archive with the given id and flags holding the members.
inline std::vector<std::uint8_t> BuildArchive(const ArchiveIdBytes& id, bool transferable,
                                              const std::vector<std::pair<std::string, std::string>>& members) {
    // A failed member or build is reported as a test failure with the writer's message, but the
    // function goes on and returns whatever bytes it has. Flags and id are set before Build
    // produces the archive.
    CArchiveWriter writer;
    std::string error;
    for (const auto& [path, text] : members) {
        EXPECT_TRUE(writer.AddMember(path, std::vector<std::uint8_t>(text.begin(), text.end()), false, &error))
            << error;
    }
    writer.SetFlags(false, transferable);
    writer.SetId(id.data());
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(writer.Build(&bytes, &error)) << error;
    return bytes;
}

// A temporary folder that is the working folder while it lives.
class WorkingFolder {
public:
    // The previous folder is read before the switch, since the destructor needs it to go back. The
    // working folder belongs to the whole process, so two of these objects must nest and not
    // overlap.
    WorkingFolder() {
        EXPECT_TRUE(folder_.Valid());
        EXPECT_TRUE(os_GetCurrentDir(previous_, sizeof(previous_)));
        EXPECT_TRUE(os_SetCurrentDir(folder_.Disk().c_str()));
    }
    // Runs before folder_ is destroyed, so the process has left the temporary folder by the time
    // that member goes.
    ~WorkingFolder() { os_SetCurrentDir(previous_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    std::string Disk(const std::string& relative = "") const { return folder_.Disk(relative); }
    const TempFolder& Temp() const { return folder_; }

private:
    TempFolder folder_;
    char previous_[kOsMaxPath] = {};
};

// A connection whose budget, bandwidth and silence the test sets.
class TransferConn final : public CNetConn {
public:
    ~TransferConn() = default;
    // Bits that may be sent in the given time: 0.5 seconds at 8000 bits per second gives 4000. A
    // negative rate returns the largest 32 bit value, and a rate of 0 leaves no budget at all. The
    // product must fit in 32 bits.
    std::int32_t GetSendBudget(float seconds) override {
        if (bitsPerSecond < 0) return 2147483647;
        return static_cast<std::int32_t>(seconds * static_cast<float>(bitsPerSecond));
    }
    std::uint32_t GetBandwidth() override { return bandwidth; }
    bool SetBandwidth(std::uint32_t value) override {
        bandwidth = value;
        return true;
    }
    std::uint32_t GetTimeSinceLastReceive() override { return silentMs; }

    // Negative: unlimited, as a local connection.
    std::int64_t bitsPerSecond = -1;
    std::uint32_t bandwidth = 100000;
    std::uint32_t silentMs = 0;
};

// Stands for one server-side client, with a connection it does not own. Its bandwidth value is
// separate from the connection's and starts at 50000 against 100000 there, so a result shows which
// one was read.
class FakeContentClient final : public IContentTransferClient {
public:
    explicit FakeContentClient(CNetConn* conn) : connection(conn) {}
    // The pointer serves as an identity only. No CServerClient lies behind it, so nothing may read
    // through it.
    CServerClient* GetHandle() override { return reinterpret_cast<CServerClient*>(this); }
    CNetConn* GetConnection() override { return connection; }
    std::uint32_t GetBandwidthValue() override { return bandwidthValue; }
    void SetBandwidthValue(std::uint32_t value) override { bandwidthValue = value; }
    void MarkBandwidthsChanged() override { ++bandwidthMarks; }

    CNetConn* connection;
    std::uint32_t bandwidthValue = 50000;
    int bandwidthMarks = 0;
};

// A net manager whose one driver keeps what is sent, with connections the
// test makes.
struct CapturingNet {
    CapturingNet() {
        mgr.Init();
        // The net manager is handed the driver as an owned pointer; the raw one kept here is for
        // reading what was sent and must not be deleted.
        driver = static_cast<ScriptedDriver*>(mgr.InstallDriver(QVOwned<CNetDriver>(new ScriptedDriver)));
    }
    TransferConn* MakeConn() {
        // Each connection is allocated on its own, so pointers returned earlier stay valid when
        // the vector grows. They last as long as this object.
        conns.push_back(std::make_unique<TransferConn>());
        conns.back()->SetDriver(driver);
        return conns.back().get();
    }
    // The sent packets, each positioned after its message id.
    std::vector<CPacketReader> Sent(std::uint32_t messageId) const {
        std::vector<CPacketReader> packets;
        for (const ScriptedDriver::Sent& sent : driver->sent) {
            // A copy is rewound and read, so the driver's record stays as it was and Sent can be
            // called again. Reading the 8 bit id is also what leaves a matching packet at its
            // body.
            CPacketReader packet = sent.packet;
            packet.SetPosition(0);
            if (packet.ReadBits(8) == messageId) packets.push_back(packet);
        }
        return packets;
    }
    CNetMgr mgr;
    ScriptedDriver* driver = nullptr;
    // Declared after mgr and therefore destroyed first, so the connections go while the manager
    // that was handed their driver still exists.
    std::vector<std::unique_ptr<TransferConn>> conns;
};

// Keeps the order of calls as short words. Names, totals and rates are dropped; only the latest
// byte count is kept, and progress and sent calls both overwrite it, so read it right after the
// event of interest.
class RecordingServerNotify final : public IServerContentTransferNotify {
public:
    void OnProgress(CServerClient*, const char*, std::uint32_t sent, std::uint32_t, float) override {
        events.push_back("progress");
        lastBytes = sent;
    }
    void OnFileSent(CServerClient*, const char*, std::uint32_t sent, float) override {
        events.push_back("sent");
        lastBytes = sent;
    }
    void OnListSent(CServerClient*) override { events.push_back("list"); }
    void OnClientDone(CServerClient*) override { events.push_back("done"); }
    void OnStatus(CServerClient*, std::uint32_t code) override { events.push_back("status " + std::to_string(code)); }
    std::vector<std::string> events;
    std::uint32_t lastBytes = 0;
};

class RecordingClientNotify final : public IClientContentTransferNotify {
public:
    // Counted apart from events, so the event list can be compared exactly however many chunks a
    // download takes. It does not trigger the callback either.
    void OnProgress(const char*, std::uint32_t, std::uint32_t, float) override { ++progress; }
    void OnFileReceived(const char* name, std::uint32_t, float) override { Record(std::string("received ") + name); }
    void OnStarting(std::uint64_t total, std::uint32_t count) override {
        Record("starting " + std::to_string(total) + " " + std::to_string(count));
    }
    void OnAllDone() override { Record("all done"); }
    void OnStatus(std::uint32_t code, const char16_t*) override { Record("status " + std::to_string(code)); }
    std::vector<std::string> events;
    int progress = 0;
    // Runs after each recorded event, as a game reacting inside the call.
    std::function<void(const std::string&)> then;

private:
    // The event is stored before the callback runs, so the callback finds it in the list. If the
    // callback calls back into the manager, events raised by that call are stored after this one,
    // in the order they happen. An empty callback is skipped, since calling it would throw.
    void Record(const std::string& event) {
        events.push_back(event);
        if (then) then(event);
    }
};

}  // namespace transfer_test
