// The shadow volumes' stencil count as a mask in alpha: 0 where a volume
// covers the pixel, 1 where none does. The renderer draws it over the whole
// target with only alpha written and no depth test; the volumes' counting
// operations must not run again here, so every stencil state is set.
float4 FullScreenVS(float3 position : POSITION) : POSITION
{
    return float4(position, 1.0);
}

float4 ShadowedPS() : COLOR0
{
    return float4(0.0, 0.0, 0.0, 0.0);
}

float4 LitPS() : COLOR0
{
    return float4(1.0, 1.0, 1.0, 1.0);
}

technique Translucent
{
    pass Shadowed
    {
        VertexShader = compile vs_2_0 FullScreenVS();
        PixelShader = compile ps_2_0 ShadowedPS();
        StencilEnable = True;
        TwoSidedStencilMode = False;
        StencilFunc = NotEqual;
        StencilRef = 0;
        StencilFail = Keep;
        StencilZFail = Keep;
        StencilPass = Keep;
    }
    pass Lit
    {
        VertexShader = compile vs_2_0 FullScreenVS();
        PixelShader = compile ps_2_0 LitPS();
        StencilEnable = True;
        TwoSidedStencilMode = False;
        StencilFunc = Equal;
        StencilRef = 0;
        StencilFail = Keep;
        StencilZFail = Keep;
        StencilPass = Keep;
    }
}
