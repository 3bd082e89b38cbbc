// What the sample's lit effects share: the engine's placement and light
// parameters, a point light's per-pixel term and the fog depth encoding.
shared row_major float4x4 mObjectToClip;
shared float3 vObjectSpaceLightPos;
shared float fInvLightRadius;
shared float4 vObjectLightColor;

// Depths are kept in the depth texture's red and green bytes as a fraction
// of this many units; a cleared texel (all ones) is as far as it goes.
static const float kFogDepthRange = 4096.0;

float3 PointLight(float3 position, float3 normal)
{
    const float3 toLight = vObjectSpaceLightPos - position;
    const float distance = length(toLight);
    const float fallOff = saturate(1.0 - distance * fInvLightRadius);
    const float facing = saturate(dot(normalize(normal), toLight / max(distance, 0.0001)));
    return vObjectLightColor.rgb * (fallOff * facing);
}

float4 EncodeDepth(float depth)
{
    const float scaled = saturate(depth / kFogDepthRange) * 255.0;
    const float high = floor(scaled);
    return float4(high / 255.0, frac(scaled), 0.0, 1.0);
}

float DecodeDepth(float4 texel)
{
    return (texel.r * 255.0 + texel.g) / 255.0 * kFogDepthRange;
}

// Skinned corners: the one node of the piece's palette that the corner's
// first bone slot names.
shared row_major float3x4 mModelObjectNodes[24];

float3 Skinned(float3 position, float4 bones)
{
    return mul(mModelObjectNodes[(int)bones.x], float4(position, 1.0));
}

float3 SkinnedNormal(float3 normal, float4 bones)
{
    return mul(mModelObjectNodes[(int)bones.x], float4(normal, 0.0));
}
