// What a sample game module records of the calls it receives from the
// engine: one line per call, in order. The record is the module's only
// behaviour until the game grows. Tests and debugging read it through an
// interface the module registers in its registry, so that the module itself
// exports nothing but its entry points.
#pragma once

#include <cstdint>
#include <string>

#include "qv_registry.h"

inline constexpr const char* kGameClientCallRecordName = "IGameCallRecord.Client";
inline constexpr const char* kGameServerCallRecordName = "IGameCallRecord.Server";
inline constexpr std::uint32_t kGameCallRecordVersion = 1;

class IGameCallRecord : public IQVInterface {
public:
    // The record's text, one call per line; valid until the next call into
    // the module.
    virtual const char* Text() = 0;  // 1

protected:
    ~IGameCallRecord() = default;
};

class CCallRecord final : public IGameCallRecord {
public:
    const char* GetClassName() const override { return "CCallRecord"; }
    // Lines kept; the calls after them are only counted.
    static constexpr std::uint32_t kMaxLines = 256;

    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The kept lines, then "(N more calls)" when some were only counted.
    const char* Text() override;
    std::uint32_t Count() const { return keptLines_ + dropped_; }

private:
    std::string kept_;
    std::string text_;
    std::uint32_t keptLines_ = 0;
    std::uint32_t dropped_ = 0;
};
