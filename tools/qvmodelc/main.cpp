// qvmodelc: compiles a model source text (--help prints its format) into a
// "Model00p" file.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/common/tool_usage.h"
#include "tools/model/model_source.h"
#include "tools/model/model_writer.h"

namespace {

const ToolUsage kUsage = {"qvmodelc", "usage: qvmodelc <source> <output.Model00p>\n       qvmodelc -h | --help\n",
                          "Compiles a model source text into a \"Model00p\" model file.\n\n"};

// Source text, description and file bytes are all finished in memory before the output is opened
// with truncation. A source that does not compile therefore leaves an earlier model file
// unchanged.
int Compile(const char* sourcePath, const char* outputPath) {
    std::ifstream source(sourcePath, std::ios::binary);
    if (!source) {
        std::fprintf(stderr, "qvmodelc: cannot read %s\n", sourcePath);
        return kToolExitFailed;
    }
    std::stringstream text;
    text << source.rdbuf();
    ModelDesc desc;
    std::string error;
    if (!CompileModelSource(text.str(), desc, error)) {
        std::fprintf(stderr, "%s: %s\n", sourcePath, error.c_str());
        return kToolExitFailed;
    }
    const std::vector<std::uint8_t> bytes = WriteModelFile(desc);
    std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The close flushes what is still buffered, so testing the stream afterwards also catches
    // errors from that last write. The incomplete file is then removed.
    out.close();
    if (!out) {
        std::fprintf(stderr, "qvmodelc: cannot write %s\n", outputPath);
        std::remove(outputPath);
        return kToolExitFailed;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (tool_WantsHelp(argc, argv)) {
        // The format text is printed separately after the usual help; the two line breaks ending
        // the description in kUsage set it apart.
        tool_PrintHelp(kUsage);
        std::fputs(kModelSourceFormat, stdout);
        return 0;
    }
    // Runs before the count test so that a mistyped option is named: "qvmodelc --check" reports
    // the option, not a missing file.
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') return tool_Misuse(kUsage, "unknown option '%s'", argv[i]);
    }
    if (argc != 3) return tool_Misuse(kUsage, "a source and an output file are needed");
    return Compile(argv[1], argv[2]);
}
