// A fog volume: the box's front faces, drawn see-through, thicken with the
// depth between them and the opaque scene behind, read from the depth
// texture the fog depth pass filled ("tDepthMap"). Its FogVolume_Blend
// technique is what asks the scene for that depth pass.
#include "shaders\lit_common.fxh"

float4 vFogColor < bool InstanceParam = true; >;
float fFogDensity < bool InstanceParam = true; >;
texture tDepthMap;

sampler2D sSceneDepth = sampler_state {
    Texture = <tDepthMap>;
    MinFilter = Point;
    MagFilter = Point;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

struct FogVertex {
    float4 position : POSITION;
    float4 clip : TEXCOORD0;
};

FogVertex FogVS(float3 position : POSITION)
{
    FogVertex output;
    output.position = mul(mObjectToClip, float4(position, 1.0));
    output.clip = output.position;
    return output;
}

float4 FogPS(FogVertex input) : COLOR0
{
    const float2 screen = input.clip.xy / input.clip.w;
    const float2 uv = float2(screen.x * 0.5 + 0.5, 0.5 - screen.y * 0.5);
    const float behind = DecodeDepth(tex2D(sSceneDepth, uv));
    const float thickness = max(behind - input.clip.w, 0.0);
    return float4(vFogColor.rgb, saturate(thickness * fFogDensity));
}

technique Translucent
{
    pass P0
    {
        VertexShader = compile vs_3_0 FogVS();
        PixelShader = compile ps_3_0 FogPS();
        CullMode = CCW;
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }
}

technique FogVolume_Blend
{
    pass P0
    {
        VertexShader = compile vs_3_0 FogVS();
        PixelShader = compile ps_3_0 FogPS();
        CullMode = CCW;
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }
}
