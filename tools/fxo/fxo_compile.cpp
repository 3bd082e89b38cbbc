/*
 * Turns effect source into compiled bytes and lists what an effect model holds. A source file is
 * read from disk, compiled to an EffectModel with includes found under the content root, and
 * written out by WriteCompiledEffect. ReadEffectModel also takes bytes that are already compiled,
 * so the listing works from either form, while CompileEffectFile refuses them.
 */
#include "tools/fxo/fxo_compile.h"

#include <fstream>
#include <list>
#include <sstream>

#include "core/os/engine_path.h"
#include "platform/gfx/compiler/glsl/fx_compile.h"
#include "platform/gfx/effect/fxo_format.h"
#include "tools/fxo/fxo_writer.h"

namespace {

using namespace gfx::fx;

// An empty file is a success with no bytes; only a file that can't be opened fails.
bool ReadDiskFile(const std::string& path, std::vector<std::uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    const std::string read = text.str();
    bytes->assign(read.begin(), read.end());
    return true;
}

// Includes by the name as the effect writes it, under the root.
class RootInclude final : public gfx::IInclude {
public:
    explicit RootInclude(std::string root) : root_(std::move(root)) {}

    // The include type and the including file's data are ignored, so a nested include is also
    // looked up from the root and not beside the file that names it.
    gfx::Result Open(gfx::IncludeType, const char* name, const void*, const void** data,
                     std::uint32_t* bytes) override {
        std::string relative = name ? name : "";
        // Drops one leading slash, so "/shaders/a.fxh" means the same as "shaders/a.fxh". A null
        // name becomes empty.
        if (!relative.empty() && (relative[0] == '\\' || relative[0] == '/')) relative.erase(0, 1);
        if (!plat_IsContentPath(relative)) return gfx::ERR_FAIL;
        for (char& c : relative) {
            if (c == '\\') c = '/';
        }
        std::vector<std::uint8_t> file;
        if (!ReadDiskFile(root_ + "/" + relative, &file)) return gfx::ERR_FAIL;
        // Each file's bytes stay here until the RootInclude is destroyed, since Close frees
        // nothing. List elements don't move when another include is opened, so pointers handed out
        // earlier stay valid during nested includes.
        open_.push_back(std::move(file));
        *data = open_.back().data();
        *bytes = static_cast<std::uint32_t>(open_.back().size());
        return gfx::OK;
    }
    gfx::Result Close(const void*) override { return gfx::OK; }

private:
    std::string root_;
    std::list<std::vector<std::uint8_t>> open_;
};

// The enum value is the index, so the names must keep the enum's order; a value past the end
// prints "?". TypeName works the same way.
const char* ClassName(gfx::ParameterClass c) {
    static const char* const kNames[] = {"scalar", "vector", "matrix_rows", "matrix_columns", "object", "struct"};
    return c < sizeof(kNames) / sizeof(kNames[0]) ? kNames[c] : "?";
}

const char* TypeName(gfx::ParameterType t) {
    static const char* const kNames[] = {"void",      "bool",      "int",       "float",       "string",
                                         "texture",   "texture1D", "texture2D", "texture3D",   "textureCUBE",
                                         "sampler",   "sampler1D", "sampler2D", "sampler3D",   "samplerCUBE",
                                         "pixelshader", "vertexshader"};
    return t < sizeof(kNames) / sizeof(kNames[0]) ? kNames[t] : "?";
}

// An absent shader prints nothing, and one without GLSL leaves out the counts. A full line reads
// like "pixel ps_3_0 Main(a, b), 32 constant bytes, 2 samplers".
void DescribeCall(std::ostringstream& out, const char* stage, const ShaderCall& call) {
    if (!call.present) return;
    out << "    " << stage << " " << call.profile << " " << call.entry << "(";
    for (std::size_t i = 0; i < call.arguments.size(); ++i) out << (i ? ", " : "") << call.arguments[i];
    out << ")";
    if (!call.glsl.empty()) out << ", " << call.constantBytes << " constant bytes, " << call.samplers.size() << " samplers";
    out << "\n";
}

}  // namespace

bool ReadEffectModel(const std::string& root, const std::vector<std::uint8_t>& bytes, EffectModel* model,
                     std::string* error) {
    if (IsCompiledEffect(bytes.data(), bytes.size())) return ReadCompiledEffect(bytes.data(), bytes.size(), model, error);
    // Lives only for this call, and the include texts with it.
    RootInclude include(root);
    return CompileEffectText(bytes.data(), bytes.size(), &include, model, error);
}

// The path is opened as given; the root serves only the includes. Both output pointers are written
// without a null check, so the caller must pass real ones.
bool CompileEffectFile(const std::string& root, const std::string& path, std::vector<std::uint8_t>* fxo,
                       std::string* error) {
    fxo->clear();
    std::vector<std::uint8_t> source;
    if (!ReadDiskFile(path, &source)) {
        *error = "cannot read " + path;
        return false;
    }
    // Without this check ReadEffectModel would accept the bytes and they would be written out
    // again as if freshly compiled.
    if (IsCompiledEffect(source.data(), source.size())) {
        *error = path + " is compiled already";
        return false;
    }
    EffectModel model;
    if (!ReadEffectModel(root, source, &model, error)) return false;
    *fxo = WriteCompiledEffect(model);
    return true;
}

std::string DescribeEffect(const EffectModel& model) {
    std::ostringstream out;
    for (const Parameter& parameter : model.parameters) {
        out << "parameter " << parameter.name << ": " << ClassName(parameter.parameterClass) << " "
            << TypeName(parameter.type) << " " << parameter.rows << "x" << parameter.columns;
        // Zero elements means the parameter is not an array. One with three elements prints like
        // "matrix_rows float 4x4[3]".
        if (parameter.elements) out << "[" << parameter.elements << "]";
        if (!parameter.semantic.empty()) out << " : " << parameter.semantic;
        if (parameter.flags & gfx::PARAMETER_SHARED) out << " shared";
        if (parameter.flags & gfx::PARAMETER_LITERAL) out << " literal";
        out << "\n";
    }
    for (const Technique& technique : model.techniques) {
        out << "technique " << technique.name << "\n";
        for (const Pass& pass : technique.passes) {
            out << "  pass " << pass.name << ": " << pass.states.size() << " states, " << pass.samplerStates.size()
                << " sampler states\n";
            DescribeCall(out, "vertex", pass.vertexShader);
            DescribeCall(out, "pixel", pass.pixelShader);
        }
        out << "  uses";
        // These are positions in the model's parameter list; one past its end prints "?" instead
        // of reading out of bounds.
        for (const std::uint32_t index : technique.usedParameters) {
            out << " " << (index < model.parameters.size() ? model.parameters[index].name : "?");
        }
        out << "\n";
    }
    return out.str();
}
