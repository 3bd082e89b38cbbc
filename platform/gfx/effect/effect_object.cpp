/*
 * Runs a compiled effect on a device: it holds the parameter values and the shaders of each pass,
 * and sets, saves and restores device state around drawing. Init must succeed before other calls;
 * then the order is SetTechnique, Begin, BeginPass, CommitChanges after values change, EndPass and
 * End. Handles given out are addresses of items inside the shared, constant model, and the private
 * lookups turn them back into typed pointers. Values and programs sit in vectors parallel to the
 * model's, so one index serves both. Begin records what the technique's passes may change, and End
 * puts it back.
 */
#include "platform/gfx/effect/effect_object.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/gfx/effect/block_layout.h"
#include "platform/gfx/effect/effect_values.h"
#include "platform/gfx/gfx_owned.h"

namespace gfx::fx {

namespace {

// One shader of a pass with what feeds it. The shader stays null when the pass has no such call,
// when the call has no GLSL, or when the device refused it.
template <class Shader>
struct Stage {
    Shader* shader = nullptr;
    std::vector<BlockCopy> copies;
    std::uint32_t blockBytes = 0;
    struct Sampler {
        // Index of the sampler parameter, not of the texture; the texture is found through that
        // parameter when the sampler is bound.
        std::uint32_t unit, parameter;
    };
    std::vector<Sampler> samplers;
};

struct PassPrograms {
    Stage<IVertexShader> vertex;
    Stage<IPixelShader> pixel;
    // Read by ValidateTechnique. BeginPass does not consult it and applies the pass with a null
    // shader where creation failed.
    bool usable = true;
};

template <class Shader>
void ReleaseStage(Stage<Shader>& stage) {
    if (stage.shader) stage.shader->Release();
    stage.shader = nullptr;
}

class EffectObject final : public CountedObject<IEffect> {
public:
    // Takes its own references to the device and the pool, which may be null. Values and programs
    // are still empty here, and Init fills them.
    EffectObject(IDevice* device, std::shared_ptr<const EffectModel> model, EffectPool* pool, EffectOptions options)
        : device_(device), pool_(pool), model_(std::move(model)), options_(std::move(options)) {
        device_->AddRef();
        if (pool_) pool_->AddRef();
    }

    // Releases what was made from the device and the pool before those two go. The values are
    // cleared by hand because a member would otherwise be destroyed only after this body, when the
    // pool and the device have been released. Saved state is dropped, not restored, if the effect
    // dies between Begin and End.
    ~EffectObject() override {
        DropSaved();
        for (std::vector<PassPrograms>& technique : programs_) {
            for (PassPrograms& pass : technique) {
                ReleaseStage(pass.vertex);
                ReleaseStage(pass.pixel);
            }
        }
        values_.clear();
        if (pool_) pool_->Release();
        device_->Release();
    }

    bool Init(std::string* error);

    Result GetDevice(IDevice** device) override { return HandOut(device_, device); }

    EffectHandle GetParameter(EffectHandle parent, std::uint32_t index) override {
        // Parameters form a flat list; a parent handle therefore finds nothing.
        if (parent || index >= model_->parameters.size()) return nullptr;
        return &model_->parameters[index];
    }

    EffectHandle GetParameterByName(EffectHandle parent, const char* name) override {
        if (parent || !name) return nullptr;
        for (const Parameter& parameter : model_->parameters) {
            if (parameter.name == name) return &parameter;
        }
        return nullptr;
    }

    Result GetParameterDesc(EffectHandle handle, ParameterDesc* desc) override {
        if (!desc) return ERR_INVALIDCALL;
        // Tried first as a parameter, then as an annotation. The strings handed out point into the
        // model and are good only as long as it lives.
        if (const Parameter* const parameter = ParameterOf(handle)) {
            *desc = ParameterDesc();
            desc->name = parameter->name.c_str();
            desc->semantic = parameter->semantic.empty() ? nullptr : parameter->semantic.c_str();
            desc->parameterClass = parameter->parameterClass;
            desc->type = parameter->type;
            desc->rows = parameter->rows;
            desc->columns = parameter->columns;
            desc->elements = parameter->elements;
            desc->annotations = static_cast<std::uint32_t>(parameter->annotations.size());
            desc->flags = parameter->flags;
            desc->bytes = ValueBytes(*parameter);
            return OK;
        }
        const Annotation* const annotation = AnnotationOf(handle);
        if (!annotation) return ERR_INVALIDCALL;
        *desc = ParameterDesc();
        desc->name = annotation->name.c_str();
        desc->parameterClass = annotation->parameterClass;
        desc->type = annotation->type;
        desc->rows = annotation->rows;
        desc->columns = annotation->columns;
        // A string annotation keeps its content in text and not in value, so the size given is
        // that of a pointer.
        desc->bytes = annotation->type == PT_STRING ? sizeof(void*) : static_cast<std::uint32_t>(annotation->value.size());
        return OK;
    }

