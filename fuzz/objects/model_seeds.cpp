// Writes the model reader's seed corpus: the sample content's model sources
// compiled by the model compiler, and a few small models of our own.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/model/model_source.h"
#include "tools/model/model_writer.h"

namespace {

// Turns model source text into binary seed files: the text is parsed into a ModelDesc, serialised,
// and written under the seed's name. Two sources are built in and two are read from the source
// tree. A source that does not compile is reported on stderr, and the first failure keeps later
// seeds from being written and makes the exit code 1.
bool Compile(const std::string& folder, const std::string& name, const std::string& source) {
    ModelDesc desc;
    std::string error;
    if (!CompileModelSource(source, desc, error)) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
        return false;
    }
    return fuzz_WriteSeedFile(folder, name, WriteModelFile(desc));
}

// The first child has the very name the fuzzer reads its input under, and the fuzzer answers both
// names with that input, so this model loads itself.
const char* const kSelfChild =
    "node root - 0 0 0 0 0 0 0 1\n"
    "node arm root 0 0 10 0 0 0 0 1\n"
    "anim wave compressed\n"
    "key 0 -\n"
    "key 100 wave\n"
    "pose arm 0 12 0 0 0 0 1\n"
    "child fuzz.Model00p\n"
    "child other.Model00p\n";

// The joint points agree with the nodes: 5 up from root and 5 down from tip, which stands at 10,
// both give height 5. Likewise tip's render boxes are centred on height 10.
const char* const kGeometry =
    "node root - 0 0 0 0 0 0 0 1\n"
    "node tip root 0 0 10 0 0 0 0 1\n"
    "geometry\n"
    "physvis root 20\n"
    "physnode root 0 0.5 1 0 0 0 0 0 0 1 box 5 5 5\n"
    "physnode tip 0 0.5 1 0 10 0 0 0 0 1 sphere 2\n"
    "constraint 0 root tip 0 5 0 0 -5 0\n"
    "constraint 5 root tip 0 5 0 0 -5 0 1 0 0 1 0 0 0 1 0 -10 10 0.5 0.5\n"
    "piece a\n"
    "lod 0 2 0 1 1 2 3\n"
    "lod 50 4 1 0\n"
    "renderpiece 0 root\n"
    "renderbox root -1 -1 -1 1 1 1\n"
    "renderpiece 0 tip\n"
    "renderbox tip -1 9 -1 1 11 1\n"
    "renderpiece 1 root tip\n"
    "renderbox root -2 -2 -2 2 2 2\n"
    "renderbox tip -2 8 -2 2 12 2\n"
    "renderpiece 0 root\n"
    "renderbox root -3 -3 -3 3 3 3\n";

}  // namespace

static int WriteSeeds(const std::string& folder) {
    bool ok = Compile(folder, "self_child", kSelfChild) && Compile(folder, "geometry", kGeometry);
    for (const char* source : {"sample", "default"}) {
        std::ifstream file(std::string(QV_SOURCE_DIR) + "/content/models/" + source + ".qvmodel");
        std::stringstream text;
        text << file.rdbuf();
        ok = ok && Compile(folder, source, text.str());
    }
    return ok ? 0 : 1;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
