// What a test game module records of the calls it receives from the engine:
// one line per call, in order. Tests read it through an interface the module
// registers in its registry, so that the module itself exports nothing but
// its entry points. Calls may come from the resource loader thread too (the
// console prints), so the record takes a lock.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <deque>
#include <mutex>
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
    // The first lines are kept, and the last ones: the calls between them
    // are only counted.
    static constexpr std::uint32_t kMaxLines = 256;
    static constexpr std::uint32_t kTailLines = 64;

    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AddV(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
    // The first lines, then "(N more calls)" when some were only counted,
    // then the last lines.
    const char* Text() override;
    std::uint32_t Count();

private:
    std::mutex lock_;
    std::string kept_;
    std::deque<std::string> tail_;
    std::string text_;
    std::uint32_t keptLines_ = 0;
    std::uint32_t dropped_ = 0;
};