    EffectHandle GetAnnotationByName(EffectHandle object, const char* name) override {
        const std::vector<Annotation>* const list = AnnotationsOf(object);
        if (!list || !name) return nullptr;
        for (const Annotation& annotation : *list) {
            if (annotation.name == name) return &annotation;
        }
        return nullptr;
    }

    Result GetString(EffectHandle handle, const char** text) override {
        if (!text) return ERR_INVALIDCALL;
        if (const Annotation* const annotation = AnnotationOf(handle); annotation && annotation->type == PT_STRING) {
            *text = annotation->text.c_str();
            return OK;
        }
        if (const Parameter* const parameter = ParameterOf(handle); parameter && parameter->type == PT_STRING) {
            *text = parameter->text.c_str();
            return OK;
        }
        return ERR_INVALIDCALL;
    }

    Result GetBool(EffectHandle handle, bool* value) override {
        if (!value) return ERR_INVALIDCALL;
        // Stays null unless the handle is a bool annotation of at least 4 bytes or a scalar bool
        // parameter. A bool is stored as a 32-bit word, and any nonzero word counts as true.
        const std::uint8_t* data = nullptr;
        if (const Annotation* const annotation = AnnotationOf(handle);
            annotation && annotation->type == PT_BOOL && annotation->value.size() >= 4) {
            data = annotation->value.data();
        } else if (const Parameter* const parameter = ParameterOf(handle);
                   parameter && parameter->type == PT_BOOL && parameter->parameterClass == PC_SCALAR) {
            data = values_[Index(parameter)]->Data();
        }
        if (!data) return ERR_INVALIDCALL;
        std::uint32_t word = 0;
        std::memcpy(&word, data, 4);
        *value = word != 0;
        return OK;
    }

    Result GetValue(EffectHandle handle, void* data, std::uint32_t bytes) override {
        if (!data) return ERR_INVALIDCALL;
        if (const Parameter* const parameter = ParameterOf(handle)) {
            const ParameterValue& value = *values_[Index(parameter)];
            // The buffer may be larger than the value but not smaller; exactly the value's size is
            // written. Strings and samplers have no bytes to give.
            if (parameter->type == PT_STRING || IsSamplerType(parameter->type) || bytes < value.Size()) return ERR_INVALIDCALL;
            std::memcpy(data, value.Data(), value.Size());
            return OK;
        }
        const Annotation* const annotation = AnnotationOf(handle);
        if (!annotation || annotation->type == PT_STRING || bytes < annotation->value.size()) return ERR_INVALIDCALL;
        std::memcpy(data, annotation->value.data(), annotation->value.size());
        return OK;
    }

    Result SetValue(EffectHandle handle, const void* data, std::uint32_t bytes) override {
        const Parameter* const parameter = ParameterOf(handle);
        // The order matters: the handle is tested before its flags are read, and Set runs last, so
        // a refused call leaves the value unchanged by these checks. A new value reaches the
        // device only with the next BeginPass or CommitChanges.
        if (!parameter || !data || (parameter->flags & PARAMETER_LITERAL) || parameter->type == PT_STRING ||
            IsSamplerType(parameter->type) || !values_[Index(parameter)]->Set(data, bytes)) {
            return Trace(ERR_INVALIDCALL, "Effect::SetValue(%s, %u bytes)", parameter ? parameter->name.c_str() : "?", bytes);
        }
        return Trace(OK, "Effect::SetValue(%s, %u bytes)", parameter->name.c_str(), bytes);
    }

