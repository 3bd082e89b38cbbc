// Writes the seed corpus of fuzz_sound_content: PCM, IMA ADPCM and MPEG
// layer 3 files of the writer in tools/, and bare MPEG frames; each below
// 8 KiB.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/wave/wave_writer.h"

// Builds every seed in memory as a name and its bytes, and only then writes them in one loop. A
// missing MPEG encoder therefore ends the program before the first file is created, while a failed
// write leaves the files before it in place. The 8-bit seed is made by editing a 16-bit
// description, and the layer 3 sound is used twice, bare and inside a WAVE file.
static int WriteSeeds(const std::string& folder) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;
    seeds.emplace_back("pcm16_mono.wav", wave_Write(wave_Pcm16(wave_Tone(440.0, 8000, 1000, 0.5), 1, 8000)));
    seeds.emplace_back("pcm16_stereo.wav", wave_Write(wave_Pcm16(wave_Tone(440.0, 8000, 500, 0.5, 2), 2, 8000)));
    WaveFileDesc pcm8 = wave_Pcm16(wave_Tone(440.0, 8000, 600, 0.5), 1, 8000);
    pcm8.bitsPerSample = 8;
    pcm8.blockAlign = 1;
    // Only the description turns to 8 bits; the samples are not converted. The 600 tone samples
    // took 1200 bytes, so the data is cut to one byte for each of 600 frames.
    pcm8.data.resize(600);
    pcm8.after.push_back({"LIST", {'I', 'N', 'F', 'O'}});
    seeds.emplace_back("pcm8_mono.wav", wave_Write(pcm8));
    seeds.emplace_back("ima_mono.wav", wave_Write(wave_ImaAdpcm(wave_Tone(440.0, 11025, 4000, 0.5), 1, 11025, 256)));
    seeds.emplace_back("ima_stereo.wav",
                       wave_Write(wave_ImaAdpcm(wave_Tone(440.0, 11025, 2000, 0.5, 2), 2, 11025, 512)));
    WaveFileDesc mp3;
    if (!wave_Mp3(wave_Tone(440.0, 22050, 4000, 0.5), 1, 22050, 32000, &mp3)) {
        std::fprintf(stderr, "seed_sound_content: no MPEG layer 3 encoder\n");
        return 1;
    }
    // The same encoded frames go in twice, so both the bare frame reader and the WAVE path get
    // valid input.
    seeds.emplace_back("mp3_frames.mp3", mp3.data);
    seeds.emplace_back("mp3_mono.wav", wave_Write(mp3));
    for (const auto& [name, bytes] : seeds) {
        // The size is tested first, so a seed of 8192 bytes or more is never written; the message
        // gives the size for either failure.
        if (bytes.size() >= 8192 || !fuzz_WriteSeedFile(folder, name, bytes)) {
            std::fprintf(stderr, "seed_sound_content: cannot write %s (%zu bytes)\n", name.c_str(), bytes.size());
            return 1;
        }
    }
    return 0;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
