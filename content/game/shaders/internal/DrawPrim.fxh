// What the draw-prim effects share: the texture times the vertex colour,
// placed by draw-prim's own matrix. Draw-prim sets the depth, cull and fill
// modes and the texture's filtering itself, so the passes only blend.
shared row_major float4x4 mDrawPrimToClip;
texture tDrawPrimTexture;

sampler2D sDrawPrimTexture = sampler_state {
    Texture = <tDrawPrimTexture>;
};

struct DrawPrimVertex {
    float4 position : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};

DrawPrimVertex DrawPrimVS(float4 position : POSITION, float4 colour : COLOR0, float2 uv : TEXCOORD0)
{
    DrawPrimVertex output;
    output.position = mul(mDrawPrimToClip, position);
    output.colour = colour;
    output.uv = uv;
    return output;
}

float4 DrawPrimPS(float4 colour : COLOR0, float2 uv : TEXCOORD0) : COLOR0
{
    return tex2D(sDrawPrimTexture, uv) * colour;
}
