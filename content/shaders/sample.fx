// The sample material's effect: vertex colours tinted by the material.
shared row_major float4x4 mObjectToClip;
float4 vTint < bool InstanceParam = true; >;
float fShine < bool InstanceParam = true; >;

struct VSOutput {
    float4 position : POSITION;
    float4 colour : COLOR0;
};

VSOutput VSMain(float4 position : POSITION, float4 colour : COLOR0)
{
    VSOutput output;
    output.position = mul(mObjectToClip, position);
    output.colour = colour * vTint * fShine;
    return output;
}

float4 PSMain(float4 colour : COLOR0) : COLOR0
{
    return colour;
}

technique Ambient
{
    pass P0
    {
        VertexShader = compile vs_3_0 VSMain();
        PixelShader = compile ps_3_0 PSMain();
    }
}
