// The fill-rate test's second material: a pixel with the arithmetic a
// shader model 2 light pass spends, so the rate measured is that of real
// lit pixels rather than of bare writes.
shared row_major float4x4 mObjectToClip;

struct FillVertex {
    float4 position : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
    float3 normal : TEXCOORD1;
};

FillVertex FillVS(float4 position : POSITION, float4 colour : COLOR0, float2 uv : TEXCOORD0,
                  float3 normal : NORMAL, float3 tangent : TANGENT, float3 binormal : BINORMAL)
{
    FillVertex output;
    output.position = mul(mObjectToClip, position);
    output.colour = colour;
    output.uv = uv;
    output.normal = normal;
    return output;
}

float4 FillPS(float4 colour : COLOR0, float2 uv : TEXCOORD0, float3 normal : TEXCOORD1) : COLOR0
{
    const float3 toLight = normalize(float3(uv, 1.0));
    const float lit = saturate(dot(normalize(normal), toLight));
    return float4(colour.rgb * lit, colour.a);
}

technique Translucent
{
    pass P0
    {
        VertexShader = compile vs_2_0 FillVS();
        PixelShader = compile ps_2_0 FillPS();
    }
}
