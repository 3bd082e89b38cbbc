/*
 * Turns the HLSL of an effect's shader calls into GLSL and records what a device needs to feed it:
 * the constant block's members with their offsets and strides, and a unit for each sampler.
 * CompileEffectText parses the text and hands it to CompileEffect, which walks the passes, builds
 * the source of each call and runs CompileShader. That function makes SPIR-V with glslang, and
 * Translate then sets locations and bindings before SPIRV-Cross writes the GLSL. Results land in
 * the ShaderCall itself, and failures come back as text whose positions are mapped through
 * SourceText.
 */
#include "platform/gfx/compiler/glsl/fx_compile.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/gfx/gfx_attributes.h"

namespace gfx::fx {

namespace {

// glslang needs its process-wide setup before the first TShader is used; call_once keeps two
// threads that compile at the same time from running it twice.
void StartCompiler() {
    static std::once_flag started;
    std::call_once(started, [] { glslang::InitializeProcess(); });
}

// "ERROR: 0:12: 'tok' : message" lines as "(12,column): message" in the
// effect's own lines, the column being where the token first shows on that
// line of the translation unit.
std::string Messages(const std::string& log, const std::string& hlsl, const SourceText& source) {
    std::istringstream lines(log);
    std::string line, out;
    while (std::getline(lines, line)) {
        const std::size_t tag = line.find("ERROR: ");
        if (tag == std::string::npos) continue;
        std::string rest = line.substr(tag + 7);
        std::size_t number = 0, column = 1;
        const std::size_t firstColon = rest.find(':');
        const std::size_t secondColon = firstColon == std::string::npos ? std::string::npos : rest.find(':', firstColon + 1);
        if (secondColon != std::string::npos) {
            number = static_cast<std::size_t>(std::strtoul(rest.c_str() + firstColon + 1, nullptr, 10));
            rest = rest.substr(secondColon + 1);
            while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
            const std::size_t quote = rest.find('\'');
            const std::size_t endQuote = quote == std::string::npos ? std::string::npos : rest.find('\'', quote + 1);
            // An empty token would match at the start of whatever line is searched, so it is not
            // looked up and the column stays 1.
            if (number > 0 && endQuote != std::string::npos && endQuote > quote + 1) {
                const std::string token = rest.substr(quote + 1, endQuote - quote - 1);
                // Steps over number - 1 line breaks to reach the start of the wanted line. A
                // number past the end of the text ends in npos, which also leaves the column at 1.
                std::size_t lineStart = 0;
                for (std::size_t n = 1; n < number && lineStart != std::string::npos; ++n) {
                    lineStart = hlsl.find('\n', lineStart);
                    if (lineStart != std::string::npos) ++lineStart;
                }
                if (lineStart != std::string::npos) {
                    // On a last line without a line break lineEnd is npos; the huge length that
                    // results is cut by substr to the rest of the text.
                    const std::size_t lineEnd = hlsl.find('\n', lineStart);
                    const std::size_t found = hlsl.substr(lineStart, lineEnd - lineStart).find(token);
                    if (found != std::string::npos) column = found + 1;
                }
            }
        }
        out += source.WhereLine(static_cast<std::uint32_t>(number ? number : 1), static_cast<std::uint32_t>(column)) + rest + "\n";
    }
    // A log without a tagged line is passed on whole at the first position, so a failure does not
    // come back with an empty message.
    return out.empty() ? source.WhereLine(1, 1) + log : out;
}

// Location of a varying or vertex input from its semantic ("TEXCOORD3").
std::int32_t LocationOf(const char* semantic) {
    if (!semantic) return kNoAttributeLocation;
    std::string name(semantic);
    // Splits off the trailing digits as the index: "texcoord3" gives TEXCOORD and 3, "COLOR" gives
    // COLOR and 0. The name is put in upper case because the table below is compared exactly.
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    const std::uint32_t index = digits < name.size() ? static_cast<std::uint32_t>(std::atoi(name.c_str() + digits)) : 0;
    name.resize(digits);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Usage {
        const char* name;
        DeclUsage usage;
    };
    static const Usage kUsages[] = {{"POSITION", DECLUSAGE_POSITION}, {"BLENDWEIGHT", DECLUSAGE_BLENDWEIGHT},
                                    {"BLENDINDICES", DECLUSAGE_BLENDINDICES}, {"NORMAL", DECLUSAGE_NORMAL},
                                    {"COLOR", DECLUSAGE_COLOR}, {"TANGENT", DECLUSAGE_TANGENT},
                                    {"BINORMAL", DECLUSAGE_BINORMAL}, {"TEXCOORD", DECLUSAGE_TEXCOORD}};
    // A semantic that is not in the table gets no location, and Translate then refuses the shader.
    for (const Usage& usage : kUsages) {
        if (name == usage.name) return AttributeLocation(usage.usage, index);
    }
    return kNoAttributeLocation;
}

// Owns the SPIRV-Cross context. The parsed module, compiler, resource lists and strings obtained
// through it belong to the context and die with it, so whatever must outlive Translate has to be
// copied out.
class CrossContext {
public:
    CrossContext() { spvc_context_create(&context_); }
    ~CrossContext() { spvc_context_destroy(context_); }
    spvc_context Get() const { return context_; }

private:
    spvc_context context_ = nullptr;
};

// Expects the call's outputs to be empty, as CompileShader leaves them, since members and samplers
// are appended. On failure the call may hold part of the reflection. All decorations are set
// before the final compile, because they become the layout qualifiers of the GLSL.
bool Translate(const std::vector<unsigned>& spirv, bool vertexStage, std::uint32_t firstUnit, const SourceText& source,
               ShaderCall* call, std::string* error) {
    const std::string where = source.WhereLine(call->line, call->column);
    const CrossContext context;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    // The compiler takes over the parsed module here, so ir must not be used again after this
    // step.
    if (spvc_context_parse_spirv(context.Get(), spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(context.Get(), SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
            SPVC_SUCCESS) {
        *error = where + spvc_context_get_last_error_string(context.Get());
        return false;
    }
    spvc_compiler_options options = nullptr;
    spvc_compiler_create_compiler_options(compiler, &options);
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    // Makes SPIRV-Cross redeclare gl_PerVertex in a vertex shader, which GLSL asks for when stages
    // are linked as separable programs.
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SEPARATE_SHADER_OBJECTS, SPVC_TRUE);
    spvc_compiler_install_compiler_options(compiler, options);

    // Only what the entry reaches: every global sampler is in each stage's
    // module, and units are few.
    spvc_set active = nullptr;
    spvc_resources resources = nullptr;
    // The active set is applied twice: enabling it keeps unreached variables out of the GLSL, and
    // building the resources from it keeps them out of the lists below. Doing only one would let
    // the code and the reflection disagree.
    if (spvc_compiler_get_active_interface_variables(compiler, &active) != SPVC_SUCCESS ||
        spvc_compiler_set_enabled_interface_variables(compiler, active) != SPVC_SUCCESS ||
        spvc_compiler_create_shader_resources_for_active_variables(compiler, &resources, active) != SPVC_SUCCESS) {
        *error = where + spvc_context_get_last_error_string(context.Get());
        return false;
    }
    const spvc_reflected_resource* list = nullptr;
    std::size_t count = 0;
    // Inputs and varyings meet by semantic, whatever order the code declares them in.
    for (const spvc_resource_type type : {SPVC_RESOURCE_TYPE_STAGE_INPUT, SPVC_RESOURCE_TYPE_STAGE_OUTPUT}) {
        spvc_resources_get_resource_list_for_type(resources, type, &list, &count);
        // A pixel shader's outputs are render targets, not attributes; a location from the usage
        // table would send a color to the wrong target, so they keep the ones glslang assigned.
        if (type == SPVC_RESOURCE_TYPE_STAGE_OUTPUT && !vertexStage) continue;
        for (std::size_t i = 0; i < count; ++i) {
            const char* const semantic = spvc_compiler_get_decoration_string(compiler, list[i].id, SpvDecorationUserSemantic);
            const std::int32_t location = LocationOf(semantic);
            // Failing here is better than keeping an automatic location: the other stage, or the
            // vertex declaration, could not know which number was picked.
            if (location == kNoAttributeLocation) {
                *error = where + "semantic " + (semantic && *semantic ? semantic : "(none)") + " of " + list[i].name +
                         " has no location";
                return false;
            }
            spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationLocation, static_cast<unsigned>(location));
        }
    }
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
    // Loose globals are gathered by glslang into a single block, and each stage has just one
    // binding and one list of members. A shader that reaches a second block is refused; one that
    // reaches none skips the loop and keeps constantBytes at 0.
    if (count > 1) {
        *error = where + "more than one constant block";
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationBinding,
                                     vertexStage ? kVertexConstantBinding : kPixelConstantBinding);
        // Member names and decorations hang on the block's base type, so its id is used here and
        // not that of the variable's type.
        const spvc_type_id blockId = list[i].base_type_id;
        const spvc_type block = spvc_compiler_get_type_handle(compiler, blockId);
        std::size_t bytes = 0;
        spvc_compiler_get_declared_struct_size(compiler, block, &bytes);
        // This size ends with the last member and need not be a multiple of 16;
        // EffectObject::Upload rounds it up to whole registers.
        call->constantBytes = static_cast<std::uint32_t>(bytes);
        const unsigned members = spvc_type_get_num_member_types(block);
        for (unsigned index = 0; index < members; ++index) {
            const spvc_type type = spvc_compiler_get_type_handle(compiler, spvc_type_get_member_type(block, index));
            BlockMember member;
            member.name = spvc_compiler_get_member_name(compiler, blockId, index);
            unsigned offset = 0, matrixStride = 0, arrayStride = 0;
            spvc_compiler_type_struct_member_offset(compiler, block, index, &offset);
            std::size_t size = 0;
            spvc_compiler_get_declared_struct_member_size(compiler, block, index, &size);
            member.offset = offset;
            member.size = static_cast<std::uint32_t>(size);
            member.vectorSize = spvc_type_get_vector_size(type);
            member.columns = spvc_type_get_columns(type);
            // Only matrix members carry a matrix stride and a row or column order; asking
            // SPIRV-Cross for the stride of a scalar or vector is an error. For those the stride
            // stays 0.
            if (member.columns > 1) {
                spvc_compiler_type_struct_member_matrix_stride(compiler, block, index, &matrixStride);
                member.rowMajor = spvc_compiler_has_member_decoration(compiler, blockId, index, SpvDecorationRowMajor);
            }
            member.matrixStride = matrixStride;
            // PlanBlock knows one array stride and one matrix stride for each member, which cannot
            // describe arrays of arrays or nested structs.
            if (spvc_type_get_num_array_dimensions(type) > 1 || spvc_type_get_basetype(type) == SPVC_BASETYPE_STRUCT) {
                *error = where + member.name + " is laid out in a way the effect cannot fill";
                return false;
            }
            if (spvc_type_get_num_array_dimensions(type) == 1) {
                spvc_compiler_type_struct_member_array_stride(compiler, block, index, &arrayStride);
                member.arrayCount = spvc_type_get_array_dimension(type, 0);
                member.arrayStride = arrayStride;
            }
            call->members.push_back(std::move(member));
        }
    }
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
    // Units continue from firstUnit, so the limit covers both stages of a pass: with firstUnit 2
    // and three samplers, units 2, 3 and 4 must all exist.
    if (firstUnit + count > kSamplerCount) {
        *error = where + "the pass uses more than " + std::to_string(kSamplerCount) + " samplers";
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t unit = firstUnit + static_cast<std::uint32_t>(i);
        spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationBinding, unit);
        // The name is what EffectObject::Init later matches against the effect's sampler
        // parameters.
        call->samplers.push_back({list[i].name, unit});
    }
    const char* glsl = nullptr;
    if (spvc_compiler_compile(compiler, &glsl) != SPVC_SUCCESS) {
        *error = where + spvc_context_get_last_error_string(context.Get());
        return false;
    }
    // The text belongs to the context, which is destroyed on return, so it is copied into the
    // call.
    call->glsl = glsl;
    return true;
}

}  // namespace

