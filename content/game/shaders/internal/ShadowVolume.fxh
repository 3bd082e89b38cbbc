// What every shadow-volume effect shares. The volume meshes the content
// compilers build carry a corner per face with the face's normal and a
// zero-area quad on every edge. Corners of faces turned from the light go
// to infinity along the light's ray (w = 0, which the infinite far plane
// keeps), stretching the edge quads into the volume's sides.
shared row_major float4x4 mObjectToClip;
shared float3 vObjectSpaceLightPos;
shared float3 vObjectSpaceLightDir;

float4 Extruded(float3 position, float3 normal, float3 away)
{
    const float turned = step(0.0, dot(normal, away));
    return mul(mObjectToClip, lerp(float4(position, 1.0), float4(away, 0.0), turned));
}

float4 PointExtruded(float3 position, float3 normal)
{
    return Extruded(position, normal, position - vObjectSpaceLightPos);
}

float4 DirectionalExtruded(float3 position, float3 normal)
{
    return Extruded(position, normal, vObjectSpaceLightDir);
}

float4 VolumePS() : COLOR0
{
    return float4(0.0, 0.0, 0.0, 0.0);
}
