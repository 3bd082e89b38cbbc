/*
 * Prints a table of object memory, one row for each class in the class manager's bank. The figures
 * come from each class's pool counters and object size, are multiplied in 64 bits and are only
 * then cut to what a column can print.
 */
#include <algorithm>
#include <climits>
#include <cstdint>

#include "core/base/strings.h"
#include "core/errors/error_report.h"
#include "server/classes/class_mgr.h"

namespace {

constexpr int kNameColumns = 34;

// A count past what the table's columns hold prints as their largest.
int Column(std::uint64_t value) { return static_cast<int>(std::min<std::uint64_t>(value, INT_MAX)); }

}  // namespace

void CClassMgr::ShowObjectMem() const {
    sys_DebugPrint("Class                             | Count  |  Size  | Cached | Memory | Total Mem");
    sys_DebugPrint("----------------------------------+--------+--------+--------+--------+----------");
    for (std::uint32_t i = 0; i < bankCount_; ++i) {
        const ClassData& data = bank_[i];
        const std::uint64_t made = PoolGetNumTotal(&data.pool);
        // Objects made less those lying free in the pool: 100 made with 30 free shows Count 70 and
        // Cached 100.
        const std::uint64_t inUse = made - PoolGetNumFree(&data.pool);
        const std::uint64_t size = data.def->objectSize;
        const std::size_t nameLength = SafeStrlen(data.def->name);
        // A 10-character name gets 24 spaces. A name of 34 or more gets none and is printed whole,
        // pushing its row to the right; the test also keeps the width from going negative.
        const int padding = nameLength >= kNameColumns ? 0 : kNameColumns - static_cast<int>(nameLength);
        sys_DebugPrint("%s%*s|%7d |%7d |%7d |%7d |%9d", data.def->name, padding, "", Column(inUse), Column(size),
                       Column(made), Column(inUse * size), Column(made * data.pool.storedSize));
    }
}