bool CompileShader(const std::string& hlsl, bool vertexStage, std::uint32_t firstUnit, const SourceText& source,
                   ShaderCall* call, std::string* error) {
    StartCompiler();
    // A call may be compiled again, and Translate appends to these lists; without the reset old
    // members and samplers would remain beside the new ones.
    call->glsl.clear();
    call->members.clear();
    call->samplers.clear();
    call->constantBytes = 0;
    const EShLanguage stage = vertexStage ? EShLangVertex : EShLangFragment;
    glslang::TShader unit(stage);
    const char* const text = hlsl.c_str();
    unit.setStrings(&text, 1);
    // The source has to define a function of this fixed name, whatever the call's own entry is
    // called.
    unit.setEntryPoint("qv_entry");
    unit.setSourceEntryPoint("qv_entry");
    unit.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientOpenGL, 100);
    unit.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    unit.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Makes glslang write each variable's semantic into the SPIR-V. Translate reads it back to
    // choose locations; without it the semantics would be missing and inputs would be refused.
    unit.setEnvTargetHlslFunctionality1();
    // HLSL of this kind names no locations or bindings, so glslang fills them in. Translate
    // replaces them all except the locations of pixel outputs.
    unit.setAutoMapLocations(true);
    unit.setAutoMapBindings(true);
    const auto messages = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgSpvRules);
    if (!unit.parse(GetDefaultResources(), 100, false, messages)) {
        *error = Messages(unit.getInfoLog(), hlsl, source);
        return false;
    }
    // Declared after the TShader so that it is destroyed first: a linked program can still refer
    // to memory that the shader owns.
    glslang::TProgram program;
    program.addShader(&unit);
    if (!program.link(messages)) {
        *error = Messages(program.getInfoLog(), hlsl, source);
        return false;
    }
    std::vector<unsigned> spirv;
    glslang::GlslangToSpv(*program.getIntermediate(stage), spirv);
    return Translate(spirv, vertexStage, firstUnit, source, call, error);
}

