/*
 * Flattens an EffectModel into one run of bytes: magic, version, the parameters, then the
 * techniques with their passes. Nothing in the stream names a field; a reader knows each one only
 * by its position, so it must read in exactly the order written here. Lists start with a count,
 * and strings and byte blocks with a length. Adding, dropping or moving a field therefore changes
 * the format and has to be matched on the reading side.
 */
#include "tools/fxo/fxo_writer.h"

#include <string>

#include "platform/gfx/effect/fxo_format.h"

namespace {

using namespace gfx::fx;

class Out {
public:
    // Lowest byte first whatever the host's byte order: 0x0102 becomes 02 01 00 00.
    void U32(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    // A flag takes a full four bytes like any other number.
    void Flag(bool value) { U32(value ? 1 : 0); }
    // No padding follows the bytes, so later numbers may start at any offset and can't be assumed
    // to be aligned.
    void Bytes(const std::vector<std::uint8_t>& bytes) {
        U32(static_cast<std::uint32_t>(bytes.size()));
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    void String(const std::string& text) {
        U32(static_cast<std::uint32_t>(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
    }

    // Both the raw value and the text are written whatever the type; an unused one costs just its
    // zero length.
    void Annotations(const std::vector<Annotation>& list) {
        U32(static_cast<std::uint32_t>(list.size()));
        for (const Annotation& annotation : list) {
            String(annotation.name);
            U32(annotation.parameterClass);
            U32(annotation.type);
            U32(annotation.rows);
            U32(annotation.columns);
            Bytes(annotation.value);
            String(annotation.text);
        }
    }
    // Always four numbers, 16 bytes, with no length in front. UnitSettings puts the unit before
    // it, which makes 20 bytes an entry.
    void Setting(const StateSetting& setting) {
        U32(setting.state);
        U32(setting.value);
        U32(setting.parameter);
        Flag(setting.floatValue);
    }
    void Settings(const std::vector<StateSetting>& list) {
        U32(static_cast<std::uint32_t>(list.size()));
        for (const StateSetting& setting : list) Setting(setting);
    }
    void UnitSettings(const std::vector<UnitSetting>& list) {
        U32(static_cast<std::uint32_t>(list.size()));
        for (const UnitSetting& setting : list) {
            U32(setting.unit);
            Setting(setting.setting);
        }
    }
    // An absent shader is a single zero flag with nothing behind it, so a reader must stop there
    // too. The stage isn't written; the caller's order tells vertex from pixel.
    void Call(const ShaderCall& call) {
        Flag(call.present);
        if (!call.present) return;
        String(call.profile);
        String(call.entry);
        U32(static_cast<std::uint32_t>(call.arguments.size()));
        for (const std::string& argument : call.arguments) String(argument);
        U32(call.version);
        U32(call.line);
        U32(call.column);
        String(call.glsl);
        U32(call.constantBytes);
        U32(static_cast<std::uint32_t>(call.members.size()));
        // After its name each member takes eight numbers, 32 bytes, with the row-major flag as the
        // sixth.
        for (const BlockMember& member : call.members) {
            String(member.name);
            U32(member.offset);
            U32(member.size);
            U32(member.vectorSize);
            U32(member.columns);
            U32(member.matrixStride);
            Flag(member.rowMajor);
            U32(member.arrayCount);
            U32(member.arrayStride);
        }
        U32(static_cast<std::uint32_t>(call.samplers.size()));
        for (const SamplerBinding& sampler : call.samplers) {
            String(sampler.name);
            U32(sampler.unit);
        }
    }

    // Moves the buffer out, so it is to be called last, once everything is written.
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

// An effect without parameters or techniques still gives 16 bytes: magic, version and two zero
// counts.
std::vector<std::uint8_t> WriteCompiledEffect(const EffectModel& model) {
    Out out;
    out.U32(kCompiledEffectMagic);
    out.U32(kCompiledEffectVersion);
    out.U32(static_cast<std::uint32_t>(model.parameters.size()));
    for (const Parameter& parameter : model.parameters) {
        out.String(parameter.name);
        out.String(parameter.semantic);
        out.U32(parameter.parameterClass);
        out.U32(parameter.type);
        out.U32(parameter.rows);
        out.U32(parameter.columns);
        out.U32(parameter.elements);
        out.U32(parameter.flags);
        out.Annotations(parameter.annotations);
        out.Bytes(parameter.initial);
        out.String(parameter.text);
        out.U32(parameter.texture);
        out.Settings(parameter.samplerStates);
    }
    out.U32(static_cast<std::uint32_t>(model.techniques.size()));
    for (const Technique& technique : model.techniques) {
        out.String(technique.name);
        out.Annotations(technique.annotations);
        out.U32(static_cast<std::uint32_t>(technique.usedParameters.size()));
        // These are indexes into the parameter list written above, so the parameters must keep the
        // model's order; sorting or skipping any would point techniques at the wrong ones.
        for (const std::uint32_t used : technique.usedParameters) out.U32(used);
        out.U32(static_cast<std::uint32_t>(technique.passes.size()));
        for (const Pass& pass : technique.passes) {
            out.String(pass.name);
            out.Annotations(pass.annotations);
            out.Settings(pass.states);
            // Sampler states and textures share one layout, so swapping these two lines would
            // still give a readable file, but with the lists exchanged. The same goes for the two
            // shader calls below.
            out.UnitSettings(pass.samplerStates);
            out.UnitSettings(pass.textures);
            out.Call(pass.vertexShader);
            out.Call(pass.pixelShader);
        }
    }
    return out.Take();
}
