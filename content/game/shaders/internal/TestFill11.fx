// The fill-rate test's first material: the cheapest pixel the oldest pixel
// shaders can draw, the vertex colour.
shared row_major float4x4 mObjectToClip;

struct FillVertex {
    float4 position : POSITION;
    float4 colour : COLOR0;
};

FillVertex FillVS(float4 position : POSITION, float4 colour : COLOR0, float2 uv : TEXCOORD0,
                  float3 normal : NORMAL, float3 tangent : TANGENT, float3 binormal : BINORMAL)
{
    FillVertex output;
    output.position = mul(mObjectToClip, position);
    output.colour = colour;
    return output;
}

float4 FillPS(float4 colour : COLOR0) : COLOR0
{
    return colour;
}

technique Translucent
{
    pass P0
    {
        VertexShader = compile vs_1_1 FillVS();
        PixelShader = compile ps_1_1 FillPS();
    }
}
