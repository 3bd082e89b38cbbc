// A CRC file over arbitrary bytes: it is taken whole or adds nothing.
#include <cstddef>
#include <cstdint>

#include "files/assets/asset_crc.h"
#include "fuzz/core/timer_fuzz_streams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BytesInStream stream(data, size);
    CFileCRCTable table;
    table.Find("seed");
    if (!table.LoadStream(*stream) && table.Find("t\\a.tex")) __builtin_trap();
    table.Find("t\\a.tex");
    return 0;
}
