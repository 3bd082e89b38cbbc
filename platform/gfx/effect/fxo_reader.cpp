/*
 * Turns the bytes of a compiled effect into an EffectModel, refusing input whose counts, indices
 * or descriptions do not hold together. ReadCompiledEffect runs ReadModel over one Cursor, and the
 * Read functions must take fields strictly in stored order, since they advance the same position.
 * Parameters come first because techniques and passes refer to them by index. The Cursor also
 * carries the first error, so a helper need only return false for the reason to reach the top.
 */
#include <cstring>
#include <set>

#include "platform/gfx/effect/fxo_format.h"
#include "platform/gfx/gfx_state_store.h"

namespace gfx::fx {

namespace {

constexpr std::uint32_t kMaxDimension = 4;
constexpr std::uint32_t kMaxElements = 65536;

// Reads fields off the bytes; the first failure keeps its reason and makes
// every later read fail.
class Cursor {
public:
    Cursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // Cannot underflow, because at_ moves only after a length has been checked against this
    // difference.
    std::size_t Left() const { return size_ - at_; }
    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }

    bool Fail(const std::string& what) {
        // The byte is where reading stands: a word cut short reports its own start, while a check
        // made after a record was read reports the place past it. The text is never empty, which
        // is what Failed() relies on.
        if (error_.empty()) error_ = "(1,1): the compiled effect is damaged: " + what + " at byte " + std::to_string(at_);
        return false;
    }

