// The server's record of one client as content transfer sees it. The
// server's client record implements it; tests use fakes.
#pragma once

#include <cstdint>

class CNetConn;
class CServerClient;

class IContentTransferClient {
public:
    // The handle the game knows this client by.
    virtual CServerClient* GetHandle() = 0;
    virtual CNetConn* GetConnection() = 0;
    // The client's bandwidth value (bits per second) used for its updates.
    virtual std::uint32_t GetBandwidthValue() = 0;
    virtual void SetBandwidthValue(std::uint32_t bitsPerSecond) = 0;
    // Asks the server to work the clients' update budgets out again.
    virtual void MarkBandwidthsChanged() = 0;

protected:
    ~IContentTransferClient() = default;
};
