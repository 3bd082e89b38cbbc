// The sample world's surfaces, drawn in world space: the material's tint
// under the ambient, each point light per pixel with a straight fall-off to
// its radius, and the view depth for the fog volumes' depth pass.
#include "shaders\lit_common.fxh"

float4 vTint < bool InstanceParam = true; >;

struct WorldVertex {
    float4 position : POSITION;
    float3 world : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float depth : TEXCOORD2;
};

WorldVertex WorldVS(float3 position : POSITION, float3 normal : NORMAL)
{
    WorldVertex output;
    output.position = mul(mObjectToClip, float4(position, 1.0));
    output.world = position;
    output.normal = normal;
    output.depth = output.position.w;
    return output;
}

float4 AmbientPS(WorldVertex input) : COLOR0
{
    return float4(vTint.rgb * vObjectLightColor.rgb, 1.0);
}

float4 PointPS(WorldVertex input) : COLOR0
{
    return float4(vTint.rgb * PointLight(input.world, input.normal), 1.0);
}

float4 DepthPS(WorldVertex input) : COLOR0
{
    return EncodeDepth(input.depth);
}

technique Ambient
{
    pass P0
    {
        VertexShader = compile vs_3_0 WorldVS();
        PixelShader = compile ps_3_0 AmbientPS();
    }
}

technique Point
{
    pass P0
    {
        VertexShader = compile vs_3_0 WorldVS();
        PixelShader = compile ps_3_0 PointPS();
    }
}

technique FogVolume_Depth
{
    pass P0
    {
        VertexShader = compile vs_3_0 WorldVS();
        PixelShader = compile ps_3_0 DepthPS();
    }
}
