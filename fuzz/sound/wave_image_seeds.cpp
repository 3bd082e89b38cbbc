// Writes the seed corpus of fuzz_sound_wave_image: PCM files of the writer
// in tools/, with and without the engine's "vrek" chunk.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/wave/wave_writer.h"

// Gathers four small PCM images in memory, then writes them in order and gives up at the first
// failure. Two are plain 16-bit files, one has extra chunks around its samples, and one is a
// 16-bit description relabelled as 8-bit with an odd data length.
static int WriteSeeds(const std::string& folder) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;
    seeds.emplace_back("mono16.wav", wave_Write(wave_Pcm16(wave_Tone(440.0, 8000, 800, 0.5), 1, 8000)));
    seeds.emplace_back("stereo16.wav", wave_Write(wave_Pcm16(wave_Tone(440.0, 8000, 400, 0.5, 2), 2, 8000)));
    WaveFileDesc vrek = wave_Pcm16(wave_Tone(440.0, 8000, 300, 0.5), 1, 8000);
    // This list goes behind the samples and "fact" ahead of them, so the reader meets a foreign
    // chunk on either side of the data.
    vrek.after.push_back({"LIST", {'I', 'N', 'F', 'O', 'v', 'r', 'e', 'k', 8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x80, 0x3E}});
    vrek.before.push_back({"fact", {44, 1, 0, 0}});
    seeds.emplace_back("vrek.wav", wave_Write(vrek));
    WaveFileDesc pcm8 = wave_Pcm16(wave_Tone(440.0, 8000, 600, 0.5), 1, 8000);
    pcm8.bitsPerSample = 8;
    pcm8.blockAlign = 1;
    // With one byte to a frame, 601 bytes are whole frames, yet the odd length calls for a RIFF
    // pad byte.
    pcm8.data.resize(601);
    seeds.emplace_back("mono8_odd.wav", wave_Write(pcm8));
    for (const auto& [name, bytes] : seeds) {
        if (bytes.size() >= 8192 || !fuzz_WriteSeedFile(folder, name, bytes)) {
            std::fprintf(stderr, "seed_sound_wave_image: cannot write %s (%zu bytes)\n", name.c_str(), bytes.size());
            return 1;
        }
    }
    return 0;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
