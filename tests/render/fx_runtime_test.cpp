// The effect runtime on the recording device, built from effect text: values
// in the packed layout, references to textures, the pool, what Begin saves
// and End puts back, states driven by values, validation against the
// scripted caps, and how values land in a constant block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/effect/block_layout.h"
#include "platform/gfx/gfx_owned.h"
#include "support/effect_test_util.h"
#include "support/gfx_test_util.h"

namespace {

using namespace gfx;
using effect_test::Make;
using effect_test::Set;

// Effects made through Effect() and the one pool belong to the fixture. Textures a test creates
// are its own to release, and the count in TearDown shows whether it did.
class FxRuntime : public gfx_test::RecordingDevice {
protected:
    void TearDown() override {
        for (IEffect* effect : effects_) effect->Release();
        if (pool_) pool_->Release();
        gfx_test::RecordingDevice::TearDown();
        // Checked last, after the effects, the pool and the base class have let go of what they
        // hold. A test that leaks a reference therefore fails here even if its own expectations
        // were met.
        EXPECT_EQ(HeldObjectCount(), 0u);
    }

    // Returns null after recording the compiler's message, so callers assert on the result. Tests
    // that expect creation to fail call Make directly, since this helper would count that as a
    // failure.
    IEffect* Effect(const std::string& text, IEffectPool* pool = nullptr) {
        std::string error;
        IEffect* const effect = Make(device_, text, pool, nullptr, &error);
        EXPECT_NE(effect, nullptr) << error;
        if (effect) effects_.push_back(effect);
        return effect;
    }

    // The pool is made on the first call and the same one is returned after that, so effects
    // created with Pool() in one test share their values.
    IEffectPool* Pool() {
        if (!pool_) CreateEffectPool(&pool_);
        return pool_;
    }

    std::uint32_t State(RenderState state) {
        std::uint32_t value = 0;
        device_->GetRenderState(state, &value);
        return value;
    }

    std::uint32_t SamplerValue(std::uint32_t unit, SamplerState state) {
        std::uint32_t value = 0;
        device_->GetSamplerState(unit, state, &value);
        return value;
    }

    // rfind with position 0 can match only at the very start, so a line that mentions Effect::
    // further along is left out. The kept calls stay in the order they were logged.
    std::vector<std::string> EffectCalls() const {
        std::vector<std::string> calls;
        for (const std::string& call : Log()) {
            if (call.rfind("Effect::", 0) == 0) calls.push_back(call);
        }
        return calls;
    }

    // One reference per entry. A test that releases an effect itself has to take it out of here
    // first, or TearDown would release it a second time.
    std::vector<IEffect*> effects_;
    IEffectPool* pool_ = nullptr;
};

// Brings together the kinds of parameter that Set treats differently: numbers it accepts, a const
// and a string it refuses, and a texture whose reference the effect holds.
constexpr char kValues[] = R"(
float3 vLights[3];
float4x4 mWorld;
const float fFixed = 2;
string sName = "name";
texture tMap;
int iCount = 4;
)";

