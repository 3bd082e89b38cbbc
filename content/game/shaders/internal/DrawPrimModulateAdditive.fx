// Draw-prim adding to what was there, weighted by the drawn alpha.
#include "shaders\internal\DrawPrim.fxh"

technique Translucent
{
    pass P0
    {
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = One;
        VertexShader = compile vs_2_0 DrawPrimVS();
        PixelShader = compile ps_2_0 DrawPrimPS();
    }
}
