// A stand-in for the client manager's replication handlers: it reads the
// stand-in item records of tools/net/replication_list_writer.h (a count
// byte, then the bytes), keeps one item per live id and logs every call
// that took effect. A record cut short is refused: an object is then not
// created and an update not applied.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "net/packets/packet_reader.h"
#include "net/replication/client_id_table.h"

// A cut record is read to the end of the message, as a real record reader
// reading past the end would be.
inline bool ReadFakeItemRecord(CPacketReader& reader, std::vector<std::uint8_t>* payload) {
    const std::uint32_t count = reader.GetBitsLeft() < 8 ? 256 : reader.ReadBits(8);
    if (count == 256 || reader.GetBitsLeft() < 8 * count) {
        reader.SetPosition(reader.GetLength());
        return false;
    }
    payload->resize(count);
    for (std::uint32_t i = 0; i < count; ++i) (*payload)[i] = static_cast<std::uint8_t>(reader.ReadBits(8));
    return true;
}

class FakeReplicationClient {
public:
    struct Item {
        std::uint32_t kind = 0;
        std::vector<std::uint8_t> payload;
    };
    enum class OpType { kCreate, kUpdate, kRemove };
    struct Op {
        OpType type;
        std::uint32_t id;
        std::vector<std::uint8_t> payload;
        bool operator==(const Op&) const = default;
    };

    ClientReplicationCallbacks Callbacks() {
        ClientReplicationCallbacks callbacks;
        callbacks.context = this;
        callbacks.create = &Create;
        callbacks.update = &Update;
        callbacks.remove = &Remove;
        return callbacks;
    }

    // Every create gives null, as a client that cannot make the item.
    bool failCreates = false;
    std::map<std::uint32_t, std::unique_ptr<Item>> items;
    std::vector<Op> log;

private:
    static FakeReplicationClient& Self(void* context) { return *static_cast<FakeReplicationClient*>(context); }

    static void* Create(void* context, CClientShell*, std::uint32_t id, std::uint32_t kind, CPacketReader& reader) {
        FakeReplicationClient& self = Self(context);
        std::vector<std::uint8_t> payload;
        if (!ReadFakeItemRecord(reader, &payload) || self.failCreates) return nullptr;
        auto item = std::make_unique<Item>(Item{kind, payload});
        Item* const raw = item.get();
        self.items[id] = std::move(item);
        self.log.push_back({OpType::kCreate, id, payload});
        return raw;
    }
    static bool Update(void* context, CClientShell*, std::uint32_t id, CPacketReader& reader) {
        FakeReplicationClient& self = Self(context);
        std::vector<std::uint8_t> payload;
        if (!ReadFakeItemRecord(reader, &payload)) return false;
        const auto found = self.items.find(id);
        if (found != self.items.end()) found->second->payload = payload;
        self.log.push_back({OpType::kUpdate, id, payload});
        return true;
    }
    static bool Remove(void* context, CClientShell*, std::uint32_t id, CPacketReader& reader) {
        FakeReplicationClient& self = Self(context);
        std::vector<std::uint8_t> payload;
        // The table empties itself with an empty reader: no removal data.
        if (!ReadFakeItemRecord(reader, &payload) && reader.GetLength() != 0) return false;
        self.items.erase(id);
        self.log.push_back({OpType::kRemove, id, payload});
        return true;
    }
};
