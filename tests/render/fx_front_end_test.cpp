// The effect front end on effect text alone: the model of parameters,
// values, annotations, samplers, techniques and passes; includes; which
// parameters a technique uses; and its messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/compiler/fx_parse.h"
#include "support/effect_test_util.h"

namespace {

using namespace gfx;
using namespace gfx::fx;

// Parses small effect texts and checks the resulting model, the code left over for the shader
// compiler, the generated entry wrapper and the error messages. Parse expects success and hands
// back the effect; ParseError expects failure and hands back the message; the other helpers look
// up parameters and turn stored bytes into numbers. The model refers to parameters by their index
// in declaration order, so the order of declarations in a test's text matters to the numbers it
// expects.
ParsedEffect Parse(const std::string& text, IInclude* include = nullptr) {
    ParsedEffect effect;
    std::string error;
    // EXPECT, not ASSERT: gtest's fatal assertions need a function that returns void. After a
    // failure the caller still gets whatever effect there is, which is why tests check sizes with
    // ASSERT before they index.
    EXPECT_TRUE(ParseEffect(text.data(), text.size(), include, &effect, &error)) << error;
    return effect;
}

std::string ParseError(const std::string& text, IInclude* include = nullptr) {
    ParsedEffect effect;
    std::string error;
    EXPECT_FALSE(ParseEffect(text.data(), text.size(), include, &effect, &error)) << text;
    return error;
}

// The pointer leads into the model's own vector, so the effect must outlive it; keep the result of
// Parse in a variable first. Null means that no parameter has the name.
const Parameter* Find(const EffectModel& model, const std::string& name) {
    for (const Parameter& parameter : model.parameters) {
        if (parameter.name == name) return &parameter;
    }
    return nullptr;
}

// One expected row for a parameter. An elements value of 0 means that it is not an array, and
// bytes covers the whole value with all array elements.
struct DescriptionCase {
    const char* name;
    ParameterClass parameterClass;
    ParameterType type;
    std::uint32_t rows, columns, elements, flags, bytes;
};

TEST(FxFrontEnd, DescribesEachParameterAsTheFrameworkDoes) {
    const ParsedEffect effect = Parse(R"(
float f;
int i;
bool b;
half h;
float2 v2;
float3 v3[3];
vector<int, 3> vi;
float4x4 mDefault : WORLDVIEWPROJECTION;
row_major float4x4 mRows;
column_major float3x4 mColumns;
row_major float3x4 mNodes[24];
matrix<float, 2, 3> mTemplate;
shared float fShared;
const float fLiteral = 2;
texture tPlain;
texture2D t2D;
textureCUBE tCube;
sampler2D sMap;
string sName = "text";
static float notAParameter = 1;
#pragma pack_matrix(row_major)
float4x4 mAfterPragma;
column_major float4x4 mColumnsAfterPragma;
)");
    // Object parameters (textures, samplers, strings) take the size of a pointer, so the expected
    // size follows the build, for example 8 bytes on a 64-bit target.
    const std::uint32_t pointer = sizeof(void*);
    const DescriptionCase cases[] = {
        {"f", PC_SCALAR, PT_FLOAT, 1, 1, 0, 0, 4},
        {"i", PC_SCALAR, PT_INT, 1, 1, 0, 0, 4},
        {"b", PC_SCALAR, PT_BOOL, 1, 1, 0, 0, 4},
        {"h", PC_SCALAR, PT_FLOAT, 1, 1, 0, 0, 4},
        {"v2", PC_VECTOR, PT_FLOAT, 1, 2, 0, 0, 8},
        {"v3", PC_VECTOR, PT_FLOAT, 1, 3, 3, 0, 36},
        {"vi", PC_VECTOR, PT_INT, 1, 3, 0, 0, 12},
        {"mDefault", PC_MATRIX_COLUMNS, PT_FLOAT, 4, 4, 0, 0, 64},
        {"mRows", PC_MATRIX_ROWS, PT_FLOAT, 4, 4, 0, 0, 64},
        {"mColumns", PC_MATRIX_COLUMNS, PT_FLOAT, 3, 4, 0, 0, 48},
        {"mNodes", PC_MATRIX_ROWS, PT_FLOAT, 3, 4, 24, 0, 1152},
        {"mTemplate", PC_MATRIX_COLUMNS, PT_FLOAT, 2, 3, 0, 0, 24},
        {"fShared", PC_SCALAR, PT_FLOAT, 1, 1, 0, PARAMETER_SHARED, 4},
        {"fLiteral", PC_SCALAR, PT_FLOAT, 1, 1, 0, PARAMETER_LITERAL, 4},
        {"tPlain", PC_OBJECT, PT_TEXTURE, 1, 1, 0, 0, pointer},
        {"t2D", PC_OBJECT, PT_TEXTURE2D, 1, 1, 0, 0, pointer},
        {"tCube", PC_OBJECT, PT_TEXTURECUBE, 1, 1, 0, 0, pointer},
        {"sMap", PC_OBJECT, PT_SAMPLER2D, 1, 1, 0, 0, pointer},
        {"sName", PC_OBJECT, PT_STRING, 1, 1, 0, 0, pointer},
        {"mAfterPragma", PC_MATRIX_ROWS, PT_FLOAT, 4, 4, 0, 0, 64},
        {"mColumnsAfterPragma", PC_MATRIX_COLUMNS, PT_FLOAT, 4, 4, 0, 0, 64},
    };
    // Rows are matched to parameters by position, so the table must keep the order of the text.
    // The count also proves that the static variable was left out: 22 declarations give 21
    // parameters.
    ASSERT_EQ(effect.model.parameters.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const DescriptionCase& c = cases[i];
        const Parameter& p = effect.model.parameters[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.parameterClass, c.parameterClass);
        EXPECT_EQ(p.type, c.type);
        EXPECT_EQ(p.rows, c.rows);
        EXPECT_EQ(p.columns, c.columns);
        EXPECT_EQ(p.elements, c.elements);
        EXPECT_EQ(p.flags, c.flags);
        EXPECT_EQ(ValueBytes(p), c.bytes);
        // The initial value has its full size even when the text gives none, as for f, so readers
        // need no special case for a missing initialiser.
        EXPECT_EQ(p.initial.size(), c.bytes);
    }
    EXPECT_EQ(Find(effect.model, "mDefault")->semantic, "WORLDVIEWPROJECTION");
    EXPECT_EQ(Find(effect.model, "sName")->text, "text");
}

// Copies the bytes rather than casting the pointer, which avoids alignment and aliasing trouble.
// Bytes after the last whole group of four are ignored.
std::vector<float> Floats(const std::vector<std::uint8_t>& bytes) {
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

// The same for ints and bools, both of which are stored as 32-bit words.
std::vector<std::int32_t> Words(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int32_t> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

TEST(FxFrontEnd, ReadsInitialValuesAndAnnotations) {
    const ParsedEffect effect = Parse(R"(
float4 vList = {1, 2, 3.5, -4};
float3 vMade = float3(1, 2, 3);
float4 vOne = 0.5;
int iNegative = -7;
int iHex = 0x10;
bool bOn = true;
float2 vPairs[2] = {{1, 2}, {3, 4}};
float fTagged < bool InstanceParam = true; int Count = 3; float Scale = 1.5f; float3 Axis = {0, 1, 0};
                string UIName = "Tagged"; > = 1e-2;
technique Ambient < string Fallback = "plain.fx"; string High = "high.fx"; >
{
    pass P0 < int Order = 2; > { ZEnable = false; }
}
)");
    EXPECT_EQ(Floats(Find(effect.model, "vList")->initial), (std::vector<float>{1, 2, 3.5f, -4}));
    EXPECT_EQ(Floats(Find(effect.model, "vMade")->initial), (std::vector<float>{1, 2, 3}));
    // A single number fills every component: 0.5 becomes four times 0.5.
    EXPECT_EQ(Floats(Find(effect.model, "vOne")->initial), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(Words(Find(effect.model, "iNegative")->initial), (std::vector<std::int32_t>{-7}));
    EXPECT_EQ(Words(Find(effect.model, "iHex")->initial), (std::vector<std::int32_t>{16}));
    // true is stored as the word 1, not as a single byte.
    EXPECT_EQ(Words(Find(effect.model, "bOn")->initial), (std::vector<std::int32_t>{1}));
    // Nested braces are flattened in reading order, so element 0 holds 1, 2 and element 1 holds 3,
    // 4.
    EXPECT_EQ(Floats(Find(effect.model, "vPairs")->initial), (std::vector<float>{1, 2, 3, 4}));
    const Parameter& tagged = *Find(effect.model, "fTagged");
    // The initialiser comes after the annotation block. That block holds = signs and braces of its
    // own, none of which may be taken for the parameter's value.
    EXPECT_EQ(Floats(tagged.initial), (std::vector<float>{0.01f}));
    // Annotations keep their order in the text; the checks below rely on it for their indices.
    ASSERT_EQ(tagged.annotations.size(), 5u);
    EXPECT_EQ(tagged.annotations[0].name, "InstanceParam");
    EXPECT_EQ(tagged.annotations[0].type, PT_BOOL);
    EXPECT_EQ(Words(tagged.annotations[0].value), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(Words(tagged.annotations[1].value), (std::vector<std::int32_t>{3}));
    EXPECT_EQ(Floats(tagged.annotations[2].value), (std::vector<float>{1.5f}));
    EXPECT_EQ(tagged.annotations[3].parameterClass, PC_VECTOR);
    EXPECT_EQ(Floats(tagged.annotations[3].value), (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(tagged.annotations[4].type, PT_STRING);
    EXPECT_EQ(tagged.annotations[4].text, "Tagged");
    const Technique& technique = effect.model.techniques[0];
    ASSERT_EQ(technique.annotations.size(), 2u);
    EXPECT_EQ(technique.annotations[0].text, "plain.fx");
    EXPECT_EQ(technique.annotations[1].name, "High");
    ASSERT_EQ(technique.passes[0].annotations.size(), 1u);
    EXPECT_EQ(technique.passes[0].annotations[0].name, "Order");
}

TEST(FxFrontEnd, ReadsSamplerAndPassStates) {
    const ParsedEffect effect = Parse(R"(
texture tMap;
texture tOther;
int iAniso = 4;
float fBias = 0.5;
sampler2D sMap = sampler_state { Texture = <tMap>; MinFilter = Anisotropic; MagFilter = Linear; MipFilter = None;
                                 AddressU = Clamp; AddressV = Mirror; BorderColor = 0xFF102030; MaxAnisotropy = <iAniso>; };
float4 PS() : COLOR0 { return tex2D(sMap, float2(0, 0)); }
float4 VS(float4 p : POSITION, uniform float4 offset, uniform int count) : POSITION { return p + offset * count; }
technique Ambient
{
    pass P0
    {
        CullMode = CCW;
        ZFunc = LessEqual;
        StencilPass = IncrSat;
        ColorWriteEnable = Red | Alpha;
        AlphaRef = 0x80;
        DepthBias = -0.25;
        SlopeScaleDepthBias = <fBias>;
        ZWriteEnable = FALSE;
        MinFilter[2] = Point;
        AddressW[2] = Wrap;
        Texture[3] = <tOther>;
        VertexShader = compile vs_2_0 VS(float4(1, 2, 3, 4), 2);
        PixelShader = compile ps_2_b PS();
    }
}
)");
    const Parameter& sampler = *Find(effect.model, "sMap");
    // Parameter indices in this text are tMap 0, tOther 1, iAniso 2, fBias 3 and sMap 4. The
    // sampler names its texture by index, here tMap.
    EXPECT_EQ(sampler.texture, 0u);
    // A state carries either a literal in value, with kNoIndex as parameter, or the index of the
    // parameter that supplies it, with value 0.
    struct Expected {
        std::uint32_t state, value, parameter;
    };
    // Eight assignments give seven states, since Texture is kept in the sampler's texture field.
    // MaxAnisotropy holds index 2 for iAniso and not that parameter's initial 4, so a later change
    // of the parameter can still count.
    const Expected samplerStates[] = {{SAMP_MINFILTER, TEXF_ANISOTROPIC, kNoIndex}, {SAMP_MAGFILTER, TEXF_LINEAR, kNoIndex},
                                      {SAMP_MIPFILTER, TEXF_NONE, kNoIndex},        {SAMP_ADDRESSU, TADDRESS_CLAMP, kNoIndex},
                                      {SAMP_ADDRESSV, TADDRESS_MIRROR, kNoIndex},   {SAMP_BORDERCOLOR, 0xFF102030u, kNoIndex},
                                      {SAMP_MAXANISOTROPY, 0, 2}};
    ASSERT_EQ(sampler.samplerStates.size(), std::size(samplerStates));
    for (std::size_t i = 0; i < std::size(samplerStates); ++i) {
        EXPECT_EQ(sampler.samplerStates[i].state, samplerStates[i].state) << i;
        EXPECT_EQ(sampler.samplerStates[i].value, samplerStates[i].value) << i;
        EXPECT_EQ(sampler.samplerStates[i].parameter, samplerStates[i].parameter) << i;
    }
    const Pass& pass = effect.model.techniques[0].passes[0];
    // Float states are kept as their bit pattern in a 32-bit value, so the expected DepthBias is
    // made by copying the bits of -0.25f. A numeric conversion would give something else.
    float bias = -0.25f;
    std::uint32_t biasBits = 0;
    std::memcpy(&biasBits, &bias, 4);
    // Red | Alpha is 1 | 8 = 9. The indexed sampler states, the texture and the two shaders of the
    // pass are held in separate places, so just eight entries remain here.
    const Expected states[] = {{RS_CULLMODE, CULL_CCW, kNoIndex},        {RS_ZFUNC, CMP_LESSEQUAL, kNoIndex},
                               {RS_STENCILPASS, STENCILOP_INCRSAT, kNoIndex}, {RS_COLORWRITEENABLE, 9, kNoIndex},
                               {RS_ALPHAREF, 0x80, kNoIndex},             {RS_DEPTHBIAS, biasBits, kNoIndex},
                               {RS_SLOPESCALEDEPTHBIAS, 0, 3},             {RS_ZWRITEENABLE, 0, kNoIndex}};
    ASSERT_EQ(pass.states.size(), std::size(states));
    for (std::size_t i = 0; i < std::size(states); ++i) {
        EXPECT_EQ(pass.states[i].state, states[i].state) << i;
        EXPECT_EQ(pass.states[i].value, states[i].value) << i;
        EXPECT_EQ(pass.states[i].parameter, states[i].parameter) << i;
    }
    // Entry 6 is SlopeScaleDepthBias, which takes its number from fBias. Its stored value of 0
    // says nothing about the type, so the flag has to mark it as a float.
    EXPECT_TRUE(pass.states[6].floatValue);
    ASSERT_EQ(pass.samplerStates.size(), 2u);
    // The unit is the index in brackets: MinFilter[2] and AddressW[2] give two entries for unit 2.
    EXPECT_EQ(pass.samplerStates[0].unit, 2u);
    EXPECT_EQ(pass.samplerStates[0].setting.state, SAMP_MINFILTER);
    EXPECT_EQ(pass.samplerStates[1].setting.value, TADDRESS_WRAP);
    ASSERT_EQ(pass.textures.size(), 1u);
    EXPECT_EQ(pass.textures[0].unit, 3u);
    // Index 1 is tOther, the second parameter declared.
    EXPECT_EQ(pass.textures[0].setting.parameter, 1u);
    EXPECT_EQ(pass.vertexShader.profile, "vs_2_0");
    EXPECT_EQ(pass.vertexShader.version, VertexShaderVersion(2, 0));
    // Arguments stay as source text and are split at the outer commas only, so float4(1, 2, 3, 4)
    // remains one argument.
    EXPECT_EQ(pass.vertexShader.arguments, (std::vector<std::string>{"float4(1, 2, 3, 4)", "2"}));
    // The letter in ps_2_b does not enter the version, which is plain 2.0.
    EXPECT_EQ(pass.pixelShader.version, PixelShaderVersion(2, 0));
}

TEST(FxFrontEnd, LeavesTheShaderCompilerOnlyTheShaderCode) {
    // Each line mixes something only the effect needs, such as an annotation, a semantic or an
    // initial value, with something the shader code still refers to.
    const std::string text = "texture tMap < string Name = \"x\"; >;\n"
                             "string sName = \"y\";\n"
                             "sampler sMap = sampler_state { Texture = <tMap>; };\n"
                             "float4 vTint : COLOR < bool InstanceParam = true; > = {1, 1, 1, 1};\n"
                             "const float fKeep = 3;\n"
                             "shared float fShared;\n"
                             "float4 PS() : COLOR0 { return vTint * fKeep + fShared + tex2D(sMap, float2(0, 0)); }\n"
                             "technique T { pass P { PixelShader = compile ps_3_0 PS(); } }\n";
    const ParsedEffect effect = Parse(text);
    // Fragments that must be gone from the code. "COLOR <" catches the annotation behind vTint's
    // semantic, and "{1, 1" catches its initialiser.
    for (const char* gone : {"technique", "texture", "string", "sampler_state", "InstanceParam", "COLOR <", "{1, 1", "shared"}) {
        EXPECT_EQ(effect.code.find(gone), std::string::npos) << gone << " in\n" << effect.code;
    }
    // The texture link is dropped, but the sampler itself must stay because PS reads it; the
    // untyped sampler comes out as sampler2D.
    EXPECT_NE(effect.code.find("sampler2D sMap"), std::string::npos) << effect.code;
    // A const keeps its initialiser, unlike vTint: its value is part of the shader code.
    EXPECT_NE(effect.code.find("const float fKeep = 3;"), std::string::npos) << effect.code;
    // Removed text leaves its line breaks behind, so a line number from the shader compiler still
    // matches the effect text.
    EXPECT_EQ(std::count(effect.code.begin(), effect.code.end(), '\n'), std::count(text.begin(), text.end(), '\n'));
    std::string hlsl, error;
    // The third argument is false here for a pixel shader and true in the next test for vertex
    // shaders.
    ASSERT_TRUE(BuildShaderSource(effect, effect.model.techniques[0].passes[0].pixelShader, false, &hlsl, &error)) << error;
    EXPECT_NE(hlsl.find("float4 qv_entry() : COLOR0"), std::string::npos) << hlsl;
}

TEST(FxFrontEnd, AWrapperBindsLiteralArgumentsAndRenamesTheVertexPosition) {
    const ParsedEffect effect = Parse(R"(
struct VSOut { float4 position : POSITION; float4 colour : COLOR0; };
VSOut VS(float4 p : POSITION, uniform float scale, uniform int mode) { VSOut o; o.position = p * scale; o.colour = mode; return o; }
VSOut VS(float4 p : POSITION) { VSOut o; o.position = p; o.colour = 0; return o; }
technique T { pass P { VertexShader = compile vs_3_0 VS(0.5, 2); } pass Q { VertexShader = compile vs_3_0 VS(); } }
)");
    std::string hlsl, error;
    ASSERT_TRUE(BuildShaderSource(effect, effect.model.techniques[0].passes[0].vertexShader, true, &hlsl, &error)) << error;
    // Uniform parameters are missing from the wrapper's signature, as the pass supplies their
    // values; only the real vertex input p is left.
    EXPECT_NE(hlsl.find("VSOut qv_entry(float4 p : POSITION)"), std::string::npos) << hlsl;
    // Each argument is pasted in parentheses, so that an expression stays one operand in the call.
    EXPECT_NE(hlsl.find("return VS(p, (0.5), (2));"), std::string::npos) << hlsl;
    // Only the output position is renamed. The input p in the wrapper's signature keeps POSITION.
    EXPECT_NE(hlsl.find("float4 position : SV_Position;"), std::string::npos) << hlsl;
    // VS has two overloads, and the number of arguments in the pass decides between them: none
    // selects the one without uniforms, so the call passes p alone.
    ASSERT_TRUE(BuildShaderSource(effect, effect.model.techniques[0].passes[1].vertexShader, true, &hlsl, &error)) << error;
    EXPECT_NE(hlsl.find("return VS(p);"), std::string::npos) << hlsl;
}

TEST(FxFrontEnd, IncludesComeFromTheHandlerAndKeepTheirLines) {
    effect_test::TableInclude include;
    // common.fxh pulls in deep.fxh before its own declaration, so fDeep must come ahead of fCommon
    // in the model.
    include.files["common.fxh"] = "#include \"deep.fxh\"\nfloat fCommon;\n";
    include.files["deep.fxh"] = "float fDeep;\n";
    const ParsedEffect effect = Parse("float fFirst;\n#include \"common.fxh\"\n/*\n#include \"commented.fxh\"\n*/\nfloat fLast;\n",
                                      &include);
    std::vector<std::string> names;
    for (const Parameter& parameter : effect.model.parameters) names.push_back(parameter.name);
    EXPECT_EQ(names, (std::vector<std::string>{"fFirst", "fDeep", "fCommon", "fLast"}));
    // commented.fxh is absent: an include inside a block comment is not opened. The handler has no
    // such file, so trying it would also have failed the parse.
    EXPECT_EQ(include.opened, (std::vector<std::string>{"common.fxh", "deep.fxh"}));
    EXPECT_EQ(include.open, 0);

    include.files["bad.fxh"] = "float ok;\nfloat4 = 1;\n";
    // Line and column count within the included file, from 1: in "float4 = 1;" the = stands at
    // column 8.
    EXPECT_EQ(ParseError("float a;\n#include \"bad.fxh\"\n", &include), "bad.fxh(2,8): expected a name after float4");
    // A file that cannot be opened is reported at the opening quote in the including text, column
    // 12 here because of the two leading spaces. The next check gives the same message with no
    // handler at all.
    EXPECT_EQ(ParseError("float a;\n  #include \"missing.fxh\"\n", &include), "(2,12): cannot open include file \"missing.fxh\"");
    EXPECT_EQ(ParseError("#include \"a.fxh\"\n"), "(1,10): cannot open include file \"a.fxh\"");
    // A file that includes itself would never end; the depth limit turns it into an error.
    include.files["self.fxh"] = "#include \"self.fxh\"\n";
    EXPECT_NE(ParseError("#include \"self.fxh\"\n", &include).find("nested more than 16 deep"), std::string::npos);
    // Files opened before a failure are closed again too, even from the deepest level of the
    // nesting.
    EXPECT_EQ(include.open, 0);
}

// A technique and the names of the parameters it should use, in no particular order.
struct UseCase {
    const char* technique;
    std::vector<std::string> used;
};

TEST(FxFrontEnd, ATechniqueUsesWhatItsPassesReachByName) {
    // Mapped reaches fTime through PSMap, Deeper and Helper, tMap through the state of sMap, and
    // vOffset and fScale through the compile arguments. The global fMember shares its name with a
    // struct member, and d.fMember must not count as a use of it. States has no shaders, so its
    // parameters come from the pass states alone.
    const ParsedEffect effect = Parse(R"(
float fTime;
float fScale;
float fUnused;
float fMember;
int iRef;
float4 vOffset;
texture tMap;
sampler2D sMap = sampler_state { Texture = <tMap>; };
texture tStateMap;
struct Data { float fMember; };
float Helper() { return fTime; }
float Deeper() { return Helper() * 2; }
float4 VS(float4 p : POSITION, uniform float4 offset) : POSITION { Data d; d.fMember = 1; return p + offset + d.fMember; }
float4 PSMap() : COLOR0 { return tex2D(sMap, float2(0, 0)) * Deeper(); }
float4 PSPlain() : COLOR0 { return 1; }
technique Mapped { pass P { VertexShader = compile vs_3_0 VS(vOffset * fScale); PixelShader = compile ps_3_0 PSMap(); } }
technique Plain { pass P { VertexShader = compile vs_3_0 VS(0); PixelShader = compile ps_3_0 PSPlain(); } }
technique States { pass P { AlphaRef = <iRef>; Texture[0] = <tStateMap>; } }
)");
    const UseCase cases[] = {
        {"Mapped", {"fTime", "fScale", "vOffset", "tMap", "sMap"}},
        {"Plain", {}},
        {"States", {"iRef", "tStateMap"}},
    };
    for (const UseCase& c : cases) {
        const Technique* technique = nullptr;
        for (const Technique& candidate : effect.model.techniques) {
            if (candidate.name == c.technique) technique = &candidate;
        }
        // Stops on a technique name that is not in the text, before the pointer is used below.
        ASSERT_NE(technique, nullptr);
        std::vector<std::string> used;
        for (const std::uint32_t index : technique->usedParameters) used.push_back(effect.model.parameters[index].name);
        std::vector<std::string> expected = c.used;
        // Both lists are sorted, so the test fixes which parameters are used and not the order in
        // which they are found.
        std::sort(used.begin(), used.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(used, expected) << c.technique;
    }
}

struct ErrorCase {
    const char* text;
    const char* message;
};

TEST(FxFrontEnd, SaysWhereAndWhatItCannotRead) {
    // Positions are line and column, counted from 1, and point at the token that is wrong:
    // Sideways starts at column 35. An unfinished body is reported at its opening brace, and a
    // missing semicolon at the place where the next token was expected, so "float f" with a line
    // break gives (2,1).
    const ErrorCase cases[] = {
        {"technique T { pass P {\n  Wobble = 1;\n} }\n", "(2,3): unknown state Wobble"},
        {"technique T { pass P { CullMode = Sideways; } }\n", "(1,35): bad value Sideways for CullMode"},
        {"technique T { pass P { VertexShader = VSMain(); } }\n", "(1,39): expected compile"},
        {"technique T { pass P { PixelShader = compile ps_9_0 PS(); } }\n", "(1,46): unknown pixel shader profile ps_9_0"},
        {"technique T { pass P { VertexShader = compile ps_3_0 VS(); } }\n", "(1,47): unknown vertex shader profile ps_3_0"},
        {"float4 f() { return 0;\n", "(1,12): unfinished body of f"},
        {"float a;\nint a;\n", "(2,5): a is declared twice"},
        {"float a[0];\n", "(1,8): expected an array size from 1 to 65536"},
        {"struct S { float x; };\nS sValue;\n", "(2,3): sValue has a type an effect parameter cannot have"},
        {"double d;\n", "(1,8): d has a type an effect parameter cannot have"},
        {"float2 v = {1, 2, 3};\n", "(1,12): v needs 2 values, not 3"},
        {"float f = \"text\";\n", "(1,11): expected a number, not text"},
        {"sampler2D s = sampler_state { Blur = 2; };\n", "(1,31): unknown sampler state Blur"},
        {"float f;\nsampler2D s = sampler_state { Texture = <f>; };\n", "(2,42): f is no texture"},
        {"technique T { pass P { AlphaRef = <iMissing>; } }\n", "(1,35): bad value <iMissing> for AlphaRef"},
        {"float4 v;\ntechnique T { pass P { AlphaRef = <v>; } }\n", "(2,36): v is no scalar a state can take"},
        {"technique T { pass P { MinFilter[16] = Point; } }\n", "(1,34): expected a sampler index from 0 to 15"},
        {"cbuffer Block { float f; };\n", "(1,1): constant buffers are not effect parameters; declare them at the top level"},
        {"float f\n", "(2,1): expected ; after f"},
    };
    // The whole message is compared, so a change in wording or position needs a change in the
    // table.
    for (const ErrorCase& c : cases) EXPECT_EQ(ParseError(c.text), c.message) << c.text;
    // The length is explicit because a string built from the literal alone would end at the NUL
    // and leave the valid text "float f;". The count is 8 characters, the NUL and 6 more: 15.
    EXPECT_EQ(ParseError(std::string("float f;\0int i;", 15)), "(1,1): the effect text holds a NUL byte");
}

}  // namespace
