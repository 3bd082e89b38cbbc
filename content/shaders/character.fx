// The sample character, skinned: each corner is moved by the one node its
// bone slot names in "mModelObjectNodes", then lit like the world in the
// model's own space.
#include "shaders\lit_common.fxh"

float4 vTint < bool InstanceParam = true; >;

struct CharacterVertex {
    float4 position : POSITION;
    float3 local : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float depth : TEXCOORD2;
};

CharacterVertex CharacterVS(float3 position : POSITION, float3 normal : NORMAL, float4 bones : BLENDINDICES)
{
    CharacterVertex output;
    const float3 posed = Skinned(position, bones);
    output.position = mul(mObjectToClip, float4(posed, 1.0));
    output.local = posed;
    output.normal = SkinnedNormal(normal, bones);
    output.depth = output.position.w;
    return output;
}

float4 AmbientPS(CharacterVertex input) : COLOR0
{
    return float4(vTint.rgb * vObjectLightColor.rgb, 1.0);
}

float4 PointPS(CharacterVertex input) : COLOR0
{
    return float4(vTint.rgb * PointLight(input.local, input.normal), 1.0);
}

float4 DepthPS(CharacterVertex input) : COLOR0
{
    return EncodeDepth(input.depth);
}

technique Ambient
{
    pass P0
    {
        VertexShader = compile vs_3_0 CharacterVS();
        PixelShader = compile ps_3_0 AmbientPS();
    }
}

technique Point
{
    pass P0
    {
        VertexShader = compile vs_3_0 CharacterVS();
        PixelShader = compile ps_3_0 PointPS();
    }
}

technique FogVolume_Depth
{
    pass P0
    {
        VertexShader = compile vs_3_0 CharacterVS();
        PixelShader = compile ps_3_0 DepthPS();
    }
}
