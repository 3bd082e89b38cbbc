// The shadow mask the copy-stencil pass left in the alpha of the target's
// depth texture, softened over its neighbours into the target's alpha; the
// light's pass is then modulated by it. One texel is one pixel of the
// target, so the steps come from the screen-space derivatives.
texture tDepthMap;

sampler2D sShadowMask = sampler_state {
    Texture = <tDepthMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

struct BlurVertex {
    float4 position : POSITION;
    float2 uv : TEXCOORD0;
};

BlurVertex BlurVS(float3 position : POSITION)
{
    BlurVertex output;
    output.position = float4(position, 1.0);
    output.uv = float2(position.x * 0.5 + 0.5, 0.5 - position.y * 0.5);
    return output;
}

float4 BlurPS(float2 uv : TEXCOORD0) : COLOR0
{
    const float2 across = ddx(uv);
    const float2 down = ddy(uv);
    float mask = tex2D(sShadowMask, uv).a * 4.0;
    mask += (tex2D(sShadowMask, uv + across).a + tex2D(sShadowMask, uv - across).a) * 2.0;
    mask += (tex2D(sShadowMask, uv + down).a + tex2D(sShadowMask, uv - down).a) * 2.0;
    mask += tex2D(sShadowMask, uv + across + down).a + tex2D(sShadowMask, uv + across - down).a;
    mask += tex2D(sShadowMask, uv - across + down).a + tex2D(sShadowMask, uv - across - down).a;
    return float4(0.0, 0.0, 0.0, mask / 16.0);
}

technique Translucent
{
    pass P0
    {
        VertexShader = compile vs_3_0 BlurVS();
        PixelShader = compile ps_3_0 BlurPS();
        StencilEnable = False;
    }
}
