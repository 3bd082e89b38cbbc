// Writes the seed corpus of fuzz_wave_file with the writer in tools/: PCM
// of 8 and 16 bits, IMA ADPCM and MPEG layer 3, with the engine's chunk and
// its sound flags, cue points and labels, "fact" on either side of the data,
// nested lists and a cut file.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "sound/buffers/wave_file.h"
#include "tools/wave/wave_writer.h"

// Collects named byte images and writes them all at the end, stopping at the first that is too big
// or cannot be written. Plain files go straight from a WaveFileDesc to bytes; where a seed needs
// added chunks or a false size, the description first becomes a RiffNode tree whose children are
// edited before writing. The layer 3 seed is optional, so the corpus may come out one file short
// and still count as a success.
static int WriteSeeds(const std::string& folder) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;
    seeds.emplace_back("mono16.wav", wave_Write(wave_Pcm16(wave_Tone(440.0, 8000, 800, 0.5), 1, 8000)));
    seeds.emplace_back("stereo16.wav", wave_Write(wave_Pcm16(wave_Noise(400, 0.5, 2), 2, 8000)));

    RiffNode looped = wave_Tree(wave_Pcm16(wave_Tone(440.0, 8000, 600, 0.5), 1, 8000), 40);
    // New children go behind those wave_Tree made, so the reader meets them after the format and
    // the samples.
    looped.children.push_back(wave_CueChunk(1, 100));
    looped.children.push_back(wave_LabelList(1, 300));
    looped.children.push_back(wave_Nested(wave_VrekList(0, 0.2f), 2));
    seeds.emplace_back("looped.wav", wave_WriteTree(looped));

    WaveFileDesc pcm8 = wave_Pcm16(wave_Tone(440.0, 8000, 600, 0.5), 1, 8000);
    pcm8.bitsPerSample = 8;
    pcm8.blockAlign = 1;
    pcm8.avgBytesPerSec = 8000;
    // An odd byte count: RIFF aligns chunks to two bytes, so the 601 data bytes need a pad byte
    // that the chunk's size does not count.
    pcm8.data.resize(601);
    seeds.emplace_back("mono8_odd.wav", wave_Write(pcm8));

    const std::uint32_t decodes[] = {0, kSoundFlagDecodeAtLoad, kSoundFlagDecodeOnPlay};
    // One file for each flag value, with the value in its name; the first is "ima0.wav". The tree
    // is rebuilt on each pass, so no file carries the flags of the one before.
    for (const std::uint32_t flags : decodes) {
        WaveFileDesc ima = wave_ImaAdpcm(wave_Tone(440.0, 8000, 1500, 0.5), 1, 8000, 256);
        RiffNode tree = wave_Tree(ima);
        tree.children.push_back(wave_VrekList(flags, 0.0f));
        seeds.emplace_back("ima" + std::to_string(flags) + ".wav", wave_WriteTree(tree));
    }
    WaveFileDesc imaFactAfter = wave_ImaAdpcm(wave_Tone(440.0, 8000, 700, 0.5, 2), 2, 8000, 512);
    // Copy before clearing: in the other order the chunks would be lost instead of moved behind
    // the data.
    imaFactAfter.after = imaFactAfter.before;
    imaFactAfter.before.clear();
    seeds.emplace_back("ima_stereo_fact_after.wav", wave_Write(imaFactAfter));

    WaveFileDesc mp3;
    // Without an encoder this seed is just left out.
    if (wave_Mp3(wave_Tone(440.0, 22050, 2000, 0.5), 1, 22050, 32000, &mp3)) {
        RiffNode tree = wave_Tree(mp3);
        tree.children.push_back(wave_VrekList(kSoundFlagDecodeOnPlay, 0.0f));
        seeds.emplace_back("mp3.wav", wave_WriteTree(tree));
    }
    RiffNode cut = wave_Tree(wave_Pcm16(wave_Tone(440.0, 8000, 300, 0.5), 1, 8000));
    // The 300 mono samples take 600 bytes, so a claim of 4000 runs past the end of the file even
    // before wave_Cut shortens it.
    cut.children.back().claimedSize = 4000;
    seeds.emplace_back("cut.wav", wave_Cut(wave_WriteTree(cut), 300));

    for (const auto& [name, bytes] : seeds) {
        if (bytes.size() >= 8192 || !fuzz_WriteSeedFile(folder, name, bytes)) {
            std::fprintf(stderr, "seed_wave_file: cannot write %s (%zu bytes)\n", name.c_str(), bytes.size());
            return 1;
        }
    }
    return 0;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
