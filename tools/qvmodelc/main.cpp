// qvmodelc: compiles a model source text into a "Model00p" file.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/model/model_source.h"
#include "tools/model/model_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qvmodelc <source> <output.Model00p>\n");
        return 2;
    }
    std::ifstream source(argv[1], std::ios::binary);
    if (!source) {
        std::fprintf(stderr, "qvmodelc: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << source.rdbuf();
    ModelDesc desc;
    std::string error;
    if (!CompileModelSource(text.str(), desc, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::vector<std::uint8_t> bytes = WriteModelFile(desc);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "qvmodelc: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
