// The four shadow-volume techniques over the including effect's
// PointVolumeVS and DirectionalVolumeVS (defined before this is included):
// depth-fail counting for the robust techniques, depth-pass for the fast
// ones, both sides in one pass, wrapping; only the stencil is written.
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