TEST_F(FxRuntime, ValuesAreKeptPackedAndTexturesAreHeldWhileStored) {
    IEffect* const effect = Effect(kValues);
    ASSERT_NE(effect, nullptr);
    // Three float3 values take 36 bytes, with no padding between the elements as there would be in
    // a constant block.
    const float lights[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(Set(effect, "vLights", lights, sizeof(lights)), OK);
    float read[9] = {};
    ASSERT_EQ(effect->GetValue(effect->GetParameterByName(nullptr, "vLights"), read, sizeof(read)), OK);
    EXPECT_EQ(std::memcmp(read, lights, sizeof(lights)), 0);
    // The value is 36 bytes long, so a buffer of 32 is refused rather than filled in part.
    EXPECT_NE(effect->GetValue(effect->GetParameterByName(nullptr, "vLights"), read, 32), OK) << "a buffer too small";
    // Ten floats are 40 bytes, 4 more than vLights holds, so a size that is too large is refused
    // as well.
    const float more[10] = {};
    EXPECT_NE(Set(effect, "vLights", more, sizeof(more)), OK);
    EXPECT_NE(Set(effect, "fFixed", more, 4), OK) << "a literal";
    EXPECT_NE(Set(effect, "sName", more, 4), OK) << "a string";
    std::int32_t count = 0;
    ASSERT_EQ(effect->GetValue(effect->GetParameterByName(nullptr, "iCount"), &count, 4), OK);
    EXPECT_EQ(count, 4);

    ITexture* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture), OK);
    IBaseTexture* value = texture;
    ASSERT_EQ(Set(effect, "tMap", &value, sizeof(value)), OK);
    // AddRef returns the new count: one for the test's own reference, one for the effect and one
    // just added make 3. The Release that follows takes the last one away again.
    EXPECT_EQ(texture->AddRef(), 3u) << "the effect holds one";
    texture->Release();
    EXPECT_NE(Set(effect, "tMap", &value, 4), OK) << "a texture is a whole pointer";
    value = nullptr;
    // Setting null is how a caller empties a texture parameter. The effect drops its reference, so
    // the next AddRef gives 2 instead of 3.
    ASSERT_EQ(Set(effect, "tMap", &value, sizeof(value)), OK);
    EXPECT_EQ(texture->AddRef(), 2u) << "and lets it go when it is replaced";
    texture->Release();
    value = texture;
    ASSERT_EQ(Set(effect, "tMap", &value, sizeof(value)), OK);
    // The effect is released by hand on the next line, so it must leave the list before TearDown
    // walks it.
    effects_.clear();
    effect->Release();
    // The count reaches 0 only if the effect gave up its reference when it was destroyed, since
    // the test holds just the one from CreateTexture.
    EXPECT_EQ(texture->Release(), 0u) << "or when the effect goes";
}

TEST_F(FxRuntime, ALostDeviceTakesOnlyDefaultPoolTexturesOutOfTheValues) {
    IEffect* const effect = Effect("texture tTarget;\ntexture tManaged;\n");
    ASSERT_NE(effect, nullptr);
    ITexture* target = nullptr;
    ITexture* managed = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, usage::RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &target), OK);
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &managed), OK);
    IBaseTexture* value = target;
    ASSERT_EQ(Set(effect, "tTarget", &value, sizeof(value)), OK);
    value = managed;
    ASSERT_EQ(Set(effect, "tManaged", &value, sizeof(value)), OK);
    // Resources in the default pool must be released before a device can be reset, so the effect
    // has to let go of the render target. Managed textures survive a reset and may stay.
    ASSERT_EQ(effect->OnLostDevice(), OK);
    IBaseTexture* held = nullptr;
    ASSERT_EQ(effect->GetValue(effect->GetParameterByName(nullptr, "tTarget"), &held, sizeof(held)), OK);
    EXPECT_EQ(held, nullptr);
    ASSERT_EQ(effect->GetValue(effect->GetParameterByName(nullptr, "tManaged"), &held, sizeof(held)), OK);
    // GetValue adds no reference for the caller, so held is not released here. The test gives back
    // only its own reference below, and the effect's goes in TearDown.
    EXPECT_EQ(held, managed);
    // A count of 0 shows that the effect really released the target and did not merely hide it
    // from GetValue.
    EXPECT_EQ(target->Release(), 0u);
    managed->Release();
}

// The passes touch different units, 1 in First and 2 in Second, so a test can tell which pass
// changed what. iRef drives a state through a value, and tOther stays empty in the tests below.
constexpr char kTwoPasses[] = R"(
texture tMap;
texture tOther;
int iRef = 10;
technique Ambient
{
    pass First { ZEnable = false; CullMode = None; AlphaRef = <iRef>; MinFilter[1] = Point; Texture[1] = <tMap>; }
    pass Second { AlphaBlendEnable = true; SrcBlend = One; AddressU[2] = Clamp; Texture[2] = <tOther>; }
}
technique Point { pass P { ZEnable = false; } }
)";