    EffectHandle GetTechnique(std::uint32_t index) override {
        return index < model_->techniques.size() ? &model_->techniques[index] : nullptr;
    }

    EffectHandle GetTechniqueByName(const char* name) override {
        if (!name) return nullptr;
        for (const Technique& technique : model_->techniques) {
            if (technique.name == name) return &technique;
        }
        return nullptr;
    }

    Result GetTechniqueDesc(EffectHandle handle, TechniqueDesc* desc) override {
        const Technique* const technique = TechniqueOf(handle);
        if (!technique || !desc) return ERR_INVALIDCALL;
        desc->name = technique->name.c_str();
        desc->passes = static_cast<std::uint32_t>(technique->passes.size());
        desc->annotations = static_cast<std::uint32_t>(technique->annotations.size());
        return OK;
    }

    EffectHandle GetPass(EffectHandle handle, std::uint32_t index) override {
        const Technique* const technique = TechniqueOf(handle);
        return technique && index < technique->passes.size() ? &technique->passes[index] : nullptr;
    }

    Result GetPassDesc(EffectHandle handle, PassDesc* desc) override {
        const Pass* const pass = PassOf(handle);
        if (!pass || !desc) return ERR_INVALIDCALL;
        desc->name = pass->name.c_str();
        desc->annotations = static_cast<std::uint32_t>(pass->annotations.size());
        return OK;
    }

    Result ValidateTechnique(EffectHandle handle) override {
        const Technique* const technique = TechniqueOf(handle);
        Caps caps;
        // The caps are read only for a valid technique. A pass fails if its programs are not
        // usable or if either shader asks for a higher version than the device has; the first such
        // pass ends the loop.
        bool valid = technique && Succeeded(device_->GetDeviceCaps(&caps));
        if (valid) {
            const std::vector<PassPrograms>& programs = programs_[Index(technique)];
            for (std::size_t i = 0; i < technique->passes.size() && valid; ++i) {
                const Pass& pass = technique->passes[i];
                valid = programs[i].usable && (!pass.vertexShader.present || pass.vertexShader.version <= caps.vertexShaderVersion) &&
                        (!pass.pixelShader.present || pass.pixelShader.version <= caps.pixelShaderVersion);
            }
        }
        return Trace(valid ? OK : ERR_INVALIDCALL, "Effect::ValidateTechnique(%s)", technique ? technique->name.c_str() : "?");
    }

    bool IsParameterUsed(EffectHandle parameterHandle, EffectHandle techniqueHandle) override {
        const Parameter* const parameter = ParameterOf(parameterHandle);
        const Technique* const technique = TechniqueOf(techniqueHandle);
        if (!parameter || !technique) return false;
        // Relies on usedParameters being in ascending order; an unsorted list would give wrong
        // answers without any error.
        return std::binary_search(technique->usedParameters.begin(), technique->usedParameters.end(), Index(parameter));
    }

    Result SetTechnique(EffectHandle handle) override {
        const Technique* const technique = TechniqueOf(handle);
        // Refused between Begin and End, because the saved state and the pass index belong to the
        // technique that was current at Begin.
        if (!technique || active_) return Trace(ERR_INVALIDCALL, "Effect::SetTechnique()");
        current_ = technique;
        return Trace(OK, "Effect::SetTechnique(%s)", technique->name.c_str());
    }

    EffectHandle GetCurrentTechnique() override { return current_; }

    Result Begin(std::uint32_t* passes, std::uint32_t flags) override;
    Result BeginPass(std::uint32_t index) override;
    Result CommitChanges() override;
    // Touches no device state; what the pass set stays until the next pass or End. The flag is
    // cleared even when no pass was open.
    Result EndPass() override {
        const Result result = inPass_ ? OK : ERR_INVALIDCALL;
        inPass_ = false;
        return Trace(result, "Effect::EndPass()");
    }
    Result End() override;

