// A client content-transfer manager with its own file manager, a download
// folder in a working folder of its own, and a host whose server
// connection keeps what the client sends.
#pragma once

#include <string>
#include <vector>

#include <algorithm>

#include "core/base/strings.h"
#include "files/manager/file_mgr.h"
#include "net/transfer/client_content_mgr.h"
#include "net/transfer/transfer_messages.h"
#include "transfer_fixture.h"

namespace transfer_test {

// Holds both pointers without owning them, so the net manager and the connection must outlive it.
// The freed counter shows how often the manager asked for resources to be released.
class FakeContentHost final : public IClientContentHost {
public:
    FakeContentHost(CNetMgr* netMgr, CNetConn* connection) : netMgr_(netMgr), connection_(connection) {}
    CNetMgr* GetNetMgr() override { return netMgr_; }
    CNetConn* GetServerConnection() override { return connection_; }
    void FreeUnusedResources() override { ++freed; }
    int freed = 0;

private:
    CNetMgr* netMgr_;
    CNetConn* connection_;
};

// One archive as the server offers it.
struct OfferedArchive {
    std::string name;
    ArchiveIdBytes id;
    bool transferable = true;
    std::vector<std::uint8_t> bytes;  // the archive
    std::vector<std::uint8_t> gz;     // what crosses the wire
};

// The seed sets both the id and the filler, so archives made with different small seeds differ in
// id and content. The same transferable flag goes into the archive bytes and the offer, which
// keeps the two consistent.
inline OfferedArchive MakeOffered(const std::string& name, std::uint8_t seed, bool transferable = true,
                                  const std::string& member = "readme.txt") {
    OfferedArchive offered;
    offered.name = name;
    offered.id = MakeId(seed);
    offered.transferable = transferable;
    // Filler that does not compress keeps the download several chunks long.
    const std::vector<std::uint8_t> filler = Pattern(9000, seed);
    offered.bytes = BuildArchive(offered.id, transferable,
                                 {{member, name + " inside"}, {"fill.bin", std::string(filler.begin(), filler.end())}});
    offered.gz = Gzip(offered.bytes);
    return offered;
}

// The checksum is taken over the unpacked archive, not over the gzip bytes that are sent. Both
// sizes are listed, unpacked first.
inline ListArchiveEntry EntryOf(const OfferedArchive& offered) {
    return {offered.name, offered.transferable, offered.bytes.size(), Crc(offered.bytes), offered.gz.size(), offered.id};
}

class ClientContentFixture : public ::testing::Test {
protected:
    void SetUp() override {
        notify.events.clear();
        Settings(true, false, 100000000);
        mgr.SetHost(&host);
        mgr.SetNotify(&notify, 7);
        HttpTransferLimits limits;
        limits.noProxy = "*";
        limits.connectTimeoutMs = 5000;
        // Lower than the 10 second step limit of the loopback server, so in a stalled download the
        // client gives up first.
        limits.stallSeconds = 5;
        mgr.SetHttpLimits(limits);
    }
    void TearDown() override {
        // Transfers are cancelled while the file manager is still up and the notify object still
        // lives; members are destroyed only after TearDown.
        mgr.CancelAll();
        files.Term();
    }
    void Settings(bool downloads, bool http, std::uint32_t limit, CClientContentMgr* to = nullptr) {
        // Zeroed first, so a setting not filled in below is 0 and not stack garbage.
        ClientDownloadSettings settings = {};
        SafeStrcpy(settings.downloadFolder, Folder().c_str(), sizeof(settings.downloadFolder));
        settings.downloadsAllowed = downloads ? 1 : 0;
        settings.httpSourcesAllowed = http ? 1 : 0;
        settings.downloadLimit = limit;
        (to ? *to : mgr).SetDownloadFolder(settings);
    }
    std::string Folder() const { return work.Disk("dl"); }
    std::string Digits(const ArchiveIdBytes& id) const {
        char digits[33];
        FormatGuid(digits, sizeof(digits), id.data());
        return digits;
    }
    // A finished archive lies in a folder named by its id, under its own name. The partial
    // download lies beside that folder and carries only the id, so two archives with the same name
    // do not collide.
    std::string FinalDisk(const OfferedArchive& a) const { return Folder() + "/" + Digits(a.id) + "/" + a.name; }
    std::string TempDisk(const OfferedArchive& a) const { return Folder() + "/" + Digits(a.id) + ".download.tmp"; }

    // Each of these goes to the fixture's manager unless another is named.
    void Receive(const ListContent& list, CClientContentMgr* to = nullptr) {
        CPacketWriter writer;
        WriteListMessage(writer, list);
        Deliver(writer, to);
    }
    void Deliver(CPacketWriter& writer, CClientContentMgr* to = nullptr) {
        CPacketReader reader;
        reader.FromWriter(writer);
        // Positions count in bits: this skips the 8 bit message id, so ProcessMessage starts at
        // the body.
        reader.SetPosition(8);
        (to ? *to : mgr).ProcessMessage(reader);
    }
    // The bytes as the server sends them: full chunks, then the rest.
    void ServeChunks(const std::vector<std::uint8_t>& bytes, std::size_t from = 0, CClientContentMgr* to = nullptr) {
        // The second condition lets an empty body through once, as a single last chunk of 0 bytes.
        // With two and a half chunks of data three messages go out and the third is marked last;
        // with exactly two, the second is marked and no empty one follows. The start may equal the
        // size but not exceed it, or the length below would wrap.
        for (std::size_t at = from; at < bytes.size() || at == from; at += kChunkMaxBytes) {
            const std::size_t end = std::min(bytes.size(), at + kChunkMaxBytes);
            CPacketWriter writer;
            WriteContentData(writer, end == bytes.size(), bytes.data() + at, static_cast<std::uint32_t>(end - at));
            Deliver(writer, to);
            if (end == bytes.size()) break;
        }
        (to ? *to : mgr).Update();
    }
    // Sub-types and offsets the client sent to the server.
    std::vector<std::string> SentToServer() const {
        std::vector<std::string> sent;
        // Taken by value, since reading the sub-type and the request moves the packet's position.
        for (CPacketReader packet : net.Sent(CTS_CONTENT_TRANSFER)) {
            std::uint8_t subType = 0;
            ReadContentSubType(packet, &subType);
            ContentRequestMessage request;
            // A request that cannot be read falls to the other branch and shows up as a bare
            // sub-type, so a malformed one still appears in the list.
            if (subType == kContentRequest && ReadContentRequest(packet, &request)) {
                sent.push_back("request " + Digits(*reinterpret_cast<const ArchiveIdBytes*>(request.id)) + " " +
                               std::to_string(request.offset));
            } else {
                sent.push_back("sub-type " + std::to_string(subType));
            }
        }
        return sent;
    }
    // Must build the same text as SentToServer, because tests compare the two as strings.
    std::string RequestOf(const OfferedArchive& a, std::uint64_t offset = 0) const {
        return "request " + Digits(a.id) + " " + std::to_string(offset);
    }

    // Declaration order matters: the connection comes from net, the host takes net and that
    // connection, and the manager takes files. Each must be declared after what its initializer
    // uses.
    WorkingFolder work;
    CapturingNet net;
    TransferConn* serverConn = net.MakeConn();
    FakeContentHost host{&net.mgr, serverConn};
    CFileMgr files;
    CClientContentMgr mgr{files};
    RecordingClientNotify notify;
};

}  // namespace transfer_test
