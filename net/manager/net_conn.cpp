/*
 * Holds the base behaviour of a connection: default answers about the link, and the sample windows
 * behind its statistics. Each packet recorded goes into a bits window and a packets window for its
 * direction, and again into the user windows while those are on. GetStats turns the window sums
 * into rates over spans that recording and UpdateStatSpans set, so it takes no time itself.
 */
#include "net/manager/net_conn.h"

#include "net/manager/net_settings.h"
#include "core/errors/error_report.h"

// The window class's own operator new takes the out-of-memory exit, so a
// connection never lacks its windows.
CNetConn::CNetConn() {
    for (auto& window : windows_) window = QVOwned<CConnStatWindow>(new CConnStatWindow(kConnStatSamples));
}

CNetConn::~CNetConn() {
    if (cv::TransportDebug > 0) sys_DebugPrint("Conn %p closing", static_cast<void*>(this));
    FreeUserWindows();
}

// The largest 32-bit signed value stands for no limit; CLocalConn falls back to it when its own
// limit is negative.
std::int32_t CNetConn::GetSendBudget(float) { return 2147483647; }

bool CNetConn::SetBandwidth(std::uint32_t) { return false; }

bool CNetConn::GetAddress(std::uint8_t*, std::uint16_t*) { return false; }

void CNetConn::FreeUserWindows() {
    for (auto& window : userWindows_) window.reset();
}

void CNetConn::EnableUserStats(std::uint32_t historySize) {
    // The old windows go first, so a size of 0 leaves null pointers behind and the history starts
    // empty at any other size.
    FreeUserWindows();
    userHistorySize_ = historySize;
    userStatsOn_ = historySize != 0;
    if (!userStatsOn_) return;
    for (auto& window : userWindows_) window = QVOwned<CConnStatWindow>(new CConnStatWindow(historySize));
}

void CNetConn::Record(ConnStatWindowIndex bits, ConnStatWindowIndex packets, std::uint32_t bitCount,
                      std::uint32_t now) {
    windows_[bits]->AddSample(static_cast<float>(bitCount), now);
    // Each packet counts as 1, which makes this window's rate packets per second. Two packets of
    // 1000 bits 500 ms apart give 2000 / 0.5 = 4000 bits and 2 / 0.5 = 4 packets per second.
    windows_[packets]->AddSample(1.0f, now);
    if (!userStatsOn_) return;
    userWindows_[bits]->AddSample(static_cast<float>(bitCount), now);
    userWindows_[packets]->AddSample(1.0f, now);
}

void CNetConn::RecordSent(std::uint32_t bits, std::uint32_t now) {
    Record(kConnStatBitsSent, kConnStatPacketsSent, bits, now);
}

void CNetConn::RecordReceived(std::uint32_t bits, std::uint32_t now) {
    Record(kConnStatBitsReceived, kConnStatPacketsReceived, bits, now);
}

void CNetConn::UpdateStatSpans(std::uint32_t now) {
    for (const auto& window : windows_) window->UpdateSpan(now);
    // The user windows are null while the statistics are off, so they must not be touched past
    // here.
    if (!userStatsOn_) return;
    for (const auto& window : userWindows_) window->UpdateSpan(now);
}

void CNetConn::ClearStats() {
    for (const auto& window : windows_) window->Clear();
    if (!userStatsOn_) return;
    for (const auto& window : userWindows_) window->Clear();
}

void CNetConn::GetStats(ConnStats* stats) {
    if (!stats) return;
    *stats = ConnStats{};
    stats->packetsSent = windows_[kConnStatPacketsSent]->GetRate();
    stats->bitsSent = windows_[kConnStatBitsSent]->GetRate();
    stats->packetsReceived = windows_[kConnStatPacketsReceived]->GetRate();
    stats->bitsReceived = windows_[kConnStatBitsReceived]->GetRate();
    stats->rawBitsSent = GetRawSendRate();
    stats->rawBitsReceived = GetRawRecvRate();
    stats->userStatsOn = userStatsOn_;
    // The user rates stay at the zeros the row was reset to.
    if (!userStatsOn_) return;
    stats->userPacketsSent = userWindows_[kConnStatPacketsSent]->GetRate();
    stats->userBitsSent = userWindows_[kConnStatBitsSent]->GetRate();
    stats->userPacketsReceived = userWindows_[kConnStatPacketsReceived]->GetRate();
    stats->userBitsReceived = userWindows_[kConnStatBitsReceived]->GetRate();
}