    Result OnLostDevice() override {
        // Visits each value, including those that came from the pool and may be held by other
        // effects too.
        for (const std::shared_ptr<ParameterValue>& value : values_) value->ReleaseDefaultPoolTexture();
        return Trace(OK, "Effect::OnLostDevice()");
    }
    Result OnResetDevice() override { return Trace(OK, "Effect::OnResetDevice()"); }

private:
    // The format attribute counts the hidden this as argument 1, which puts the format at 3 and
    // its values at 4.
    Result Trace(Result result, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    // Tells what a handle is by asking whether its address lies within the vector's storage. An
    // empty vector is handled first because its data pointer may be null. This works only while
    // the model's vectors do not grow or move, which its being const ensures.
    template <class T>
    static const T* InRange(const std::vector<T>& list, EffectHandle handle) {
        const auto* const item = static_cast<const T*>(handle);
        if (list.empty() || item < list.data() || item >= list.data() + list.size()) return nullptr;
        return item;
    }
    const Parameter* ParameterOf(EffectHandle handle) const { return InRange(model_->parameters, handle); }
    const Technique* TechniqueOf(EffectHandle handle) const { return InRange(model_->techniques, handle); }
    const Pass* PassOf(EffectHandle handle) const {
        for (const Technique& technique : model_->techniques) {
            if (const Pass* const pass = InRange(technique.passes, handle)) return pass;
        }
        return nullptr;
    }
    const std::vector<Annotation>* AnnotationsOf(EffectHandle object) const {
        if (const Parameter* const parameter = ParameterOf(object)) return &parameter->annotations;
        if (const Technique* const technique = TechniqueOf(object)) return &technique->annotations;
        if (const Pass* const pass = PassOf(object)) return &pass->annotations;
        return nullptr;
    }
    // Each parameter, technique and pass has its own annotation vector, so this is a linear search
    // through all of them until one holds the address.
    const Annotation* AnnotationOf(EffectHandle handle) const {
        for (const Parameter& parameter : model_->parameters) {
            if (const Annotation* const annotation = InRange(parameter.annotations, handle)) return annotation;
        }
        for (const Technique& technique : model_->techniques) {
            if (const Annotation* const annotation = InRange(technique.annotations, handle)) return annotation;
            for (const Pass& pass : technique.passes) {
                if (const Annotation* const annotation = InRange(pass.annotations, handle)) return annotation;
            }
        }
        return nullptr;
    }
    // The pointer must come from this model's vector, as ParameterOf ensures; the result also
    // indexes values_.
    std::uint32_t Index(const Parameter* parameter) const {
        return static_cast<std::uint32_t>(parameter - model_->parameters.data());
    }
    std::size_t Index(const Technique* technique) const {
        return static_cast<std::size_t>(technique - model_->techniques.data());
    }

    std::uint32_t Resolve(const StateSetting& setting) const;
    // An index out of range, such as the one for no parameter, gives null, and setting that
    // unbinds the unit.
    IBaseTexture* TextureOf(std::uint32_t parameter) const {
        return parameter < values_.size() ? values_[parameter]->Texture() : nullptr;
    }
    template <class Shader>
    void BindSamplers(const Stage<Shader>& stage, bool withStates);
    template <class Shader>
    void Upload(const Stage<Shader>& stage, bool vertex);
    void ApplyPass(bool whole);
    void DropSaved();

    IDevice* device_;
    EffectPool* pool_;
    // Shared and constant: several effects can be made from one model, and whatever differs
    // between them lives in the members below.
    std::shared_ptr<const EffectModel> model_;
    EffectOptions options_;
    // One entry for each model parameter in the same order; shared parameters may hold the pool's
    // object instead of a private one.
    std::vector<std::shared_ptr<ParameterValue>> values_;
    // Indexed by technique and then by pass, as in the model.
    std::vector<std::vector<PassPrograms>> programs_;
    // Points into the model and is null until SetTechnique succeeds; Begin fails before that.
    const Technique* current_ = nullptr;
    // active_ holds between Begin and End, inPass_ between BeginPass and EndPass. End refuses to
    // run while a pass is open, so inPass_ implies active_.
    bool active_ = false, inPass_ = false;
    std::uint32_t pass_ = 0;
    // Built from 32-bit words so that the block is aligned for the floats it is passed as; reused
    // between uploads to keep its memory.
    std::vector<std::uint32_t> scratch_;
    // What Begin gathers to save, sorted and without repeats; kept between
    // calls so a steady frame's Begin allocates nothing.
    std::vector<std::uint32_t> beginStates_, beginUnits_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> beginSamplerStates_;

    // What Begin saved for End.
    std::vector<std::pair<RenderState, std::uint32_t>> savedStates_;
    struct SavedSampler {
        std::uint32_t unit;
        SamplerState state;
        std::uint32_t value;
    };
    std::vector<SavedSampler> savedSamplers_;
    // A null texture is a saved value too and means that the unit was empty. The others carry a
    // reference that DropSaved gives back.
    std::vector<std::pair<std::uint32_t, IBaseTexture*>> savedTextures_;
    // Kept apart from the pointers because null is a valid saved shader: the flag says whether to
    // restore, the pointer says what.
    bool savedVertexShader_ = false, savedPixelShader_ = false;
    IVertexShader* vertexShader_ = nullptr;
    IPixelShader* pixelShader_ = nullptr;
};

Result EffectObject::Trace(Result result, const char* format, ...) const {
    // Without a callback no text is formatted. With one, the callback's return value becomes the
    // result the caller sees, while the effect's own state still follows what the method decided.
    if (!options_.trace) return result;
    // Longer text is cut to 255 characters and the terminator by vsnprintf.
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    return options_.trace(result, text);
}

// Fills the values, then plans and creates the shaders of every pass. A false return leaves the
// object half built, and the destructor cleans that up because each shader already sits in
// programs_. Mismatched blocks or samplers fail the whole effect, while a shader the device
// refuses only marks its pass.
bool EffectObject::Init(std::string* error) {
    for (const Parameter& parameter : model_->parameters) {
        std::shared_ptr<ParameterValue> value;
        // Without a pool a parameter marked as shared gets a private value like any other.
        if ((parameter.flags & PARAMETER_SHARED) && pool_) {
            value = pool_->Share(parameter);
            if (!value) {
                *error = "the shared parameter " + parameter.name + " is held in the pool with another type";
                return false;
            }
        } else {
            value = std::make_shared<ParameterValue>(parameter);
        }
        values_.push_back(std::move(value));
    }
    for (const Technique& technique : model_->techniques) {
        std::vector<PassPrograms>& programs = programs_.emplace_back(technique.passes.size());
        for (std::size_t i = 0; i < technique.passes.size(); ++i) {
            const Pass& pass = technique.passes[i];
            PassPrograms& made = programs[i];
            // Written once for both stages, which differ only in shader type and in the create
            // call passed in. It returns false only for errors that stop Init.
            const auto prepare = [&](const ShaderCall& call, auto& stage, auto create) {
                // Nothing to create is no error here; the stage keeps its null shader, and
                // shadersRequired below decides whether the pass may do without it.
                if (!call.present || call.glsl.empty()) return true;
                if (!PlanBlock(*model_, call, &stage.copies, error)) return false;
                stage.blockBytes = call.constantBytes;
                for (const SamplerBinding& binding : call.samplers) {
                    if (binding.unit >= kSamplerCount) {
                        *error = "a sampler of " + call.entry + " is on unit " + std::to_string(binding.unit);
                        return false;
                    }
                    for (std::uint32_t p = 0; p < model_->parameters.size(); ++p) {
                        // Matches by exact name and takes only sampler types, so a number or
                        // texture of the same name is passed over. A binding without a parameter
                        // gets no entry, and BindSamplers leaves it alone.
                        if (model_->parameters[p].name == binding.name && IsSamplerType(model_->parameters[p].type)) {
                            stage.samplers.push_back({binding.unit, p});
                        }
                    }
                }
                if (Failed(create(call.glsl.data(), static_cast<std::uint32_t>(call.glsl.size()), &stage.shader))) {
                    // Clears whatever a failed create may have left in the pointer, so that
                    // ReleaseStage does not release it.
                    stage.shader = nullptr;
                    made.usable = false;
                }
                return true;
            };
            if (!prepare(pass.vertexShader, made.vertex,
                         [&](const void* code, std::uint32_t size, IVertexShader** shader) {
                             return device_->CreateVertexShader(code, size, shader);
                         }) ||
                !prepare(pass.pixelShader, made.pixel, [&](const void* code, std::uint32_t size, IPixelShader** shader) {
                    return device_->CreatePixelShader(code, size, shader);
                })) {
                return false;
            }
            if (options_.shadersRequired && (!made.vertex.shader || !made.pixel.shader)) made.usable = false;
        }
    }
    return true;
}

// Gives the 32-bit word a state setting stands for. A setting without a parameter returns its
// fixed value; otherwise the parameter's first word is read now and converted when the parameter
// and the state differ in being float or integer.
std::uint32_t EffectObject::Resolve(const StateSetting& setting) const {
    if (setting.parameter >= values_.size()) return setting.value;
    const Parameter& parameter = model_->parameters[setting.parameter];
    std::uint32_t word = 0;
    std::memcpy(&word, values_[setting.parameter]->Data(), 4);
    if (parameter.type == PT_FLOAT) {
        float value;
        std::memcpy(&value, &word, 4);
        // The state wants the bits of a float and the parameter already holds them, so 0.5 passes
        // through as 0x3F000000.
        if (setting.floatValue) return word;
        // Converting a float outside the target's range is undefined in C++, so the ranges are
        // tested first. 2.7 gives 2, and -1.0 goes through a signed integer to 0xFFFFFFFF. NaN
        // fails both tests and gives 0, as do values too large or too small.
        return value >= 0 && value < 4294967296.0f ? static_cast<std::uint32_t>(value)
                                                   : value < 0 && value >= -2147483648.0f ? static_cast<std::uint32_t>(static_cast<std::int32_t>(value)) : 0;
    }
    if (!setting.floatValue) return word;
    // An integer parameter that drives a float state: 1 becomes 1.0f and is returned as its bits,
    // 0x3F800000.
    const float value = static_cast<float>(static_cast<std::int32_t>(word));
    std::memcpy(&word, &value, 4);
    return word;
}

template <class T>
void SortUnique(std::vector<T>& values) {
    // unique removes only neighbouring repeats, so the sort has to come first.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

// Gathers what all passes of the technique can set, before any of them runs, and reads the present
// values from the device. Saving at each BeginPass instead would record the changes of the pass
// before.
Result EffectObject::Begin(std::uint32_t* passes, std::uint32_t flags) {
    if (!current_ || active_) return Trace(ERR_INVALIDCALL, "Effect::Begin(0x%x)", flags);
    // Also resets the two shader flags, which the loop below only ever turns on.
    DropSaved();
    const std::vector<PassPrograms>& programs = programs_[Index(current_)];
    std::vector<std::uint32_t>& states = beginStates_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& samplerStates = beginSamplerStates_;
    std::vector<std::uint32_t>& units = beginUnits_;
    states.clear();
    samplerStates.clear();
    units.clear();
    for (std::size_t i = 0; i < current_->passes.size(); ++i) {
        const Pass& pass = current_->passes[i];
        for (const StateSetting& state : pass.states) states.push_back(state.state);
        for (const UnitSetting& state : pass.samplerStates) samplerStates.emplace_back(state.unit, state.setting.state);
        for (const UnitSetting& texture : pass.textures) units.push_back(texture.unit);
        const auto stageUnits = [&](const auto& stage) {
            for (const auto& sampler : stage.samplers) {
                units.push_back(sampler.unit);
                // BindSamplers sets these states along with the texture, so they have to be saved
                // together with those the pass names itself.
                for (const StateSetting& state : model_->parameters[sampler.parameter].samplerStates) {
                    samplerStates.emplace_back(sampler.unit, state.state);
                }
            }
        };
        stageUnits(programs[i].vertex);
        stageUnits(programs[i].pixel);
        savedVertexShader_ = savedVertexShader_ || pass.vertexShader.present;
        savedPixelShader_ = savedPixelShader_ || pass.pixelShader.present;
    }
    // Two passes that set the same state leave one entry, so each value is read and restored once.
    SortUnique(states);
    SortUnique(samplerStates);
    SortUnique(units);
    if (!(flags & FX_DONOTSAVESTATE)) {
        for (const std::uint32_t state : states) {
            std::uint32_t value = 0;
            const auto id = static_cast<RenderState>(state);
            // A state the device cannot report is left out of the list, and End then leaves it as
            // the passes set it.
            if (Succeeded(device_->GetRenderState(id, &value))) savedStates_.emplace_back(id, value);
        }
    }
    // This flag covers the textures as well as the sampler states.
    if (!(flags & FX_DONOTSAVESAMPLERSTATE)) {
        for (const auto& [unit, state] : samplerStates) {
            std::uint32_t value = 0;
            const auto id = static_cast<SamplerState>(state);
            if (Succeeded(device_->GetSamplerState(unit, id, &value))) savedSamplers_.push_back({unit, id, value});
        }
        for (const std::uint32_t unit : units) {
            IBaseTexture* texture = nullptr;
            if (Succeeded(device_->GetTexture(unit, &texture))) savedTextures_.emplace_back(unit, texture);
        }
    }
    if (flags & FX_DONOTSAVESHADERSTATE) savedVertexShader_ = savedPixelShader_ = false;
    // Until here the flag meant that a pass sets this kind of shader; from here it means that the
    // old one was obtained and End has to restore it.
    if (savedVertexShader_ && Failed(device_->GetVertexShader(&vertexShader_))) savedVertexShader_ = false;
    if (savedPixelShader_ && Failed(device_->GetPixelShader(&pixelShader_))) savedPixelShader_ = false;
    active_ = true;
    if (passes) *passes = static_cast<std::uint32_t>(current_->passes.size());
    return Trace(OK, "Effect::Begin(0x%x)", flags);
}

// The texture is set on every call, since a new value can replace it between BeginPass and
// CommitChanges.
template <class Shader>
void EffectObject::BindSamplers(const Stage<Shader>& stage, bool withStates) {
    for (const auto& sampler : stage.samplers) {
        const Parameter& parameter = model_->parameters[sampler.parameter];
        device_->SetTexture(sampler.unit, TextureOf(parameter.texture));
        if (!withStates) continue;
        for (const StateSetting& state : parameter.samplerStates) {
            device_->SetSamplerState(sampler.unit, static_cast<SamplerState>(state.state), Resolve(state));
        }
    }
}

template <class Shader>
void EffectObject::Upload(const Stage<Shader>& stage, bool vertex) {
    if (stage.blockBytes == 0) return;
    // Rounds up to whole registers: a block of 76 bytes takes (76 + 15) / 16 = 5 registers, or 80
    // bytes.
    const std::uint32_t registers = (stage.blockBytes + 15) / 16;
    // Zeroing on each upload clears the padding and the members no parameter fills; otherwise they
    // would show what the last upload left in the buffer.
    scratch_.assign(std::size_t{registers} * 4, 0);
    auto* const block = reinterpret_cast<std::uint8_t*>(scratch_.data());
    // Needs no range checks, because Planner admitted only copies that lie inside both the value
    // and the block.
    for (const BlockCopy& copy : stage.copies) std::memcpy(block + copy.to, values_[copy.parameter]->Data() + copy.from, copy.bytes);
    const auto* const floats = reinterpret_cast<const float*>(scratch_.data());
    if (vertex) {
        device_->SetVertexShaderConstantF(0, floats, registers);
    } else {
        device_->SetPixelShaderConstantF(0, floats, registers);
    }
}

// The whole pass at BeginPass; at CommitChanges only what values drive.
void EffectObject::ApplyPass(bool whole) {
    const Pass& pass = current_->passes[pass_];
    const PassPrograms& programs = programs_[Index(current_)][pass_];
    for (const StateSetting& state : pass.states) {
        if (whole || state.parameter != kNoIndex) device_->SetRenderState(static_cast<RenderState>(state.state), Resolve(state));
    }
    // Only a shader the pass names is set. If its creation failed, null is set rather than leaving
    // the previous pass's shader in place.
    if (whole && pass.vertexShader.present) device_->SetVertexShader(programs.vertex.shader);
    if (whole && pass.pixelShader.present) device_->SetPixelShader(programs.pixel.shader);
    BindSamplers(programs.vertex, whole);
    BindSamplers(programs.pixel, whole);
    // Runs after BindSamplers so that a state or texture the pass assigns to a unit directly wins
    // over the one from the sampler parameter.
    for (const UnitSetting& state : pass.samplerStates) {
        if (whole || state.setting.parameter != kNoIndex) {
            device_->SetSamplerState(state.unit, static_cast<SamplerState>(state.setting.state), Resolve(state.setting));
        }
    }
    for (const UnitSetting& texture : pass.textures) device_->SetTexture(texture.unit, TextureOf(texture.setting.parameter));
    // Both blocks are rebuilt and sent in full each time, whether or not a value has changed.
    Upload(programs.vertex, true);
    Upload(programs.pixel, false);
}

Result EffectObject::BeginPass(std::uint32_t index) {
    if (!active_ || inPass_ || index >= current_->passes.size()) return Trace(ERR_INVALIDCALL, "Effect::BeginPass(%u)", index);
    inPass_ = true;
    pass_ = index;
    // Traced before the device is touched, so the callback sees the pass ahead of the calls it
    // causes. The pass is applied whatever result the callback returns.
    const Result result = Trace(OK, "Effect::BeginPass(%u)", index);
    ApplyPass(true);
    return result;
}

Result EffectObject::CommitChanges() {
    // An open pass implies that current_ and pass_ are valid, so this one test is enough for
    // ApplyPass.
    if (!inPass_) return Trace(ERR_INVALIDCALL, "Effect::CommitChanges()");
    const Result result = Trace(OK, "Effect::CommitChanges()");
    ApplyPass(false);
    return result;
}

Result EffectObject::End() {
    // With a pass still open nothing is restored, and the effect stays active until EndPass and
    // another End.
    if (!active_ || inPass_) return Trace(ERR_INVALIDCALL, "Effect::End()");
    active_ = false;
    const Result result = Trace(OK, "Effect::End()");
    for (const auto& [state, value] : savedStates_) device_->SetRenderState(state, value);
    for (const SavedSampler& saved : savedSamplers_) device_->SetSamplerState(saved.unit, saved.state, saved.value);
    // Textures and shaders are handed back to the device while the saved references still hold
    // them; DropSaved gives those up afterwards.
    for (const auto& [unit, texture] : savedTextures_) device_->SetTexture(unit, texture);
    if (savedVertexShader_) device_->SetVertexShader(vertexShader_);
    if (savedPixelShader_) device_->SetPixelShader(pixelShader_);
    DropSaved();
    return result;
}

// Forgets the saved state and releases its references without touching the device. Begin, End and
// the destructor all use it, and a second call in a row finds nothing left to release.
void EffectObject::DropSaved() {
    savedStates_.clear();
    savedSamplers_.clear();
    for (const auto& saved : savedTextures_) {
        if (saved.second) saved.second->Release();
    }
    savedTextures_.clear();
    if (vertexShader_) vertexShader_->Release();
    if (pixelShader_) pixelShader_->Release();
    vertexShader_ = nullptr;
    pixelShader_ = nullptr;
    savedVertexShader_ = savedPixelShader_ = false;
}

}  // namespace

void SetErrors(IBuffer** errors, const std::string& text) {
    if (!errors) return;
    // The pointer must be null or a live buffer on entry, because an old buffer is released before
    // it is replaced.
    if (*errors) (*errors)->Release();
    *errors = nullptr;
    // The extra byte carries the terminator, so the buffer can be read as a C string.
    CreateBuffer(text.c_str(), static_cast<std::uint32_t>(text.size() + 1), errors);
}

Result CreateEffectObject(IDevice* device, std::shared_ptr<const EffectModel> model, IEffectPool* pool,
                          const EffectOptions& options, IEffect** effect, IBuffer** errors) {
    // Cleared before any check, so the caller finds null after each kind of failure.
    if (effect) *effect = nullptr;
    if (!device || !model || !effect) return ERR_INVALIDCALL;
    // The cast assumes that a pool passed in is this library's EffectPool; null stays null.
    auto* const made = MakeHeld<EffectObject>(device, std::move(model), static_cast<EffectPool*>(pool), options);
    std::string error;
    if (!made->Init(&error)) {
        // Gives up the only reference, which destroys the half-built effect along with the shaders
        // made so far.
        made->Release();
        SetErrors(errors, "(1,1): " + error);
        return ERR_FAIL;
    }
    *effect = made;
    return OK;
}

}  // namespace gfx::fx
