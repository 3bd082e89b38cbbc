// The connection base of every driver. Its statistics windows are fed by the
// net manager with every packet sent and received on the connection.
#pragma once

#include <cstdint>

#include "core/memory/mem.h"
#include "core/memory/owned.h"
#include "net/manager/conn_stats.h"

class CNetDriver;

// CNetConn flags.
inline constexpr std::uint32_t kNetConnLocal = 1;

inline constexpr std::uint32_t kConnStatSamples = 15;

// The statistics windows, in this order.
enum ConnStatWindowIndex : std::uint32_t {
    kConnStatBitsSent,
    kConnStatPacketsSent,
    kConnStatBitsReceived,
    kConnStatPacketsReceived,
    kConnStatWindowCount
};

class CNetConn {
public:
    QV_ENGINE_HEAP_OPERATORS

    CNetConn();
    CNetConn(const CNetConn&) = delete;
    CNetConn& operator=(const CNetConn&) = delete;

    virtual bool IsTimedOut() { return false; }
    // What the connection may send in that many seconds, in bits.
    virtual std::int32_t GetSendBudget(float seconds);
    virtual std::uint32_t GetBandwidth() { return 2147483647u; }
    virtual bool SetBandwidth(std::uint32_t bitsPerSecond);
    virtual std::uint32_t GetRawSendRate() { return 0; }
    virtual std::uint32_t GetRawRecvRate() { return 0; }
    virtual std::uint32_t ReservedSlot6() { return 0; }
    virtual float GetLoss() { return 0.0f; }
    virtual float GetStaleRatio() { return 0.0f; }
    virtual float GetPing() { return 0.0f; }
    virtual std::uint32_t GetTimeSinceLastReceive() { return 0; }
    // The peer's IPv4 address (four bytes, network order) and port.
    virtual bool GetAddress(std::uint8_t address[4], std::uint16_t* port);

    CNetDriver* GetDriver() const { return driver_; }
    void SetDriver(CNetDriver* driver) { driver_ = driver; }
    std::uint32_t GetFlags() const { return flags_; }
    void SetFlags(std::uint32_t flags) { flags_ = flags; }
    bool IsLocal() const { return (flags_ & kNetConnLocal) != 0; }

    // Replaces the user windows: a non-zero size makes four new windows of
    // that many samples and turns user statistics on; 0 turns them off.
    void EnableUserStats(std::uint32_t historySize);
    bool IsUserStatsOn() const { return userStatsOn_; }
    std::uint32_t GetUserHistorySize() const { return userHistorySize_; }
    const CConnStatWindow& GetWindow(ConnStatWindowIndex index) const { return *windows_[index]; }
    // Null while user statistics are off.
    const CConnStatWindow* GetUserWindow(ConnStatWindowIndex index) const { return userWindows_[index].get(); }

    // One sample of the packet's bits and one of the packet itself.
    void RecordSent(std::uint32_t bits, std::uint32_t now);
    void RecordReceived(std::uint32_t bits, std::uint32_t now);
    // Stretches every window's span to now, so that rates fall while the
    // connection is quiet.
    void UpdateStatSpans(std::uint32_t now);
    void ClearStats();
    void GetStats(ConnStats* stats);

protected:
    // Each driver deletes its own connection class.
    ~CNetConn();

private:
    void Record(ConnStatWindowIndex bits, ConnStatWindowIndex packets, std::uint32_t bitCount, std::uint32_t now);
    void FreeUserWindows();

    CNetDriver* driver_ = nullptr;
    std::uint32_t flags_ = 0;
    QVOwned<CConnStatWindow> windows_[kConnStatWindowCount];
    bool userStatsOn_ = false;
    std::uint32_t userHistorySize_ = 0;
    QVOwned<CConnStatWindow> userWindows_[kConnStatWindowCount];
};
