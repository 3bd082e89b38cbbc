/*
 * Keeps a fixed ring of timed samples with a running sum, so a rate can be read without walking
 * the samples. Adding updates the sum and the span together, and the rate is one divided by the
 * other.
 */
#include "net/manager/conn_stats.h"

#include "core/memory/sys_memory.h"

CConnStatWindow::CConnStatWindow(std::uint32_t maxSamples) : maxSamples_(maxSamples) {
    if (maxSamples_) samples_ = static_cast<ConnStatSample*>(sys_AllocMem(sizeof(ConnStatSample) * maxSamples_));
    // A failed allocation leaves a window of 0 samples, which AddSample ignores.
    if (!samples_) maxSamples_ = 0;
}

CConnStatWindow::~CConnStatWindow() { mem_Free(samples_); }

void CConnStatWindow::AddSample(float value, std::uint32_t time) {
    if (maxSamples_ == 0) return;
    if (count_ == maxSamples_) {
        sum_ -= samples_[first_].value;
        first_ = (first_ + 1) % maxSamples_;
        --count_;
    }
    // With 3 slots full and first_ at 2, the drop moves first_ to 0 and count_ to 2, so the new
    // sample lands in slot 2, just vacated.
    samples_[(first_ + count_) % maxSamples_] = {value, time};
    ++count_;
    sum_ += value;
    span_ = time - samples_[first_].time;
}

void CConnStatWindow::UpdateSpan(std::uint32_t now) {
    if (count_) span_ = now - samples_[first_].time;
}

void CConnStatWindow::Clear() {
    first_ = 0;
    count_ = 0;
    sum_ = 0.0f;
    span_ = 0;
}

void ConnStats::Add(const ConnStats& other) {
    packetsSent += other.packetsSent;
    bitsSent += other.bitsSent;
    packetsReceived += other.packetsReceived;
    bitsReceived += other.bitsReceived;
    rawBitsSent += other.rawBitsSent;
    rawBitsReceived += other.rawBitsReceived;
    userStatsOn = userStatsOn || other.userStatsOn;
    userPacketsSent += other.userPacketsSent;
    userBitsSent += other.userBitsSent;
    userPacketsReceived += other.userPacketsReceived;
    userBitsReceived += other.userBitsReceived;
}
