// Shadow volumes of skinned model pieces: each corner is placed in model
// space by up to four of the piece's node matrices, blended by its weights,
// before it is extruded. A corner's weights sum to 1.
#include "shaders\internal\ShadowVolume.fxh"

shared row_major float3x4 mModelObjectNodes[24];

struct SkinnedCorner
{
    float3 position;
    float3 normal;
};

SkinnedCorner Skinned(float3 position, float3 normal, float4 nodes, float4 weights)
{
    SkinnedCorner corner;
    corner.position = float3(0.0, 0.0, 0.0);
    corner.normal = float3(0.0, 0.0, 0.0);
    for (int i = 0; i < 4; ++i)
    {
        const float3x4 node = mModelObjectNodes[(int)nodes[i]];
        corner.position += weights[i] * mul(node, float4(position, 1.0));
        corner.normal += weights[i] * mul(node, float4(normal, 0.0));
    }
    return corner;
}

float4 PointVolumeVS(float3 position : POSITION, float3 normal : NORMAL, float4 nodes : BLENDINDICES,
                     float4 weights : BLENDWEIGHT) : POSITION
{
    const SkinnedCorner corner = Skinned(position, normal, nodes, weights);
    return PointExtruded(corner.position, corner.normal);
}

float4 DirectionalVolumeVS(float3 position : POSITION, float3 normal : NORMAL, float4 nodes : BLENDINDICES,
                           float4 weights : BLENDWEIGHT) : POSITION
{
    const SkinnedCorner corner = Skinned(position, normal, nodes, weights);
    return DirectionalExtruded(corner.position, corner.normal);
}

#include "shaders\internal\ShadowVolumeTechniques.fxh"
