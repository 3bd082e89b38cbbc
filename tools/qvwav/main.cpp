// qvwav: writes the sound a source text describes (--help prints its
// format) as a RIFF/WAVE file the engine plays; a bad source writes nothing.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/common/tool_usage.h"
#include "tools/wave/wave_source.h"

namespace {

const ToolUsage kUsage = {
    "qvwav",
    "usage: qvwav <source> <output.wav>\n"
    "       qvwav -h | --help\n",
    kWaveSourceFormat,
};

int Compile(const std::string& sourcePath, const char* outputPath) {
    std::ifstream source(sourcePath, std::ios::binary);
    if (!source) {
        std::fprintf(stderr, "qvwav: cannot read %s\n", sourcePath.c_str());
        return kToolExitFailed;
    }
    std::stringstream text;
    text << source.rdbuf();
    const std::size_t slash = sourcePath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : sourcePath.substr(0, slash);
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!wave_CompileSource(text.str(), folder, &bytes, &error)) {
        std::fprintf(stderr, "%s: %s\n", sourcePath.c_str(), error.c_str());
        return kToolExitFailed;
    }
    std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "qvwav: cannot write %s\n", outputPath);
        std::remove(outputPath);
        return kToolExitFailed;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (tool_WantsHelp(argc, argv)) return tool_PrintHelp(kUsage);
    if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
        return tool_Misuse(kUsage, "%s", argc < 3 ? "a source and an output are needed" : "unknown arguments");
    }
    return Compile(argv[1], argv[2]);
}
