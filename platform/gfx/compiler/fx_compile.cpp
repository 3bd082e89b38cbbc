/*
 * Turns one HLSL shader into GLSL and records where its constants and samplers ended up.
 * CompileShader parses and links the source with glslang, produces SPIR-V and hands it to
 * Translate. Translate uses SPIRV-Cross to set locations and bindings, collect the reflection and
 * write the text. The vertex and pixel stages are compiled in separate calls, so their varyings
 * are matched through locations that LocationOf derives from the semantics. Errors from both
 * libraries are returned in the same "(line,column): message" form.
 */
#include "platform/gfx/compiler/fx_compile.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "platform/gfx/gfx_attributes.h"

namespace gfx::fx {

namespace {

// glslang needs its process-wide setup before a shader object is used. call_once runs it a single
// time and makes other threads wait until it has finished.
void StartCompiler() {
    static std::once_flag started;
    std::call_once(started, [] { glslang::InitializeProcess(); });
}

// "ERROR: 0:12: 'tok' : message" lines as "(12,column): message", the column
// being where the token first shows on that line.
std::string Messages(const std::string& log, const std::string& source) {
    std::istringstream lines(log);
    std::string line, out;
    while (std::getline(lines, line)) {
        const std::size_t tag = line.find("ERROR: ");
        // Lines without the tag, such as warnings, are dropped.
        if (tag == std::string::npos) continue;
        // Skips the 7 characters of the tag, leaving "0:12: 'tok' : message". The number between
        // the two colons is the line, here 12, and the text after the second colon becomes the
        // message.
        std::string rest = line.substr(tag + 7);
        // These values remain when the text has fewer than two colons, as in a summary line, which
        // is then reported at (0,1).
        std::size_t number = 0, column = 1;
        const std::size_t firstColon = rest.find(':');
        const std::size_t secondColon = firstColon == std::string::npos ? std::string::npos : rest.find(':', firstColon + 1);
        if (secondColon != std::string::npos) {
            number = static_cast<std::size_t>(std::strtoul(rest.c_str() + firstColon + 1, nullptr, 10));
            rest = rest.substr(secondColon + 1);
            while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
            const std::size_t quote = rest.find('\'');
            const std::size_t endQuote = quote == std::string::npos ? std::string::npos : rest.find('\'', quote + 1);
            // Needs a line number and a token that is not empty; otherwise the column stays 1.
            if (number > 0 && endQuote != std::string::npos && endQuote > quote + 1) {
                const std::string token = rest.substr(quote + 1, endQuote - quote - 1);
                std::size_t lineStart = 0;
                for (std::size_t n = 1; n < number && lineStart != std::string::npos; ++n) {
                    lineStart = source.find('\n', lineStart);
                    if (lineStart != std::string::npos) ++lineStart;
                }
                if (lineStart != std::string::npos) {
                    // On a last line without a line end this is npos, and the length below is
                    // still large enough for substr to take the rest.
                    const std::size_t lineEnd = source.find('\n', lineStart);
                    const std::size_t found = source.substr(lineStart, lineEnd - lineStart).find(token);
                    if (found != std::string::npos) column = found + 1;
                }
            }
        }
        out += "(" + std::to_string(number) + "," + std::to_string(column) + "): " + rest + "\n";
    }
    // A log without a tagged line is passed on whole, so a failure still says something.
    return out.empty() ? "(1,1): " + log : out;
}

// Location of a varying or vertex input from its semantic ("TEXCOORD3").
std::int32_t LocationOf(const char* semantic) {
    if (!semantic) return kNoAttributeLocation;
    std::string name(semantic);
    // Splits off the trailing digits as the index: "TEXCOORD3" gives "TEXCOORD" and 3, and
    // "NORMAL" without digits gets index 0.
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    const std::uint32_t index = digits < name.size() ? static_cast<std::uint32_t>(std::atoi(name.c_str() + digits)) : 0;
    name.resize(digits);
    // Semantics are not case-sensitive in HLSL, while the table below is in capitals.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Usage {
        const char* name;
        DeclUsage usage;
    };
    static const Usage kUsages[] = {{"POSITION", DECLUSAGE_POSITION}, {"BLENDWEIGHT", DECLUSAGE_BLENDWEIGHT},
                                    {"BLENDINDICES", DECLUSAGE_BLENDINDICES}, {"NORMAL", DECLUSAGE_NORMAL},
                                    {"COLOR", DECLUSAGE_COLOR}, {"TANGENT", DECLUSAGE_TANGENT},
                                    {"BINORMAL", DECLUSAGE_BINORMAL}, {"TEXCOORD", DECLUSAGE_TEXCOORD}};
    // The name must match in full. One that is not in the table gets no location, which Translate
    // reports as an error.
    for (const Usage& usage : kUsages) {
        if (name == usage.name) return AttributeLocation(usage.usage, index);
    }
    return kNoAttributeLocation;
}

// Owns the SPIRV-Cross context. The parsed code, compiler, resource lists and returned strings
// belong to it and end with it, so what must outlast Translate has to be copied.
class CrossContext {
public:
    CrossContext() { spvc_context_create(&context_); }
    ~CrossContext() { spvc_context_destroy(context_); }
    spvc_context Get() const { return context_; }

private:
    spvc_context context_ = nullptr;
};

// Changes decorations on the SPIR-V first and generates the GLSL last, because the text is written
// from the decorations set by then.
bool Translate(const std::vector<unsigned>& spirv, bool vertexStage, CompiledShader* shader, std::string* error) {
    const CrossContext context;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    if (spvc_context_parse_spirv(context.Get(), spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(context.Get(), SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
            SPVC_SUCCESS) {
        *error = std::string("(1,1): ") + spvc_context_get_last_error_string(context.Get());
        return false;
    }
    spvc_compiler_options options = nullptr;
    spvc_compiler_create_compiler_options(compiler, &options);
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SEPARATE_SHADER_OBJECTS, SPVC_TRUE);
    // The options take effect only once they are installed in the compiler.
    spvc_compiler_install_compiler_options(compiler, options);

    spvc_resources resources = nullptr;
    spvc_compiler_create_shader_resources(compiler, &resources);
    const spvc_reflected_resource* list = nullptr;
    std::size_t count = 0;
    // Inputs and varyings meet by semantic, whatever order the code declares them in.
    for (const spvc_resource_type type : {SPVC_RESOURCE_TYPE_STAGE_INPUT, SPVC_RESOURCE_TYPE_STAGE_OUTPUT}) {
        spvc_resources_get_resource_list_for_type(resources, type, &list, &count);
        // Pixel outputs are colour targets rather than varyings, so they keep the locations
        // glslang gave them.
        if (type == SPVC_RESOURCE_TYPE_STAGE_OUTPUT && !vertexStage) continue;
        for (std::size_t i = 0; i < count; ++i) {
            // The semantic is in the SPIR-V because CompileShader turns on the HLSL functionality
            // extension; without it there would be no string to look up.
            const char* const semantic = spvc_compiler_get_decoration_string(compiler, list[i].id, SpvDecorationUserSemantic);
            const std::int32_t location = LocationOf(semantic);
            if (location == kNoAttributeLocation) {
                *error = std::string("(1,1): semantic ") + (semantic ? semantic : "(none)") + " of " + list[i].name +
                         " has no location";
                return false;
            }
            spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationLocation, static_cast<unsigned>(location));
        }
    }
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
    for (std::size_t i = 0; i < count; ++i) {
        spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationBinding,
                                     vertexStage ? kVertexConstantBinding : kPixelConstantBinding);
        // Uses the base type, as that is where the struct's members, with their names and offsets,
        // are recorded.
        const spvc_type type = spvc_compiler_get_type_handle(compiler, list[i].base_type_id);
        std::size_t bytes = 0;
        spvc_compiler_get_declared_struct_size(compiler, type, &bytes);
        shader->constantBytes = static_cast<std::uint32_t>(bytes);
        const unsigned members = spvc_type_get_num_member_types(type);
        for (unsigned member = 0; member < members; ++member) {
            GlobalConstant constant;
            constant.name = spvc_compiler_get_member_name(compiler, list[i].base_type_id, member);
            unsigned offset = 0;
            spvc_compiler_type_struct_member_offset(compiler, type, member, &offset);
            std::size_t size = 0;
            spvc_compiler_get_declared_struct_member_size(compiler, type, member, &size);
            constant.offset = offset;
            constant.size = static_cast<std::uint32_t>(size);
            shader->constants.push_back(constant);
        }
    }
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
    for (std::size_t i = 0; i < count; ++i) {
        // The same index goes into the shader as its binding and into the record as its unit, so
        // the two must change together.
        spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationBinding, static_cast<unsigned>(i));
        shader->samplers.push_back({list[i].name, static_cast<std::uint32_t>(i)});
    }
    const char* glsl = nullptr;
    if (spvc_compiler_compile(compiler, &glsl) != SPVC_SUCCESS) {
        *error = std::string("(1,1): ") + spvc_context_get_last_error_string(context.Get());
        return false;
    }
    // Copies the text, which belongs to the context and is gone when this function returns.
    shader->glsl = glsl;
    return true;
}

}  // namespace

