// The fixture effect of the compile-path tests: a shared row-major matrix,
// annotations, a string and two texture parameters, sampler_state blocks (one
// sampled by the vertex shader), a uniform entry argument bound by the
// compile call, and one technique.
#pragma once

namespace fx_fixture {

inline constexpr char kEffect[] = R"(// fixture effect
shared row_major float4x4 mObjectToClip;
float4 vTint < bool InstanceParam = true; >;
string ParentMaterial0 = "base.fx";
texture tDiffuse;
texture tHeight;
sampler2D sDiffuse = sampler_state { Texture = <tDiffuse>; MinFilter = Point; };
sampler2D sHeight = sampler_state { Texture = <tHeight>; };

struct VSOutput {
    float4 position : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

VSOutput VSMain(float4 position : POSITION, float4 colour : COLOR0, float2 uv : TEXCOORD0, uniform float brightness)
{
    VSOutput output;
    output.position = mul(mObjectToClip, position) + tex2Dlod(sHeight, float4(uv, 0, 0));
    output.colour = colour * vTint * brightness;
    output.uv = uv;
    return output;
}

float4 PSMain(float4 colour : COLOR0, float2 uv : TEXCOORD0) : COLOR0
{
    return colour * tex2D(sDiffuse, uv);
}

technique Translucent < string Fallback = "simple.fx"; >
{
    pass P0
    {
        CullMode = None;
        ZEnable = false;
        AlphaBlendEnable = true;
        SrcBlend = One;
        DestBlend = One;
        VertexShader = compile vs_3_0 VSMain(0.5);
        PixelShader = compile ps_3_0 PSMain();
    }
}
)";

}  // namespace fx_fixture
