// qvtexanim: writes a texture animation ("TxAnm00") that shows the named
// textures one after another at the given rate.
#include <cerrno>
#include <cstdlib>
#include <string>

#include "tools/common/tool_files.h"
#include "tools/common/tool_usage.h"
#include "tools/texanim/texanim_writer.h"

namespace {

const ToolUsage kUsage = {
    "qvtexanim",
    "usage: qvtexanim <rate> <out.TxAnm00> <texture names...>\n"
    "       qvtexanim -h | --help\n",
    "Writes a texture animation of the textures, in the order given, shown at\n"
    "<rate> frames per second (0 plays one a second). The names are engine\n"
    "names, such as \"textures\\water0.dds\"; a name may appear more than once.\n",
};

bool ParseRate(const char* text, std::int32_t* rate) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != 0 || value < 0 || value > INT32_MAX) return false;
    *rate = static_cast<std::int32_t>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (tool_WantsHelp(argc, argv)) return tool_PrintHelp(kUsage);
    if (argc < 4) return tool_Misuse(kUsage, "a rate, an output and at least one texture name are needed");
    TexAnimFile file;
    if (!ParseRate(argv[1], &file.frameRate)) return tool_Misuse(kUsage, "the rate '%s' is not a whole number from 0", argv[1]);
    for (int i = 3; i < argc; ++i) {
        if (!*argv[i]) return tool_Misuse(kUsage, "texture name %d is empty", i - 2);
        file.frames.emplace_back(argv[i]);
    }
    return tool_WriteFile("qvtexanim", argv[2], texanim_Write(file));
}
