// Seeds of fuzz_video_container: small videos from the video writer, each
// under 8 KiB (the fuzzer's input limit).
#include <string>

#include "fuzz/support/seed_file.h"
#include "tools/video/video_writer.h"

namespace {

// Turns each description into file bytes, checks their size and writes them, one seed at a time,
// so a failure keeps the files already written. The descriptions are either built by hand or
// copied from the sample video with one thing changed.
int WriteSeeds(const std::string& folder) {
    VideoDesc odd;
    odd.width = 17;
    odd.height = 9;
    // 30000/1001 is about 29.97 frames a second, a rate that is not a whole number; 17 by 9
    // likewise leaves a remainder in any even block size.
    odd.rateNum = 30000;
    odd.rateDen = 1001;
    // The two frames differ in a single number, 3 against 6, so most of the picture stays the same
    // between them.
    odd.frames = {{0x102030, {{3, 2, 5, 4, 0xFFFFFF}}}, {0x102030, {{6, 2, 5, 4, 0xFFFFFF}}}};
    VideoDesc single = MakeSampleVideo(false);
    single.frames.resize(1);
    VideoDesc refused = MakeSampleVideo(false);
    refused.codec = "ffvhuff";
    const std::pair<const char*, VideoDesc> seeds[] = {
        {"sample.bik", MakeSampleVideo(false)},
        {"sample_high.bik", MakeSampleVideo(true)},
        {"odd_size.bik", odd},
        {"one_frame.bik", single},
        {"other_codec.bik", refused},
    };
    for (const auto& [name, desc] : seeds) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!WriteVideoFile(desc, bytes, error)) {
            std::fprintf(stderr, "seed_video_container: %s: %s\n", name, error.c_str());
            return 1;
        }
        // Exactly 8192 bytes are accepted.
        if (bytes.size() > 8192) {
            std::fprintf(stderr, "seed_video_container: %s is %zu bytes, above the fuzzer's limit\n", name, bytes.size());
            return 1;
        }
        if (!fuzz_WriteSeedFile(folder, name, bytes)) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, &WriteSeeds); }
