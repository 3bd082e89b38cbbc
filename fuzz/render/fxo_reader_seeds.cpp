// Writes the seed corpus of fuzz_fxo_reader: small effects read by the
// front end (parameters of each kind, annotations, sampler and pass states,
// two techniques), one of them with a pass's GLSL and reflection filled in
// as the compile path leaves them, and an empty effect. Each stays under 8 KiB.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "platform/gfx/compiler/fx_parse.h"
#include "tools/fxo/fxo_writer.h"

namespace {

// Parses two effect texts into models, derives a third by filling in shader results by hand, adds
// a default-constructed one, and serialises all four as .fxo seeds. No shader compiler runs here.
// This first text gathers the syntax worth covering: annotations, defaults, a sampler tied to a
// texture, indexed pass states, and one pixel shader compiled with a different uniform argument
// (2.0, 1.0 and 0.5) in each of three passes.
constexpr char kStates[] = R"(shared row_major float4x4 mObjectToClip : WORLDVIEWPROJ;
float4 vTint < bool InstanceParam = true; string Label = "tint"; > = {1, 0.5, 0.25, 1};
float fArray[3] = {1, 2, 3};
int iCount = 7;
bool bLit = true;
string ParentMaterial0 = "base.fx";
texture tDiffuse;
sampler2D sDiffuse = sampler_state { Texture = <tDiffuse>; MinFilter = Point; MagFilter = Linear; AddressU = Clamp; MaxAnisotropy = 4; };
float4 VS(float4 p : POSITION) : POSITION { return mul(mObjectToClip, p); }
float4 PS(float2 uv : TEXCOORD0, uniform float scale) : COLOR0 { return tex2D(sDiffuse, uv) * vTint * scale * fArray[1]; }
technique Ambient < string Fallback = "simple.fx"; string Medium = "medium.fx"; >
{
    pass P0 < int Order = 1; >
    {
        CullMode = None; ZEnable = false; AlphaBlendEnable = true; SrcBlend = One; DestBlend = One;
        AlphaRef = 128; MinFilter[1] = Point;
        VertexShader = compile vs_3_0 VS();
        PixelShader = compile ps_3_0 PS(2.0);
    }
    pass P1 { ZWriteEnable = false; PixelShader = compile ps_2_0 PS(1.0); }
}
technique Point { pass P0 { PixelShader = compile ps_2_0 PS(0.5); } }
)";

// Also the base of the reflected seed, so it must keep a first technique with a first pass:
// WriteSeeds indexes both without a check.
constexpr char kPlain[] = R"(float fTime;
float4 PS() : COLOR0 { return float4(fTime, 0, 0, 1); }
technique Ambient { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)";

// Hands the front end the text without its terminating null. The model is moved out only on
// success, so a failed parse prints the error and leaves the caller's model untouched.
bool Parse(const char* text, gfx::fx::EffectModel* model) {
    gfx::fx::ParsedEffect parsed;
    std::string error;
    const std::string source = text;
    if (!gfx::fx::ParseEffect(source.data(), source.size(), nullptr, &parsed, &error)) {
        std::fprintf(stderr, "seed_fxo_reader: %s\n", error.c_str());
        return false;
    }
    *model = std::move(parsed.model);
    return true;
}

int WriteSeeds(const std::string& folder) {
    gfx::fx::EffectModel states, plain, reflected;
    if (!Parse(kStates, &states) || !Parse(kPlain, &plain)) return 1;
    // A copy, so that the edits below stay out of the plain seed.
    reflected = plain;
    gfx::fx::ShaderCall& call = reflected.techniques[0].passes[0].pixelShader;
    call.glsl = "#version 450\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(1); }\n";
    call.constantBytes = 16;
    call.members.push_back(gfx::fx::BlockMember{"fTime", 0, 4, 1, 1, 0, false, 0, 0});
    // An array member whose sizes agree: 4 rows of 16 bytes make a 64-byte element, and 2 elements
    // make 128 bytes.
    call.members.push_back(gfx::fx::BlockMember{"mArray", 16, 128, 4, 4, 16, true, 2, 64});
    call.samplers.push_back(gfx::fx::SamplerBinding{"sDiffuse", 0});
    const std::vector<std::pair<std::string, gfx::fx::EffectModel>> seeds = {
        {"states", states}, {"plain", plain}, {"reflected", reflected}, {"empty", gfx::fx::EffectModel()}};
    for (const auto& [name, model] : seeds) {
        const std::vector<std::uint8_t> bytes = WriteCompiledEffect(model);
        // The size is tested first, so an oversized seed is never written.
        if (bytes.size() >= 8192 || !fuzz_WriteSeedFile(folder, name + ".fxo", bytes)) {
            std::fprintf(stderr, "seed_fxo_reader: cannot write %s (%zu bytes)\n", name.c_str(), bytes.size());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
