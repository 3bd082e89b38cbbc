// The sample character's hat: skinned like the body and drawn see-through
// with the light the model gathered, blended over what is behind it.
#include "shaders\lit_common.fxh"

float4 vTint < bool InstanceParam = true; >;

float4 HatVS(float3 position : POSITION, float4 bones : BLENDINDICES) : POSITION
{
    return mul(mObjectToClip, float4(Skinned(position, bones), 1.0));
}

float4 HatPS() : COLOR0
{
    return float4(vTint.rgb * vObjectLightColor.rgb, vTint.a);
}

technique Translucent
{
    pass P0
    {
        VertexShader = compile vs_3_0 HatVS();
        PixelShader = compile ps_3_0 HatPS();
        AlphaBlendEnable = True;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }
}
