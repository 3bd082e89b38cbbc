// Draw-prim without blending: what is drawn replaces what was there.
#include "shaders\internal\DrawPrim.fxh"

technique Translucent
{
    pass P0
    {
        AlphaBlendEnable = false;
        VertexShader = compile vs_2_0 DrawPrimVS();
        PixelShader = compile ps_2_0 DrawPrimPS();
    }
}
