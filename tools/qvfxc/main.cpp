// qvfxc: compiles an effect text into our compiled form (".fxo"), or with
// --check lists the techniques, passes and parameters of an effect text or
// of a compiled effect.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/common/tool_usage.h"
#include "tools/fxo/fxo_compile.h"

namespace {

const ToolUsage kUsage = {
    "qvfxc",
    "usage: qvfxc [--root <folder>] <in.fx> <out.fxo>\n"
    "       qvfxc [--root <folder>] --check <effect.fx|effect.fxo>\n"
    "       qvfxc -h | --help\n",
    "Compiles the effect text and its shaders into a compiled effect. An\n"
    "#include \"name\" is read by that name from the content root (the current\n"
    "folder unless --root names one), as the engine reads it from the top of\n"
    "its file trees; the folder of the including file plays no part. A source\n"
    "that does not compile prints the compiler's messages and writes nothing.\n"
    "--check prints the techniques, passes and parameters instead.\n",
};

// Fails when the file cannot be opened. An empty file succeeds with no bytes: inserting an empty
// buffer sets the fail bit on text, not on in, and text.str() is still empty. Binary mode matters
// because --check also takes compiled effects, whose bytes must not be translated.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    const std::string read = text.str();
    bytes.assign(read.begin(), read.end());
    return true;
}

// The effect is compiled fully in memory before the output is opened, so a source that fails
// leaves an earlier output file as it was.
int Compile(const std::string& root, const std::string& input, const std::string& output) {
    std::vector<std::uint8_t> fxo;
    std::string error;
    if (!CompileEffectFile(root, input, &fxo, &error)) {
        std::fprintf(stderr, "%s: %s\n", input.c_str(), error.c_str());
        return kToolExitFailed;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(fxo.data()), static_cast<std::streamsize>(fxo.size()));
    // Closing comes before the test because buffered bytes may reach the disk only now, and a full
    // disk would show up here. A failed write removes the file, so no cut effect is left behind
    // for a later build step.
    out.close();
    if (!out) {
        std::fprintf(stderr, "qvfxc: cannot write %s\n", output.c_str());
        std::remove(output.c_str());
        return kToolExitFailed;
    }
    return 0;
}

// Text and compiled effects take the same way through here; ReadEffectModel gets the raw bytes,
// with root for the includes of a text.
int Check(const std::string& root, const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!ReadFile(path, bytes)) {
        std::fprintf(stderr, "qvfxc: cannot read %s\n", path.c_str());
        return kToolExitFailed;
    }
    gfx::fx::EffectModel model;
    std::string error;
    if (!ReadEffectModel(root, bytes, &model, &error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return kToolExitFailed;
    }
    std::fputs(DescribeEffect(model).c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (tool_WantsHelp(argc, argv)) return tool_PrintHelp(kUsage);
    std::vector<std::string> args;
    std::string root = ".";
    for (int i = 1; i < argc; ++i) {
        // --root and its folder are taken out wherever they stand, so the tests below see the
        // remaining arguments only. "--root data --check a.fx" leaves "--check" and "a.fx". If it
        // is given twice, the later folder wins.
        if (std::string(argv[i]) != "--root") {
            args.emplace_back(argv[i]);
        } else if (i + 1 < argc) {
            root = argv[++i];
        } else {
            return tool_Misuse(kUsage, "--root takes a folder");
        }
    }
    if (!args.empty() && args[0] == "--check") {
        if (args.size() != 2) return tool_Misuse(kUsage, "--check takes one effect file");
        return Check(root, args[1]);
    }
    if (args.size() != 2) return tool_Misuse(kUsage, "expected an effect and an output file");
    // A --check that is not first also ends here: "a.fx --check" has two arguments, passes the
    // count test and is then reported as an unknown option, not taken as an output name.
    for (const std::string& arg : args) {
        if (!arg.empty() && arg[0] == '-') return tool_Misuse(kUsage, "unknown option '%s'", arg.c_str());
    }
    return Compile(root, args[0], args[1]);
}
