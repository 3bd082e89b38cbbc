// Shadow volumes of rigid geometry (world shadow blocks), in object space.
#include "shaders\internal\ShadowVolume.fxh"

float4 PointVolumeVS(float3 position : POSITION, float3 normal : NORMAL) : POSITION
{
    return PointExtruded(position, normal);
}

float4 DirectionalVolumeVS(float3 position : POSITION, float3 normal : NORMAL) : POSITION
{
    return DirectionalExtruded(position, normal);
}

#include "shaders\internal\ShadowVolumeTechniques.fxh"
