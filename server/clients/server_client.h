// The server's record of one connected client: one per connection of the
// server's net manager, from the moment the connection arrives until it is
// gone. It keeps the game's connect data, the rate the client asked for and
// the one it was given, the per-object send state indexed by object id, the
// connection state, the object the client controls and its row in the
// replication table. Content transfer reaches it as its client record.
//
// Connection states: 0 new (waiting for the connect data, then for the game
// to accept it), 1 connected, 2 loading the world, 3 in the world, 4 leaving.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/base/ring_link.h"
#include "core/memory/mem.h"
#include "net/transfer/transfer_client.h"
#include "qv_math_vector.h"

class CNetConn;
class CPacketReader;
class CQVObject;
class CServerMgr;
struct HashTable;
struct SoundRecordLink;

// Client flags.
inline constexpr std::uint32_t kClientFlagAlways = 0x001;
inline constexpr std::uint32_t kClientFlagLocal = 0x002;  // the in-process client
// Two bits the game sets and reads through the server interface.
inline constexpr std::uint32_t kClientFlagInfo4 = 0x004;
inline constexpr std::uint32_t kClientFlagInfo8 = 0x008;
inline constexpr std::uint32_t kClientFlagGlobalStatePending = 0x010;
inline constexpr std::uint32_t kClientFlagDataReceived = 0x080;  // the connect data arrived
inline constexpr std::uint32_t kClientFlagKick = 0x100;          // disconnected at the next client pass

// Connection states.
enum ServerClientState : std::uint32_t {
    kClientNew = 0,
    kClientConnected = 1,
    kClientLoading = 2,
    kClientInWorld = 3,
    kClientLeaving = 4,
};

// Client ids are the lowest free value below this.
inline constexpr std::uint32_t kClientIdLimit = 30000;
// Buckets of the per-client hash.
inline constexpr std::uint32_t kClientHashBuckets = 500;
// No row in the replication table.
inline constexpr std::uint32_t kClientNoReplicationRow = 0xFFFFFFFF;

// When the object was last sent to the client (ms), in part and in full, and
// whether the client is owed its resting position: the last position it was
// sent went unguaranteed, so one more must follow guaranteed once the object
// stops. Owed per client, since each is sent at its own pace.
struct ServerObjectState {
    std::uint32_t lastSentMs = 0;
    std::uint32_t lastFullSendMs = 0;
    bool settleOwed = false;
};

class CServerClient final : public IContentTransferClient {
public:
    QV_ENGINE_HEAP_OPERATORS

    // State 0, flags 0x09 (0x0B for a local client), nothing else held.
    explicit CServerClient(std::uint16_t id = 0, CNetConn* connection = nullptr, bool isLocal = false);
    ~CServerClient() { Term(); }
    CServerClient(const CServerClient&) = delete;
    CServerClient& operator=(const CServerClient&) = delete;

    // The state's start: an empty name, one zeroed object state per unit of
    // the server's capacity, the client hash, no bandwidth yet; then, each
    // guaranteed, STC_PROTOCOL_VERSION, STC_CLIENT_ID and (for a remote
    // client) the file-id table. False when memory runs out or the first
    // messages cannot be sent.
    bool Init(CServerMgr& server);
    // Frees everything the record holds and unlinks it from any list. Safe
    // to call again.
    void Term();

    // Moves to the state. The same state is true at once. State 3 is
    // reached only through the world load, which needs the world running
    // and the connect data (false otherwise; a remote client stops at 2
    // until it is ready). Any other state: a client in the world leaves it
    // first.
    bool SetState(CServerMgr& server, std::uint32_t state);
    // The client pass: a connected client whose data arrived starts loading
    // the running world; a loading one enters it once ready or local.
    void AdvanceConnect(CServerMgr& server);
    // The object the client controls (null for none): nothing when
    // unchanged; else both objects' server data learn of it and the client
    // is told, guaranteed, with STC_CLIENT_OBJECT.
    void SetObject(CServerMgr& server, CQVObject* object);
    // Keeps a copy of the game's connect data (none for 0 bytes); false,
    // with nothing changed, when memory runs out.
    bool StoreClientData(const std::uint8_t* bytes, std::uint16_t size);
    // The same, read from the message; the caller has checked that it holds
    // the bytes.
    bool ReadClientData(CPacketReader& message, std::uint16_t size);

    bool IsLocal() const { return (flags & kClientFlagLocal) != 0; }
    const std::uint8_t* GetClientData() const { return clientData_; }
    std::uint16_t GetClientDataSize() const { return clientDataSize_; }
    const char* GetName() const { return name_ ? name_ : ""; }
    // The first `chars` characters of the text (fewer at its end); false,
    // with the name as it was, when memory runs out.
    bool SetName(const char* text, std::uint32_t chars);
    HashTable* GetClientHash() const { return clientHash_; }

    // `count` zeroed entries; false, with none, when memory runs out.
    bool InitObjectStates(std::uint32_t count);
    void FreeObjectStates();
    ServerObjectState* GetObjectStates() const { return objectStates_; }
    std::uint32_t GetObjectStateCount() const { return objectStateCount_; }
    // Null for an id beyond the states.
    ServerObjectState* ObjectStateOf(std::uint32_t objectId) const {
        return objectId < objectStateCount_ ? objectStates_ + objectId : nullptr;
    }

    // IContentTransferClient: the requested rate is the value a transfer
    // borrows and gives back.
    CServerClient* GetHandle() override { return this; }
    CNetConn* GetConnection() override { return connection; }
    std::uint32_t GetBandwidthValue() override { return requestedBandwidth; }
    void SetBandwidthValue(std::uint32_t bitsPerSecond) override { requestedBandwidth = bitsPerSecond; }
    void MarkBandwidthsChanged() override;

    RingLink<CServerClient> link{this};
    // Bits per second: what the client asked for (0: nothing asked), and
    // what the bandwidth share gave it.
    std::uint32_t requestedBandwidth = 0;
    std::uint32_t bandwidth = 0;
    // When its updates were last composed and sent unguaranteed (ms).
    std::uint32_t lastUpdateMs = 0;
    std::uint32_t lastUnguaranteedMs = 0;
    // Where the client sees from, for distance tests.
    QVVector viewPosition{0.0f, 0.0f, 0.0f};
    // A value of the game's.
    void* userData = nullptr;
    std::uint16_t id = 0;
    std::uint32_t state = kClientNew;
    // 1 once the client said its world is loaded.
    std::uint32_t worldReady = 0;
    std::uint32_t flags = kClientFlagAlways | kClientFlagInfo8;
    CNetConn* connection = nullptr;
    std::uint32_t replicationRow = kClientNoReplicationRow;
    CQVObject* controlledObject = nullptr;
    // One-shot sounds waiting for the client's next guaranteed update.
    RingLink<SoundRecordLink> soundQueue;

private:
    friend bool sm_GrowObjectStates(CountedRing<CServerClient>& clients, std::uint32_t count);

    void FreeClientData();

    std::uint8_t* clientData_ = nullptr;
    std::uint16_t clientDataSize_ = 0;
    ServerObjectState* objectStates_ = nullptr;
    std::uint32_t objectStateCount_ = 0;
    char* name_ = nullptr;
    // Made and freed with the client; nothing fills it.
    HashTable* clientHash_ = nullptr;
};

// Grows every client's object states to `count` entries, keeping what they
// hold and zeroing the new ones: all clients or, when memory runs out, none
// (false). A client that holds that many already is left as it is.
bool sm_GrowObjectStates(CountedRing<CServerClient>& clients, std::uint32_t count);