bool CompileShader(const std::string& hlsl, bool vertexStage, CompiledShader* shader, std::string* error) {
    // Comes before the first glslang object. The output is then reset, so constants or samplers of
    // an earlier compile do not mix with the new ones.
    StartCompiler();
    *shader = CompiledShader();
    const EShLanguage stage = vertexStage ? EShLangVertex : EShLangFragment;
    glslang::TShader unit(stage);
    // The shader object keeps this pointer rather than a copy, so hlsl must stay unchanged until
    // parsing is over.
    const char* const text = hlsl.c_str();
    unit.setStrings(&text, 1);
    // The HLSL source has to define a function of this name, and the SPIR-V entry point keeps it.
    unit.setEntryPoint("qv_entry");
    unit.setSourceEntryPoint("qv_entry");
    unit.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientOpenGL, 100);
    unit.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    unit.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    unit.setEnvTargetHlslFunctionality1();
    // Gives inputs and outputs without explicit locations a provisional one, as SPIR-V requires.
    // Translate replaces those of inputs and varyings.
    unit.setAutoMapLocations(true);
    unit.setAutoMapBindings(true);
    const auto messages = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgSpvRules);
    if (!unit.parse(GetDefaultResources(), 100, false, messages)) {
        *error = Messages(unit.getInfoLog(), hlsl);
        return false;
    }
    // Declared after unit so that it is destroyed first, since the program refers to the shader
    // added to it.
    glslang::TProgram program;
    program.addShader(&unit);
    // Linking is needed even for a single stage, because the program's intermediate code, which
    // GlslangToSpv reads, exists only afterwards.
    if (!program.link(messages)) {
        *error = Messages(program.getInfoLog(), hlsl);
        return false;
    }
    std::vector<unsigned> spirv;
    glslang::GlslangToSpv(*program.getIntermediate(stage), spirv);
    return Translate(spirv, vertexStage, shader, error);
}

}  // namespace gfx::fx