// Begin has to save the states of both passes, not just those of the first. Unit 2 and the blend
// states are set by Second alone, and they are checked after End together with those of First.
TEST_F(FxRuntime, BeginSavesWhatAnyPassSetsAndEndPutsItBack) {
    IEffect* const effect = Effect(kTwoPasses);
    ASSERT_NE(effect, nullptr);
    ITexture* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture), OK);
    // The values set here differ from what the passes will set, so a state that was not put back
    // cannot look right by accident.
    ASSERT_EQ(device_->SetTexture(2, texture), OK);
    ASSERT_EQ(device_->SetRenderState(RS_ZENABLE, 1), OK);
    ASSERT_EQ(device_->SetRenderState(RS_CULLMODE, CULL_CCW), OK);
    ASSERT_EQ(device_->SetSamplerState(1, SAMP_MINFILTER, TEXF_LINEAR), OK);
    // The test does not choose a source blend of its own, so the present value is noted for the
    // comparison after End.
    const std::uint32_t srcBlend = State(RS_SRCBLEND);
    ASSERT_EQ(effect->SetTechnique(effect->GetTechniqueByName("Ambient")), OK);
    std::uint32_t passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), OK);
    EXPECT_EQ(passes, 2u);
    ASSERT_EQ(effect->BeginPass(0), OK);
    EXPECT_EQ(State(RS_ZENABLE), 0u);
    EXPECT_EQ(State(RS_CULLMODE), CULL_NONE);
    EXPECT_EQ(State(RS_ALPHAREF), 10u);
    EXPECT_EQ(SamplerValue(1, SAMP_MINFILTER), TEXF_POINT);
    // A value that drives a state reaches it at the next commit.
    const std::int32_t reference = 50;
    ASSERT_EQ(Set(effect, "iRef", &reference, 4), OK);
    // Set changes only the stored value. The device keeps 10 until CommitChanges applies the
    // running pass's states again, which then gives 50.
    EXPECT_EQ(State(RS_ALPHAREF), 10u);
    ASSERT_EQ(effect->CommitChanges(), OK);
    EXPECT_EQ(State(RS_ALPHAREF), 50u);
    ASSERT_EQ(effect->EndPass(), OK);
    ASSERT_EQ(effect->BeginPass(1), OK);
    EXPECT_EQ(State(RS_ALPHABLENDENABLE), 1u);
    IBaseTexture* bound = nullptr;
    ASSERT_EQ(device_->GetTexture(2, &bound), OK);
    EXPECT_EQ(bound, nullptr) << "the pass binds tOther, which is empty";
    ASSERT_EQ(effect->EndPass(), OK);
    ASSERT_EQ(effect->End(), OK);

    EXPECT_EQ(State(RS_ZENABLE), 1u);
    EXPECT_EQ(State(RS_CULLMODE), CULL_CCW);
    EXPECT_EQ(State(RS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(State(RS_SRCBLEND), srcBlend);
    EXPECT_EQ(SamplerValue(1, SAMP_MINFILTER), TEXF_LINEAR);
    ASSERT_EQ(device_->GetTexture(2, &bound), OK);
    // Second had replaced this texture with null, so getting the same pointer back shows that
    // bindings are saved along with plain states.
    EXPECT_EQ(bound, texture);
    if (bound) bound->Release();

    // Without saving, the states stay as the pass left them.
    ASSERT_EQ(effect->Begin(&passes, FX_DONOTSAVESTATE), OK);
    ASSERT_EQ(effect->BeginPass(0), OK);
    ASSERT_EQ(effect->EndPass(), OK);
    ASSERT_EQ(effect->End(), OK);
    EXPECT_EQ(State(RS_ZENABLE), 0u);
    // The device still has the texture bound from the start of the test. Unbinding it makes it
    // give up its reference, so that the Release below can be the last one.
    device_->SetTexture(2, nullptr);
    texture->Release();
}

// The order the runtime accepts is SetTechnique, Begin, then BeginPass and EndPass for each pass,
// then End. The refused calls are mixed into one valid sequence, which also shows that a refusal
// leaves the effect's state as it was.
TEST_F(FxRuntime, CallsOutOfOrderAreRefused) {
    IEffect* const effect = Effect(kTwoPasses);
    ASSERT_NE(effect, nullptr);
    std::uint32_t passes = 0;
    EXPECT_NE(effect->Begin(&passes, 0), OK) << "no technique";
    ASSERT_EQ(effect->SetTechnique(effect->GetTechniqueByName("Ambient")), OK);
    EXPECT_NE(effect->End(), OK) << "not begun";
    EXPECT_NE(effect->BeginPass(0), OK) << "not begun";
    ASSERT_EQ(effect->Begin(&passes, 0), OK);
    EXPECT_NE(effect->Begin(&passes, 0), OK) << "nested";
    EXPECT_NE(effect->SetTechnique(effect->GetTechniqueByName("Point")), OK) << "inside Begin";
    // Ambient has two passes, so 0 and 1 are the valid indices and 2 is the first one past the
    // end.
    EXPECT_NE(effect->BeginPass(2), OK);
    EXPECT_NE(effect->CommitChanges(), OK) << "outside a pass";
    // Passes need not run in order: the second one begins here without the first having run.
    ASSERT_EQ(effect->BeginPass(1), OK);
    EXPECT_NE(effect->BeginPass(0), OK) << "inside a pass";
    EXPECT_NE(effect->End(), OK) << "inside a pass";
    ASSERT_EQ(effect->EndPass(), OK);
    ASSERT_EQ(effect->End(), OK);
    // The refused SetTechnique inside Begin must not have changed the choice, so Ambient is still
    // current.
    EXPECT_EQ(effect->GetCurrentTechnique(), effect->GetTechniqueByName("Ambient"));
}

TEST_F(FxRuntime, TechniquesValidateAgainstTheDevicesShaderVersions) {
    gfx::recording::Script script = gfx::recording::DefaultScript();
    script.adapters[0].caps.pixelShaderVersion = PixelShaderVersion(2, 0);
    // The device is started again with the lowered caps before the effect is made, so the effect
    // belongs to the device with pixel shader 2.0.
    Start(script);
    IEffect* const effect = Effect(R"(
float4 VS(float4 p : POSITION) : POSITION { return p; }
float4 PS() : COLOR0 { return 1; }
technique Point { pass P { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
technique Ambient { pass P { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_2_0 PS(); } }
technique Fixed { pass P { ZEnable = true; } }
)");
    ASSERT_NE(effect, nullptr);
    EXPECT_NE(effect->ValidateTechnique(effect->GetTechniqueByName("Point")), OK);
    EXPECT_EQ(effect->ValidateTechnique(effect->GetTechniqueByName("Ambient")), OK);
    // Fixed names no shaders, so there is no version for the caps to refuse.
    EXPECT_EQ(effect->ValidateTechnique(effect->GetTechniqueByName("Fixed")), OK);
    const std::vector<std::string> calls = EffectCalls();
    ASSERT_GE(calls.size(), 3u);
    // The three validations are the latest effect calls in the log, so the third from the end is
    // the one for Point. Only the start of the line is compared, which leaves the result code
    // open.
    EXPECT_EQ(calls[calls.size() - 3].rfind("Effect::ValidateTechnique(Point) = ", 0), 0u) << calls[calls.size() - 3];
}

// Both effects declare the same two names, and only the one marked shared may pass from first to
// second.
TEST_F(FxRuntime, SharedParametersLiveInThePoolByNameAndType) {
    IEffect* const first = Effect("shared float4 vShared;\nfloat4 vOwn;\n", Pool());
    IEffect* const second = Effect("shared float4 vShared;\nfloat4 vOwn;\n", Pool());
    ASSERT_TRUE(first && second);
    const float value[4] = {1, 2, 3, 4};
    ASSERT_EQ(Set(first, "vShared", value, sizeof(value)), OK);
    ASSERT_EQ(Set(first, "vOwn", value, sizeof(value)), OK);
    float read[4] = {};
    ASSERT_EQ(second->GetValue(second->GetParameterByName(nullptr, "vShared"), read, sizeof(read)), OK);
    EXPECT_EQ(std::memcmp(read, value, sizeof(value)), 0);
    ASSERT_EQ(second->GetValue(second->GetParameterByName(nullptr, "vOwn"), read, sizeof(read)), OK);
    // vOwn was set on first alone, so second still reads the zero of a parameter with no initial
    // value.
    EXPECT_EQ(read[0], 0.0f);
    std::string error;
    // The same name with another type cannot join the float4 already in the pool, so creation
    // fails instead of making a second entry. The message gives the line and column of the
    // declaration.
    EXPECT_EQ(Make(device_, "shared float3 vShared;\n", Pool(), nullptr, &error), nullptr);
    EXPECT_EQ(error, "(1,1): the shared parameter vShared is held in the pool with another type");
}

TEST_F(FxRuntime, AnEffectThatCannotBeReadSaysWhyInItsErrors) {
    std::string error;
    EXPECT_EQ(Make(device_, "technique T { pass P {\n  Wobble = 1;\n} }\n", nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(error, "(2,3): unknown state Wobble");
}

TEST_F(FxRuntime, AnnotationsAndDescriptionsAreReachedThroughHandles) {
    IEffect* const effect = Effect(R"(
float4 vTint : DIFFUSE < bool InstanceParam = true; string UIName = "Tint"; > = {1, 0, 0, 1};
bool bOn = true;
technique Ambient < string Fallback = "plain.fx"; > { pass P0 < int Order = 2; > { ZEnable = false; } }
)");
    IEffect* const other = Effect("float4 vTint;\n");
    ASSERT_TRUE(effect && other);
    // Parameters, annotations, techniques and passes are all reached through EffectHandle, and an
    // annotation's handle works with the same getters as a parameter's.
    const EffectHandle tint = effect->GetParameterByName(nullptr, "vTint");
    ParameterDesc desc;
    ASSERT_EQ(effect->GetParameterDesc(tint, &desc), OK);
    EXPECT_STREQ(desc.semantic, "DIFFUSE");
    EXPECT_EQ(desc.annotations, 2u);
    EXPECT_EQ(desc.bytes, 16u);
    bool flag = false;
    ASSERT_EQ(effect->GetBool(effect->GetAnnotationByName(tint, "InstanceParam"), &flag), OK);
    EXPECT_TRUE(flag);
    ASSERT_EQ(effect->GetBool(effect->GetParameterByName(nullptr, "bOn"), &flag), OK);
    EXPECT_TRUE(flag);
    const char* text = nullptr;
    ASSERT_EQ(effect->GetString(effect->GetAnnotationByName(tint, "UIName"), &text), OK);
    EXPECT_STREQ(text, "Tint");
    // GetBool does not convert: asked for a string, it fails.
    EXPECT_NE(effect->GetBool(effect->GetAnnotationByName(tint, "UIName"), &flag), OK);
    const EffectHandle technique = effect->GetTechniqueByName("Ambient");
    ASSERT_EQ(effect->GetString(effect->GetAnnotationByName(technique, "Fallback"), &text), OK);
    EXPECT_STREQ(text, "plain.fx");
    // A pass can carry annotations too. The lookup goes from technique to pass to annotation, and
    // the result is then described and read like a parameter.
    const EffectHandle order = effect->GetAnnotationByName(effect->GetPass(technique, 0), "Order");
    ASSERT_EQ(effect->GetParameterDesc(order, &desc), OK);
    EXPECT_STREQ(desc.name, "Order");
    EXPECT_EQ(desc.type, PT_INT);
    std::int32_t value = 0;
    ASSERT_EQ(effect->GetValue(order, &value, 4), OK);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(effect->GetTechniqueByName("ambient"), nullptr) << "names are exact";
    // A handle of another effect is no handle here.
    EXPECT_NE(effect->GetParameterDesc(other->GetParameterByName(nullptr, "vTint"), &desc), OK);
    EXPECT_FALSE(effect->IsParameterUsed(tint, other->GetTechnique(0)));
}

// One parameter, the place the shader compiler gave it in the constant block, and the copies that
// should carry its packed bytes there. In a case with an error the copies stay empty and are not
// looked at.
struct PlanCase {
    const char* name;
    fx::Parameter parameter;
    fx::BlockMember member;
    std::uint32_t blockBytes;
    std::vector<fx::BlockCopy> copies;
    const char* error;  // a part of the message, or null
};

// Builds a float parameter as an effect would declare it. Zero elements means a single value, not
// an array; the name matches the one Laid gives the block member.
fx::Parameter Declared(ParameterClass parameterClass, std::uint32_t rows, std::uint32_t columns, std::uint32_t elements = 0) {
    fx::Parameter parameter;
    parameter.name = "p";
    parameter.parameterClass = parameterClass;
    parameter.type = PT_FLOAT;
    parameter.rows = rows;
    parameter.columns = columns;
    parameter.elements = elements;
    return parameter;
}

// Describes the member from the block's side: columns counts its vectors, vectorSize the
// components in each, and the strides are in bytes. A 3x4 matrix held by rows is thus 3 vectors of
// 4 at a stride of 16.
fx::BlockMember Laid(std::uint32_t offset, std::uint32_t vectorSize, std::uint32_t columns, std::uint32_t matrixStride,
                     bool rowMajor, std::uint32_t arrayCount = 0, std::uint32_t arrayStride = 0) {
    fx::BlockMember member;
    member.name = "p";
    member.offset = offset;
    member.vectorSize = vectorSize;
    member.columns = columns;
    member.matrixStride = matrixStride;
    member.rowMajor = rowMajor;
    member.arrayCount = arrayCount;
    member.arrayStride = arrayStride;
    return member;
}

TEST(FxBlockLayout, PackedValuesLandAtTheCompilersOffsets) {
    // Pieces that lie next to each other on both sides become one copy, so two 3x4 matrices make a
    // single copy of 96 bytes. The float3 array needs three, as its 12-byte elements land 16
    // apart. In the transposed 2x2, the second number of row 0 goes from byte 4 to byte 16. The
    // last error case ends at 60 + 16 = 76, past a block of 64.
    const PlanCase cases[] = {
        {"float4", Declared(PC_VECTOR, 1, 4), Laid(16, 4, 1, 0, false), 32, {{0, 0, 16, 16}}, nullptr},
        {"float3 array at a 16-byte stride", Declared(PC_VECTOR, 1, 3, 3), Laid(0, 3, 1, 0, false, 3, 16), 48,
         {{0, 0, 0, 12}, {0, 12, 16, 12}, {0, 24, 32, 12}}, nullptr},
        {"row-major 3x4: rows as they are", Declared(PC_MATRIX_ROWS, 3, 4), Laid(0, 4, 3, 16, false), 48, {{0, 0, 0, 48}}, nullptr},
        {"3x4 array", Declared(PC_MATRIX_ROWS, 3, 4, 2), Laid(16, 4, 3, 16, false, 2, 48), 112, {{0, 0, 16, 96}}, nullptr},
        {"column-major 2x2: transposed", Declared(PC_MATRIX_COLUMNS, 2, 2), Laid(0, 2, 2, 16, true), 32,
         {{0, 0, 0, 4}, {0, 4, 16, 4}, {0, 8, 4, 4}, {0, 12, 20, 4}}, nullptr},
        {"wrong shape", Declared(PC_VECTOR, 1, 4), Laid(0, 3, 1, 0, false), 16, {}, "does not have its parameter's shape"},
        {"wrong count", Declared(PC_VECTOR, 1, 4, 2), Laid(0, 4, 1, 0, false, 3, 16), 48, {}, "shape"},
        {"outside the block", Declared(PC_VECTOR, 1, 4), Laid(60, 4, 1, 0, false), 64, {}, "lies outside its block"},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        fx::EffectModel model;
        // The model holds one parameter and the call one member, so each case stands alone and
        // cannot be helped or upset by its neighbours.
        model.parameters = {c.parameter};
        fx::ShaderCall call;
        call.entry = "Main";
        call.constantBytes = c.blockBytes;
        call.members = {c.member};
        std::vector<fx::BlockCopy> copies;
        std::string error;
        const bool planned = fx::PlanBlock(model, call, &copies, &error);
        if (c.error) {
            EXPECT_FALSE(planned);
            // Looks for a part of the message, so a case does not depend on the rest of its
            // wording.
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(planned) << error;
        // The sizes must agree before the loop indexes both lists with the same i, hence ASSERT
        // and not EXPECT.
        ASSERT_EQ(copies.size(), c.copies.size());
        for (std::size_t i = 0; i < copies.size(); ++i) {
            EXPECT_EQ(copies[i].from, c.copies[i].from) << i;
            EXPECT_EQ(copies[i].to, c.copies[i].to) << i;
            EXPECT_EQ(copies[i].bytes, c.copies[i].bytes) << i;
        }
    }
}

}  // namespace
