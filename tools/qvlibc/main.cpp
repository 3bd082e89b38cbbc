// qvlibc: packs materials and texture animations into a material library,
// or compiled effects into a shader library, under the names the engine
// loads them by; with --check lists a library's records as the engine reads
// them.
#include <cstdio>
#include <string>
#include <vector>

#include "core/base/strings.h"
#include "tools/common/tool_files.h"
#include "tools/common/tool_usage.h"
#include "tools/library/material_lib_writer.h"
#include "tools/library/shader_lib_writer.h"
#include "tools/material/material_source.h"
#include "tools/qvlibc/library_inputs.h"

namespace {

// The description stays null here because the help is joined from three texts, which main does
// when help is asked for.
const ToolUsage kUsage = {
    "qvlibc",
    "usage: qvlibc --materials <output.MatLib00p> <input>...\n"
    "       qvlibc --shaders <output.ShaderLib00p> <NAME=FILE>...\n"
    "       qvlibc --check <library>\n"
    "       qvlibc -h | --help\n",
    nullptr,
};

const char* const kInputs =
    "Inputs of a material library:\n"
    "  NAME=FILE       the material the engine loads as NAME (\"materials\\wall.Mat00\"), from FILE: a\n"
    "                  \"QVMI\" material file, or else a qvmatc material source\n"
    "  --anims FILE    the texture animations of a texture-animation list\n"
    "Inputs of a shader library:\n"
    "  NAME=FILE       the compiled effect (\".fxo\") in FILE, which the engine loads as NAME\n"
    "Records are sorted by name as the engine searches them; a name given twice is refused.\n"
    "--check prints a material library's materials (their effect and parameters, in the material\n"
    "source's form) and texture animations (name, rate, frames), or a shader library's entries (name\n"
    "and size), as the engine reads them; a library the engine refuses fails.\n\n";

// "NAME=FILE"; false when either is missing.
bool SplitNamed(const std::string& arg, std::string& name, std::string& file) {
    // Splits at the first '=', so a file name may contain one but a record name may not: "a=b=c"
    // gives the name "a" and the file "b=c". The other two tests catch "=file" and "name=".
    const std::size_t at = arg.find('=');
    if (at == std::string::npos || at == 0 || at + 1 == arg.size()) return false;
    name = arg.substr(0, at);
    file = arg.substr(at + 1);
    return true;
}

// Returns the exit code, so callers can report and leave in one statement.
int Failed(const std::string& what, const std::string& why) {
    std::fprintf(stderr, "qvlibc: %s: %s\n", what.c_str(), why.c_str());
    return kToolExitFailed;
}

// Inputs start at argv[3], after the mode and the output file. All of them are read and compiled
// before the output is written, so one bad input leaves an existing library alone.
int Materials(int argc, char** argv) {
    std::vector<MaterialLibMaterial> materials;
    std::vector<MaterialLibAnim> anims;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string bytes;
        if (arg == "--anims") {
            // The increment both checks for and steps onto the list file, so the loop does not
            // take it for a NAME=FILE argument.
            if (++i >= argc) return tool_Misuse(kUsage, "--anims takes a list file");
            if (!tool_ReadFile(argv[i], bytes)) return Failed(argv[i], "cannot read it");
            std::string error;
            // Lists add to the same vector, so a name repeated across two --anims files is found
            // by the check below.
            if (!lib_ReadTextureAnimList(bytes, anims, error)) return Failed(argv[i], error);
            continue;
        }
        MaterialLibMaterial material;
        std::string file;
        if (!SplitNamed(arg, material.name, file)) return tool_Misuse(kUsage, "'%s' is not NAME=FILE", arg.c_str());
        if (!tool_ReadFile(file, bytes)) return Failed(file, "cannot read it");
        std::string error;
        if (!lib_ReadMaterialInput(bytes, material.material, error)) return Failed(file, error);
        materials.push_back(std::move(material));
    }
    // Compares each pair of names without regard to case, so "Wall.Mat00" and "wall.Mat00" clash.
    // It is generic so that it works on both record types. The cost grows with the square of the
    // count.
    const auto twice = [](const auto& records) -> std::string {
        for (std::size_t i = 0; i < records.size(); ++i) {
            for (std::size_t j = i + 1; j < records.size(); ++j) {
                if (SafeStrcmpNoCase(records[i].name.c_str(), records[j].name.c_str()) == 0) return records[j].name;
            }
        }
        return "";
    };
    // Materials and animations are searched separately: a material and an animation may share a
    // name. A repeated material is reported ahead of a repeated animation.
    const std::string repeated = !twice(materials).empty() ? twice(materials) : twice(anims);
    if (!repeated.empty()) return Failed(argv[2], "the name '" + repeated + "' is given twice");
    // The layout step takes both vectors together, and the exit code is that of the file write.
    return tool_WriteFile("qvlibc", argv[2], WriteMaterialLib(LayOutMaterialLib(materials, anims)));
}

// Each effect's bytes are stored just as read from its file, without being parsed here. As with
// materials, all files are read before the output is written.
int Shaders(int argc, char** argv) {
    ShaderLibDesc library;
    for (int i = 3; i < argc; ++i) {
        ShaderLibEntry entry;
        std::string file;
        if (!SplitNamed(argv[i], entry.name, file)) return tool_Misuse(kUsage, "'%s' is not NAME=FILE", argv[i]);
        std::string bytes;
        if (!tool_ReadFile(file, bytes)) return Failed(file, "cannot read it");
        entry.data.assign(bytes.begin(), bytes.end());
        library.entries.push_back(std::move(entry));
    }
    return tool_WriteFile("qvlibc", argv[2], WriteShaderLib(library));
}

int Check(const char* path) {
    std::string bytes;
    if (!tool_ReadFile(path, bytes)) return Failed(path, "cannot read it");
    std::string text;
    std::string error;
    const bool read = lib_DescribeLibrary(bytes, text, error);
    // Printed before the result is looked at, so a library that fails partway still shows the
    // records read up to that point, followed by the reason on stderr.
    std::fputs(text.c_str(), stdout);
    return read ? 0 : Failed(path, error);
}

}  // namespace

int main(int argc, char** argv) {
    if (tool_WantsHelp(argc, argv)) {
        // This string must live until tool_PrintHelp returns, because usage keeps just the pointer
        // to its characters. Passing a temporary would leave that pointer dangling.
        const std::string description = std::string(kInputs) + kMaterialSourceFormat + "\n" + kTextureAnimListFormat;
        ToolUsage usage = kUsage;
        usage.description = description.c_str();
        return tool_PrintHelp(usage);
    }
    // The mode must be the first argument. With no arguments first stays empty, which gets its own
    // message further down.
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--check") {
        if (argc != 3) return tool_Misuse(kUsage, "--check takes one library");
        return Check(argv[2]);
    }
    if (first == "--materials" || first == "--shaders") {
        // Makes sure argv[2] exists before Materials or Shaders use it as the output path. Whether
        // any inputs follow is not tested here.
        if (argc < 3) return tool_Misuse(kUsage, "%s takes an output file", first.c_str());
        return first == "--materials" ? Materials(argc, argv) : Shaders(argc, argv);
    }
    if (first.empty()) return tool_Misuse(kUsage, "nothing to do");
    return tool_Misuse(kUsage, "unknown option '%s'", first.c_str());
}
