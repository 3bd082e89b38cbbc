// What a sample game module records of the calls it receives from the
// engine: one line per call, in order. The record is the module's only
// behaviour until the game grows; tests and debugging read it through the
// module's "GameCallRecord" export.
#pragma once

#include <cstdint>
#include <string>

// The export: the record's text, one call per line; valid until the next call
// into the module.
inline constexpr const char* kGameCallRecordExport = "GameCallRecord";
using GameCallRecordFn = const char* (*)();

class CCallRecord {
public:
    // Lines kept; the calls after them are only counted.
    static constexpr std::uint32_t kMaxLines = 256;

    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The kept lines, then "(N more calls)" when some were only counted.
    const char* Text();
    std::uint32_t Count() const { return keptLines_ + dropped_; }

private:
    std::string kept_;
    std::string text_;
    std::uint32_t keptLines_ = 0;
    std::uint32_t dropped_ = 0;
};
