// qvmatc: compiles a material source text (--help prints its format) into a
// "QVMI" material file, or with --check reads a material file through the
// engine's reader and prints its parameters, in the source's own form.
#include <cstdio>
#include <string>
#include <vector>

#include "files/streams/streams.h"
#include "tools/common/tool_files.h"
#include "tools/common/tool_usage.h"
#include "tools/material/material_check.h"
#include "tools/material/material_source.h"
#include "tools/material/material_writer.h"

namespace {

const ToolUsage kUsage = {
    "qvmatc",
    "usage: qvmatc <source> <output.Mat00>\n"
    "       qvmatc --check <material.Mat00>\n"
    "       qvmatc -h | --help\n",
    nullptr,
};

int Compile(const char* sourcePath, const char* outputPath) {
    std::string source;
    if (!tool_ReadFile(sourcePath, source)) {
        std::fprintf(stderr, "qvmatc: cannot read %s\n", sourcePath);
        return kToolExitFailed;
    }
    MaterialDesc material;
    std::string error;
    // The source compiles fully in memory before anything is written. Its errors are printed with
    // the source path in front, not the tool's name, so they point at the text to correct.
    if (!CompileMaterialSource(source, material, error)) {
        std::fprintf(stderr, "%s: %s\n", sourcePath, error.c_str());
        return kToolExitFailed;
    }
    return tool_WriteFile("qvmatc", outputPath, WriteMaterialFile(material));
}

int Check(const char* path) {
    std::string bytes;
    if (!tool_ReadFile(path, bytes)) {
        std::fprintf(stderr, "qvmatc: cannot read %s\n", path);
        return kToolExitFailed;
    }
    // The checker is passed to the read and asked for the effect name afterwards, so it has to
    // outlive the read; the material itself is not asked for that name.
    CMaterialCheck check;
    IInStream* const stream = CreateMemInStream(bytes.data(), static_cast<std::uint32_t>(bytes.size()), false);
    CMaterial material;
    // The order matters: the null test on stream must come before it is dereferenced, and no read
    // is tried unless the checker is ready.
    const bool read = check.Ready() && stream && material.Read(*stream, check);
    // Released before the result is tested, so the failing and the succeeding path both give the
    // stream back. The material is printed after this point and must not depend on the stream.
    if (stream) stream->Release();
    if (!read) {
        std::fprintf(stderr, "qvmatc: %s is not a material the engine reads\n", path);
        return kToolExitFailed;
    }
    std::fputs(DescribeMaterial(material, check.EffectName()).c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (tool_WantsHelp(argc, argv)) {
        ToolUsage usage = kUsage;
        // The format text is put into a copy because kUsage is const and carries no description of
        // its own.
        usage.description = kMaterialSourceFormat;
        return tool_PrintHelp(usage);
    }
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--check") {
        if (argc != 3) return tool_Misuse(kUsage, "--check takes one material file");
        return Check(argv[2]);
    }
    if (argc != 3) return tool_Misuse(kUsage, "expected a source and an output file");
    // Covers both positions, so a stray option is not taken for a file name. If both begin with a
    // dash, the first is named. The count test above guarantees that both arguments exist.
    if (argv[1][0] == '-' || argv[2][0] == '-') return tool_Misuse(kUsage, "unknown option '%s'", argv[1][0] == '-' ? argv[1] : argv[2]);
    return Compile(argv[1], argv[2]);
}
