// Stand-ins for the server manager's replication callbacks: items with a
// payload, written as the stand-in records of the list writer; bodies may
// name an owner and are deferred until the row holds it. Rows and ids can
// be made irrelevant.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "net/replication/client_id_table.h"
#include "net/replication/object_id_code.h"
#include "net/replication/server_replication_table.h"
#include "support/replication_fake_client.h"
#include "tools/net/replication_list_writer.h"

struct FakeServerItem {
    std::vector<std::uint8_t> payload;
    // For bodies: the owner's id, or kReplicationBadId for none.
    std::uint32_t owner = kReplicationBadId;
};

class FakeServerItems {
public:
    explicit FakeServerItems(CServerReplicationTable& table) : table_(table) {
        for (std::uint32_t kind = 0; kind < kReplicationKindCount; ++kind) table.SetKindCallbacks(kind, Callbacks());
    }

    // Adds the item to the table; its payload is what the clients get.
    std::uint32_t Add(std::uint32_t kind, std::vector<std::uint8_t> payload, std::uint32_t owner = kReplicationBadId) {
        auto item = std::make_unique<FakeServerItem>(FakeServerItem{std::move(payload), owner});
        const std::uint32_t id = table_.AddItem(kind, item.get());
        if (id != kReplicationBadId) items[id] = std::move(item);
        return id;
    }
    void Change(std::uint32_t id, std::vector<std::uint8_t> payload, std::uint32_t flags = 1) {
        items.at(id)->payload = std::move(payload);
        table_.MarkChanged(id, flags);
    }
    void Remove(std::uint32_t id) {
        table_.RemoveItem(id);
        items.erase(id);
    }

    // (row, id) pairs the relevance callback refuses.
    std::set<std::pair<std::uint32_t, std::uint32_t>> irrelevant;
    // Flags the update writer leaves pending.
    std::uint32_t pendingAfterUpdate = 0;
    std::map<std::uint32_t, std::unique_ptr<FakeServerItem>> items;
    // Phases seen by the callbacks, with the table's current client.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> phases;

private:
    ReplicationKindCallbacks Callbacks() {
        ReplicationKindCallbacks callbacks;
        callbacks.context = this;
        callbacks.isRelevant = [](void* context, std::uint32_t row, std::uint32_t id, std::uint32_t) {
            return Self(context).irrelevant.count({row, id}) == 0;
        };
        callbacks.writeUpdate = [](void* context, std::uint32_t, std::uint32_t id, std::uint32_t,
                                   CPacketWriter& writer) {
            FakeServerItems& self = Self(context);
            self.Note();
            WriteFakeItemRecord(writer, self.Item(id).payload);
            return self.pendingAfterUpdate;
        };
        callbacks.writeAddition = [](void* context, std::uint32_t, std::uint32_t id, CPacketWriter& writer) {
            FakeServerItems& self = Self(context);
            self.Note();
            WriteFakeItemRecord(writer, self.Item(id).payload);
            return std::uint32_t{0};
        };
        callbacks.writeRemoval = [](void* context, std::uint32_t, std::uint32_t, CPacketWriter& writer) {
            Self(context).Note();
            WriteFakeItemRecord(writer, {});
        };
        callbacks.isDeferred = [](void* context, std::uint32_t row, std::uint32_t id) {
            const FakeServerItems& self = Self(context);
            const std::uint32_t owner = self.Item(id).owner;
            return owner != kReplicationBadId && !self.table_.IsEntryLive(row, owner);
        };
        return callbacks;
    }
    static FakeServerItems& Self(void* context) { return *static_cast<FakeServerItems*>(context); }
    const FakeServerItem& Item(std::uint32_t id) const {
        return *static_cast<const FakeServerItem*>(table_.GetItem(id));
    }
    void Note() { phases.emplace_back(table_.GetPhase(), table_.GetCurrentClient()); }

    CServerReplicationTable& table_;
};

// One frame of one row: the row's lists, appended to the writer (which may
// hold earlier bits that count against the budget), read by its client
// table. The writer is emptied.
inline bool ExchangeLists(CServerReplicationTable& table, std::uint32_t row, CClientObjectIDTable& client,
                          std::int32_t budget, std::uint32_t now, CPacketWriter& writer, bool* wrote = nullptr,
                          std::uint32_t* totalBits = nullptr) {
    const std::uint32_t before = writer.GetBitCount();
    const bool anything = table.WriteClientUpdateAt(row, writer, budget, now);
    if (wrote) *wrote = anything;
    if (totalBits) *totalBits = writer.GetBitCount();
    CPacketReader reader;
    reader.FromWriter(writer);
    reader.SetPosition(before);
    return client.ReadLists(nullptr, reader);
}

inline bool ExchangeLists(CServerReplicationTable& table, std::uint32_t row, CClientObjectIDTable& client,
                          std::int32_t budget = 1 << 30, std::uint32_t now = 1000) {
    CPacketWriter writer;
    return ExchangeLists(table, row, client, budget, now, writer);
}
