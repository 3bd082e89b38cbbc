// One row of an interface's boundary table: a slot called with a bad
// argument, its answer and the lowest "DebugLevel" that prints its report.
// Each row is run at DebugLevel 0, 1 and 2 and must leave the side as it
// found it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/report_watch.h"

inline constexpr int kNeverReported = 99;

struct BoundaryRow {
    std::string slot;
    std::function<long long()> call;
    long long answer;
    // The lowest DebugLevel that prints the row's report; kNeverReported for none.
    int printsFrom;
    // The start of the report line, checked where it prints.
    std::string report;
};

// Pointer answers compared as present or not.
inline long long PresentOrNot(const void* pointer) { return pointer ? 1 : 0; }

// What a row must not change, read before and after each call.
using BoundaryState = std::function<std::vector<double>()>;

inline void CheckBoundaryRows(const std::vector<BoundaryRow>& rows, const char* kind, const BoundaryState& state) {
    for (const BoundaryRow& row : rows) {
        SCOPED_TRACE(std::string(kind) + " " + row.slot);
        for (std::int32_t level = 0; level <= 2; ++level) {
            SCOPED_TRACE(level);
            const std::vector<double> before = state();
            ReportWatch watch(level);
            EXPECT_EQ(row.call(), row.answer);
            const std::vector<std::string> reports = watch.Reports();
            if (level >= row.printsFrom) {
                EXPECT_EQ(reports.size(), 1u);
                if (!reports.empty()) {
                    EXPECT_EQ(reports[0].rfind("QV ERROR: " + row.report, 0), 0u) << reports[0];
                }
            } else {
                EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : reports[0]);
            }
            EXPECT_EQ(state(), before);
        }
    }
}