    bool U32(std::uint32_t* value, const char* what) {
        if (Failed()) return false;
        if (Left() < 4) return Fail(std::string("it ends inside ") + what);
        // Assembled by shifts, so neither the host's byte order nor alignment matters: the bytes
        // 51 56 46 58 give 0x58465651.
        const std::uint8_t* const p = data_ + at_;
        *value = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                 (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        at_ += 4;
        return true;
    }

    bool Flag(bool* value, const char* what) {
        std::uint32_t word = 0;
        if (!U32(&word, what)) return false;
        if (word > 1) return Fail(std::string(what) + " is neither 0 nor 1");
        *value = word != 0;
        return true;
    }

    bool Bytes(std::vector<std::uint8_t>* bytes, const char* what) {
        std::uint32_t length = 0;
        if (!U32(&length, what)) return false;
        // Compared with what is left instead of being added to at_, so a huge length cannot wrap
        // around. A length of 0 passes and gives an empty vector.
        if (length > Left()) return Fail(std::string(what) + " is longer than the bytes left");
        bytes->assign(data_ + at_, data_ + at_ + length);
        at_ += length;
        return true;
    }

    bool String(std::string* text, const char* what) {
        std::uint32_t length = 0;
        if (!U32(&length, what)) return false;
        if (length > Left()) return Fail(std::string(what) + " is longer than the bytes left");
        // A NUL inside would end the text early wherever it is used as a C string, so two
        // different names could look the same there.
        if (std::memchr(data_ + at_, 0, length)) return Fail(std::string(what) + " holds a NUL byte");
        text->assign(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length;
        return true;
    }

    // A count of records of at least `smallest` bytes each that must fit.
    bool Count(std::uint32_t* count, std::size_t smallest, const char* what) {
        if (!U32(count, what)) return false;
        // Callers resize a vector to this count next, so it must be bounded first. The product is
        // taken in 64 bits and cannot wrap: with 100 bytes left, 2 parameters of at least 52 bytes
        // need 104 and are refused.
        if (std::uint64_t{*count} * smallest > Left()) return Fail(std::string(what) + " is more than the bytes left hold");
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    std::string error_;
};

// The least bytes of each record, for the counts.
constexpr std::size_t kAnnotationBytes = 4 + 4 * 4 + 4 + 4;
constexpr std::size_t kSettingBytes = 16;
constexpr std::size_t kUnitSettingBytes = 4 + kSettingBytes;
// Two string lengths make 8, six words 24, then 4 each for the annotation count, value length,
// text length, texture index and state count: 52 bytes with everything empty. A sum set higher
// than the layout's true minimum would refuse valid input.
constexpr std::size_t kParameterBytes = 8 + 6 * 4 + 4 + 4 + 4 + 4 + 4;
constexpr std::size_t kTechniqueBytes = 4 + 4 + 4 + 4;
// Name length, annotation count, three setting counts and two shader flags make 28 bytes; an
// absent shader takes only its flag.
constexpr std::size_t kPassBytes = 4 + 4 + 4 * 3 + 4 * 2;
constexpr std::size_t kMemberBytes = 4 + 8 * 4;
constexpr std::size_t kSamplerBytes = 8;

bool NumericType(std::uint32_t type) { return type == PT_BOOL || type == PT_INT || type == PT_FLOAT; }

bool ValidDescription(std::uint32_t parameterClass, std::uint32_t type, std::uint32_t rows, std::uint32_t columns) {
    // Checked for every class, so rows * columns is at most 16 and cannot overflow in later size
    // sums. A vector counts its components in columns: 1 row by 3 columns passes as PC_VECTOR, 3
    // rows by 1 column does not.
    if (rows < 1 || rows > kMaxDimension || columns < 1 || columns > kMaxDimension) return false;
    switch (parameterClass) {
        case PC_SCALAR: return NumericType(type) && rows == 1 && columns == 1;
        case PC_VECTOR: return NumericType(type) && rows == 1;
        case PC_MATRIX_ROWS: case PC_MATRIX_COLUMNS: return NumericType(type);
        case PC_OBJECT: return IsObjectType(static_cast<ParameterType>(type)) && rows == 1 && columns == 1;
        default: return false;
    }
}

bool ReadAnnotations(Cursor& in, std::vector<Annotation>* list) {
    std::uint32_t count = 0;
    if (!in.Count(&count, kAnnotationBytes, "the annotation count")) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        Annotation annotation;
        std::uint32_t parameterClass = 0, type = 0;
        if (!in.String(&annotation.name, "an annotation name") || !in.U32(&parameterClass, "an annotation class") ||
            !in.U32(&type, "an annotation type") || !in.U32(&annotation.rows, "an annotation's rows") ||
            !in.U32(&annotation.columns, "an annotation's columns") || !in.Bytes(&annotation.value, "an annotation value") ||
            !in.String(&annotation.text, "an annotation text")) {
            return false;
        }
        const bool text = parameterClass == PC_OBJECT && type == PT_STRING;
        // Narrower than for parameters: a string is the only object accepted, and matrices are
        // refused.
        if (!ValidDescription(parameterClass, type, annotation.rows, annotation.columns) ||
            (parameterClass == PC_OBJECT && !text) || (parameterClass >= PC_MATRIX_ROWS && !text)) {
            return in.Fail("annotation " + annotation.name + " has a description annotations cannot have");
        }
        // A number takes 4 bytes whatever its type, so a vector of 3 must carry 12. A string
        // carries no value bytes and keeps its content in text, which must be empty for numbers.
        if (annotation.value.size() != (text ? 0 : std::size_t{annotation.rows} * annotation.columns * 4) ||
            (!text && !annotation.text.empty())) {
            return in.Fail("annotation " + annotation.name + " has a value of the wrong size");
        }
        annotation.parameterClass = static_cast<ParameterClass>(parameterClass);
        annotation.type = static_cast<ParameterType>(type);
        list->push_back(std::move(annotation));
    }
    return true;
}

bool ReadSetting(Cursor& in, StateSetting* setting) {
    return in.U32(&setting->state, "a state") && in.U32(&setting->value, "a state value") &&
           in.U32(&setting->parameter, "a state's parameter") && in.Flag(&setting->floatValue, "a state's float flag");
}

bool ReadSettings(Cursor& in, std::vector<StateSetting>* list) {
    std::uint32_t count = 0;
    if (!in.Count(&count, kSettingBytes, "the state count")) return false;
    // Sized once and then filled in place; the count already passed the test against the bytes
    // left, so the input's size bounds this allocation.
    list->resize(count);
    for (StateSetting& setting : *list) {
        if (!ReadSetting(in, &setting)) return false;
    }
    return true;
}

bool ReadUnitSettings(Cursor& in, std::vector<UnitSetting>* list) {
    std::uint32_t count = 0;
    if (!in.Count(&count, kUnitSettingBytes, "the unit state count")) return false;
    list->resize(count);
    for (UnitSetting& setting : *list) {
        if (!in.U32(&setting.unit, "a unit") || !ReadSetting(in, &setting.setting)) return false;
        // Both sampler states and texture settings come through here, so ReadModel need not check
        // units again.
        if (setting.unit >= kSamplerCount) return in.Fail("a unit is past the last sampler");
    }
    return true;
}

bool ReadCall(Cursor& in, bool vertexStage, ShaderCall* call) {
    // A flag of 0 ends the record and succeeds with the call marked absent. The same return gives
    // false when the flag itself could not be read.
    if (!in.Flag(&call->present, "a shader flag") || !call->present) return !in.Failed();
    std::uint32_t count = 0;
    if (!in.String(&call->profile, "a profile") || !in.String(&call->entry, "an entry") ||
        !in.Count(&count, 4, "the argument count")) {
        return false;
    }
    call->arguments.resize(count);
    for (std::string& argument : call->arguments) {
        if (!in.String(&argument, "an argument")) return false;
    }
    if (!in.U32(&call->version, "a shader version") || !in.U32(&call->line, "a line") || !in.U32(&call->column, "a column") ||
        !in.String(&call->glsl, "the GLSL") || !in.U32(&call->constantBytes, "the block size")) {
        return false;
    }
    // The stage goes into the lookup, so the stored version must agree with the profile for the
    // slot the call was read from. Version 0 is refused even if the lookup gives 0 too.
    if (call->version == 0 || call->version != ProfileVersion(call->profile, vertexStage)) {
        return in.Fail("the profile " + call->profile + " does not match its stage and version");
    }
    // The limit counts constants of 16 bytes each. It is tested before the members, whose offsets
    // are measured against this size.
    if (call->constantBytes > kMaxShaderConstants * 16) return in.Fail("a constant block is too large");
    if (!in.Count(&count, kMemberBytes, "the member count")) return false;
    call->members.resize(count);
    for (BlockMember& member : call->members) {
        if (!in.String(&member.name, "a member name") || !in.U32(&member.offset, "a member offset") ||
            !in.U32(&member.size, "a member size") || !in.U32(&member.vectorSize, "a member's vector size") ||
            !in.U32(&member.columns, "a member's columns") || !in.U32(&member.matrixStride, "a matrix stride") ||
            !in.Flag(&member.rowMajor, "a member's order") || !in.U32(&member.arrayCount, "an array count") ||
            !in.U32(&member.arrayStride, "an array stride")) {
            return false;
        }
        // The sum is taken in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32
        // bits and seem to fit. A member may end exactly at the end of the block.
        if (std::uint64_t{member.offset} + member.size > call->constantBytes || member.vectorSize < 1 ||
            member.vectorSize > kMaxDimension || member.columns < 1 || member.columns > kMaxDimension ||
            member.arrayCount > kMaxElements) {
            return in.Fail("the member " + member.name + " does not fit its block");
        }
    }
    if (!in.Count(&count, kSamplerBytes, "the sampler count")) return false;
    call->samplers.resize(count);
    for (SamplerBinding& sampler : call->samplers) {
        if (!in.String(&sampler.name, "a sampler name") || !in.U32(&sampler.unit, "a sampler unit")) return false;
        if (sampler.unit >= kSamplerCount) return in.Fail("a sampler is past the last unit");
    }
    return true;
}

bool ReadParameter(Cursor& in, Parameter* parameter) {
    std::uint32_t parameterClass = 0, type = 0;
    if (!in.String(&parameter->name, "a parameter name") || !in.String(&parameter->semantic, "a semantic") ||
        !in.U32(&parameterClass, "a parameter class") || !in.U32(&type, "a parameter type") ||
        !in.U32(&parameter->rows, "a parameter's rows") || !in.U32(&parameter->columns, "a parameter's columns") ||
        !in.U32(&parameter->elements, "a parameter's elements") || !in.U32(&parameter->flags, "a parameter's flags") ||
        !ReadAnnotations(in, &parameter->annotations) || !in.Bytes(&parameter->initial, "an initial value") ||
        !in.String(&parameter->text, "a parameter text") || !in.U32(&parameter->texture, "a sampler's texture") ||
        !ReadSettings(in, &parameter->samplerStates)) {
        return false;
    }
    if (parameter->name.empty()) return in.Fail("a parameter has no name");
    // Objects must have 0 elements, and no flag bits besides shared and literal may be set. The
    // limit on elements also bounds the size that ValueBytes works out below.
    if (!ValidDescription(parameterClass, type, parameter->rows, parameter->columns) || parameter->elements > kMaxElements ||
        (parameterClass == PC_OBJECT && parameter->elements) || (parameter->flags & ~(PARAMETER_SHARED | PARAMETER_LITERAL))) {
        return in.Fail("parameter " + parameter->name + " has a description effects cannot have");
    }
    parameter->parameterClass = static_cast<ParameterClass>(parameterClass);
    parameter->type = static_cast<ParameterType>(type);
    // ValueBytes takes the parameter itself, so class and type must be assigned before this
    // comparison.
    if (parameter->initial.size() != ValueBytes(*parameter)) return in.Fail("parameter " + parameter->name + " has a value of the wrong size");
    // Only a sampler may name a texture or carry states; anything else must store kNoIndex and an
    // empty list.
    if (!IsSamplerType(parameter->type) && (parameter->texture != kNoIndex || !parameter->samplerStates.empty())) {
        return in.Fail("parameter " + parameter->name + " has sampler states but is no sampler");
    }
    return true;
}

// A state's parameter is a scalar of numbers, a texture setting's a texture.
bool CheckReference(Cursor& in, const EffectModel& model, std::uint32_t index, bool texture) {
    // For a state, kNoIndex means that no parameter is named and the stored value stands. A
    // texture setting has no such fallback, so there kNoIndex falls through and must pass the
    // range check.
    if (index == kNoIndex && !texture) return true;
    if (index >= model.parameters.size()) return in.Fail("a reference is past the last parameter");
    const Parameter& parameter = model.parameters[index];
    const bool fits = texture ? IsTextureType(parameter.type)
                              : parameter.parameterClass == PC_SCALAR && parameter.elements == 0 && NumericType(parameter.type);
    return fits || in.Fail("a reference names " + parameter.name + ", which cannot serve there");
}

bool CheckSettings(Cursor& in, const EffectModel& model, const std::vector<StateSetting>& settings, bool sampler) {
    for (const StateSetting& setting : settings) {
        // State numbers of the two kinds are checked separately, since the same number can mean
        // different things as a sampler state and as a render state.
        const bool known = sampler ? setting.state >= SAMP_ADDRESSU && setting.state <= SAMP_SRGBTEXTURE
                                   : IsValidRenderState(static_cast<RenderState>(setting.state));
        if (!known) return in.Fail("an unknown state " + std::to_string(setting.state));
        if (!CheckReference(in, model, setting.parameter, false)) return false;
    }
    return true;
}

bool ReadModel(Cursor& in, EffectModel* model) {
    std::uint32_t magic = 0, version = 0, count = 0;
    if (!in.U32(&magic, "the magic") || !in.U32(&version, "the version")) return false;
    if (magic != kCompiledEffectMagic) return in.Fail("the magic is not QVFX");
    if (version != kCompiledEffectVersion) {
        return in.Fail("version " + std::to_string(version) + " is not " + std::to_string(kCompiledEffectVersion));
    }
    if (!in.Count(&count, kParameterBytes, "the parameter count")) return false;
    model->parameters.resize(count);
    std::set<std::string> names;
    for (Parameter& parameter : model->parameters) {
        if (!ReadParameter(in, &parameter)) return false;
        // Names must be unique because the pool shares values by name; insert reports false for
        // one already present.
        if (!names.insert(parameter.name).second) return in.Fail("parameter " + parameter.name + " is stored twice");
    }
    // A second pass, because a sampler may name a texture stored after it: parameter 0 can refer
    // to parameter 3 only once all are read.
    for (const Parameter& parameter : model->parameters) {
        if (parameter.texture != kNoIndex && !CheckReference(in, *model, parameter.texture, true)) return false;
        if (!CheckSettings(in, *model, parameter.samplerStates, true)) return false;
    }
    if (!in.Count(&count, kTechniqueBytes, "the technique count")) return false;
    model->techniques.resize(count);
    for (Technique& technique : model->techniques) {
        // The loop runs over the resized vector, so count is free to be reused for the lists
        // inside each technique.
        if (!in.String(&technique.name, "a technique name") || !ReadAnnotations(in, &technique.annotations) ||
            !in.Count(&count, 4, "the used parameter count")) {
            return false;
        }
        technique.usedParameters.resize(count);
        for (std::uint32_t& used : technique.usedParameters) {
            if (!in.U32(&used, "a used parameter")) return false;
        }
        for (std::size_t i = 0; i < technique.usedParameters.size(); ++i) {
            // Each index must exceed the one before, which rules out duplicates as well: 0, 2, 5
            // passes, while 2, 2 and 5, 2 fail. The test on i keeps the first entry from looking
            // before the start.
            if (technique.usedParameters[i] >= model->parameters.size() || (i && technique.usedParameters[i - 1] >= technique.usedParameters[i])) {
                return in.Fail("the used parameters of " + technique.name + " are not ascending indices");
            }
        }
        if (!in.Count(&count, kPassBytes, "the pass count")) return false;
        technique.passes.resize(count);
        for (Pass& pass : technique.passes) {
            if (!in.String(&pass.name, "a pass name") || !ReadAnnotations(in, &pass.annotations) ||
                !ReadSettings(in, &pass.states) || !ReadUnitSettings(in, &pass.samplerStates) ||
                !ReadUnitSettings(in, &pass.textures) || !ReadCall(in, true, &pass.vertexShader) ||
                !ReadCall(in, false, &pass.pixelShader)) {
                return false;
            }
            // References can be checked as soon as a pass is read, since the parameter list is
            // complete and no longer changes.
            if (!CheckSettings(in, *model, pass.states, false)) return false;
            for (const UnitSetting& setting : pass.samplerStates) {
                // The single setting is wrapped in a temporary list so that the unit form shares
                // the checks of the plain one.
                if (!CheckSettings(in, *model, {setting.setting}, true)) return false;
            }
            for (const UnitSetting& texture : pass.textures) {
                if (!CheckReference(in, *model, texture.setting.parameter, true)) return false;
            }
        }
    }
    // Leftover bytes mean that the counts and the data disagree, so the whole effect is refused
    // although every record was read.
    if (in.Left() != 0) return in.Fail("bytes follow the last technique");
    return true;
}

}  // namespace

bool IsCompiledEffect(const void* data, std::size_t size) {
    if (!data || size < 4) return false;
    const auto* const p = static_cast<const std::uint8_t*>(data);
    // Compares bytes, not a word, so host byte order plays no part. A true result says nothing of
    // the version or the content, which ReadCompiledEffect tests.
    return p[0] == 'Q' && p[1] == 'V' && p[2] == 'F' && p[3] == 'X';
}

bool ReadCompiledEffect(const void* data, std::size_t size, EffectModel* model, std::string* error) {
    // A null pointer is given size 0, so the first read fails with an ordinary error and the
    // pointer is never followed.
    Cursor in(static_cast<const std::uint8_t*>(data), data ? size : 0);
    // Reading goes into a local, so a failure halfway leaves the caller's model as it was; success
    // replaces that model whole.
    EffectModel read;
    if (!ReadModel(in, &read)) {
        *error = in.Error();
        return false;
    }
    *model = std::move(read);
    return true;
}

}  // namespace gfx::fx
