// Rolling statistics windows of a connection (also used by content
// transfer), and one row of the connection statistics table.
#pragma once

#include <cstdint>

#include "core/memory/mem.h"

struct ConnStatSample {
    float value;
    std::uint32_t time;  // ms
};

// The last `maxSamples` samples with their running sum, and the span from
// the oldest sample to the newest (or to "now" after UpdateSpan).
class CConnStatWindow {
public:
    QV_ENGINE_HEAP_OPERATORS

    explicit CConnStatWindow(std::uint32_t maxSamples);
    ~CConnStatWindow();
    CConnStatWindow(const CConnStatWindow&) = delete;
    CConnStatWindow& operator=(const CConnStatWindow&) = delete;

    // A full window drops its oldest sample first. A window of 0 samples
    // keeps nothing.
    void AddSample(float value, std::uint32_t time);
    // Span = now - the oldest sample's time, when there is a sample.
    void UpdateSpan(std::uint32_t now);
    void Clear();

    // Sum per second over the span; 0 for an empty span.
    float GetRate() const { return span_ ? sum_ / (static_cast<float>(span_) * 0.001f) : 0.0f; }
    float GetSum() const { return sum_; }
    std::uint32_t GetSpan() const { return span_; }
    std::uint32_t GetCount() const { return count_; }
    std::uint32_t GetMaxSamples() const { return maxSamples_; }
    // Oldest first; index below GetCount().
    const ConnStatSample& GetSample(std::uint32_t index) const { return samples_[(first_ + index) % maxSamples_]; }

private:
    ConnStatSample* samples_ = nullptr;  // ring of maxSamples_
    std::uint32_t maxSamples_ = 0;
    std::uint32_t first_ = 0;
    std::uint32_t count_ = 0;
    float sum_ = 0.0f;
    std::uint32_t span_ = 0;
};

// One row of the statistics table: rates per second.
struct ConnStats {
    float packetsSent = 0.0f;
    float bitsSent = 0.0f;
    float packetsReceived = 0.0f;
    float bitsReceived = 0.0f;
    std::uint32_t rawBitsSent = 0;
    std::uint32_t rawBitsReceived = 0;
    bool userStatsOn = false;
    float userPacketsSent = 0.0f;
    float userBitsSent = 0.0f;
    float userPacketsReceived = 0.0f;
    float userBitsReceived = 0.0f;

    // Sums the rates and counts; the user flag is or-ed.
    void Add(const ConnStats& other);
};
