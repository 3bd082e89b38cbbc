// Shadow volumes of model pieces bound to one node: every corner is placed
// in model space by the piece's first node matrix, before it is extruded.
#include "shaders\internal\ShadowVolume.fxh"

shared row_major float3x4 mModelObjectNodes[24];

float4 PointVolumeVS(float3 position : POSITION, float3 normal : NORMAL) : POSITION
{
    return PointExtruded(mul(mModelObjectNodes[0], float4(position, 1.0)),
                         mul(mModelObjectNodes[0], float4(normal, 0.0)));
}

float4 DirectionalVolumeVS(float3 position : POSITION, float3 normal : NORMAL) : POSITION
{
    return DirectionalExtruded(mul(mModelObjectNodes[0], float4(position, 1.0)),
                               mul(mModelObjectNodes[0], float4(normal, 0.0)));
}

#include "shaders\internal\ShadowVolumeTechniques.fxh"