bool CompileEffect(ParsedEffect* effect, std::string* error) {
    // Passes often share their calls; each distinct one compiles once.
    std::map<std::string, ShaderCall> compiled;
    for (Technique& technique : effect->model.techniques) {
        for (Pass& pass : technique.passes) {
            std::uint32_t firstUnit = 0;
            // The pixel shader goes first because the vertex shader's units start after it: two
            // pixel samplers take 0 and 1, and the vertex shader then begins at 2.
            for (ShaderCall* call : {&pass.pixelShader, &pass.vertexShader}) {
                if (!call->present) continue;
                const bool vertexStage = call == &pass.vertexShader;
                // The key holds all that changes the result within one effect: stage, first unit,
                // profile, entry and arguments. The unit counts because it is written into the
                // GLSL as a binding, so the same vertex shader behind one and behind two pixel
                // samplers compiles twice.
                std::string key = std::string(vertexStage ? "v" : "p") + std::to_string(firstUnit) + " " + call->profile + " " +
                                  call->entry;
                for (const std::string& argument : call->arguments) key += "\n" + argument;
                const auto found = compiled.find(key);
                if (found != compiled.end()) {
                    // Only the compiled results are copied; the call keeps its own line and
                    // column.
                    call->glsl = found->second.glsl;
                    call->constantBytes = found->second.constantBytes;
                    call->members = found->second.members;
                    call->samplers = found->second.samplers;
                } else {
                    std::string hlsl;
                    if (!BuildShaderSource(*effect, *call, vertexStage, &hlsl, error) ||
                        !CompileShader(hlsl, vertexStage, firstUnit, effect->source, call, error)) {
                        return false;
                    }
                    compiled.emplace(key, *call);
                }
                firstUnit += static_cast<std::uint32_t>(call->samplers.size());
            }
        }
    }
    return true;
}

bool CompileEffectText(const void* data, std::size_t size, IInclude* include, EffectModel* model, std::string* error) {
    // Works on a local effect, so the caller's model is replaced only after both parsing and
    // compiling have succeeded.
    ParsedEffect effect;
    if (!ParseEffect(data, size, include, &effect, error) || !CompileEffect(&effect, error)) return false;
    *model = std::move(effect.model);
    return true;
}

}  // namespace gfx::fx
