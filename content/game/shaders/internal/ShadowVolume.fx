// Shadow volumes of rigid geometry, from the volume meshes the content
// compilers build (a corner per face with the face's normal, a zero-area
// quad on every edge). Corners of faces turned from the light go to
// infinity along the light's ray (w = 0, which the infinite far plane
// keeps), stretching the edge quads into the volume's sides. Only the
// stencil is written: depth-fail counting for the robust techniques,
// depth-pass for the fast ones, both sides in one pass, wrapping.
shared row_major float4x4 mObjectToClip;
shared float3 vObjectSpaceLightPos;
shared float3 vObjectSpaceLightDir;

float4 Extruded(float3 position, float3 normal, float3 away)
{
    const float turned = step(0.0, dot(normal, away));
    return mul(mObjectToClip, lerp(float4(position, 1.0), float4(away, 0.0), turned));
}

float4 PointVolumeVS(float3 position : POSITION, float3 normal : NORMAL) : POSITION
{
    return Extruded(position, normal, position - vObjectSpaceLightPos);
}

float4 DirectionalVolumeVS(float3 position : POSITION, float3 normal : NORMAL) : POSITION
{
    return Extruded(position, normal, vObjectSpaceLightDir);
}

float4 VolumePS() : COLOR0
{
    return float4(0.0, 0.0, 0.0, 0.0);
}

technique ShadowVolume
{
    pass P0
    {
        VertexShader = compile vs_2_0 PointVolumeVS();
        PixelShader = compile ps_2_0 VolumePS();
        CullMode = None;
        ZWriteEnable = False;
        ColorWriteEnable = 0;
        StencilEnable = True;
        TwoSidedStencilMode = True;
        StencilFunc = Always;
        CCW_StencilFunc = Always;
        StencilFail = Keep;
        CCW_StencilFail = Keep;
        StencilPass = Keep;
        CCW_StencilPass = Keep;
        StencilZFail = Decr;
        CCW_StencilZFail = Incr;
    }
}

technique ShadowVolume_Fast
{
    pass P0
    {
        VertexShader = compile vs_2_0 PointVolumeVS();
        PixelShader = compile ps_2_0 VolumePS();
        CullMode = None;
        ZWriteEnable = False;
        ColorWriteEnable = 0;
        StencilEnable = True;
        TwoSidedStencilMode = True;
        StencilFunc = Always;
        CCW_StencilFunc = Always;
        StencilFail = Keep;
        CCW_StencilFail = Keep;
        StencilZFail = Keep;
        CCW_StencilZFail = Keep;
        StencilPass = Incr;
        CCW_StencilPass = Decr;
    }
}

technique DirectionalShadowVolume
{
    pass P0
    {
        VertexShader = compile vs_2_0 DirectionalVolumeVS();
        PixelShader = compile ps_2_0 VolumePS();
        CullMode = None;
        ZWriteEnable = False;
        ColorWriteEnable = 0;
        StencilEnable = True;
        TwoSidedStencilMode = True;
        StencilFunc = Always;
        CCW_StencilFunc = Always;
        StencilFail = Keep;
        CCW_StencilFail = Keep;
        StencilPass = Keep;
        CCW_StencilPass = Keep;
        StencilZFail = Decr;
        CCW_StencilZFail = Incr;
    }
}

technique DirectionalShadowVolume_Fast
{
    pass P0
    {
        VertexShader = compile vs_2_0 DirectionalVolumeVS();
        PixelShader = compile ps_2_0 VolumePS();
        CullMode = None;
        ZWriteEnable = False;
        ColorWriteEnable = 0;
        StencilEnable = True;
        TwoSidedStencilMode = True;
        StencilFunc = Always;
        CCW_StencilFunc = Always;
        StencilFail = Keep;
        CCW_StencilFail = Keep;
        StencilZFail = Keep;
        CCW_StencilZFail = Keep;
        StencilPass = Incr;
        CCW_StencilPass = Decr;
    }
}
