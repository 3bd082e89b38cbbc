// The engine's global shader parameters. They are constructed in this order
// before main, so lookups, which start at the most recent, walk it from the
// bottom up.
#pragma once

#include "render/effects/shader_param_values.h"

// Length of the three fill light arrays, shared so that they cannot differ.
inline constexpr std::uint32_t kFillLightCount = 3;
// At 48 bytes a matrix the node array takes 1152 bytes, a size the source file asserts: 32 nodes
// would make 1536 and stop the build until the assertion is changed too.
inline constexpr std::uint32_t kModelObjectNodeCount = 24;
// Kept by hand: it is not derived from the declarations below, so it has to change with each
// parameter added or removed.
inline constexpr std::uint32_t kGlobalShaderParamCount = 41;

namespace sp {
// Each declaration needs exactly the type of its definition, or the source file, which includes
// this header, does not compile. Construction order between source files is not fixed, so
// constructors of static objects elsewhere cannot count on these being ready.
extern CTextureShaderParam tDrawPrimTexture;
extern CShaderParamOf<ShaderMatrix4x4, SPT_MATRIX4X4> mDrawPrimToClip;
// CGlobalShaderTextures::BindParams sets this and the next three, along with tDirectional_ClipMap
// and the two tDepth_EncodeMap textures; its UnbindParams clears the same seven.
extern CTextureShaderParam tNormalizationMap;
extern CTextureShaderParam tClipMap;
extern CTextureShaderParam tNoiseMap3D;
extern CTextureShaderParam tSinTable;
extern CShaderParamOf<float, SPT_FLOAT> fTime;
extern CShaderParamOf<float, SPT_FLOAT> fScene_FarZ;
extern CShaderParamOf<float, SPT_FLOAT> fScene_NearZ;
extern CShaderParamOf<ShaderFloat2, SPT_FLOAT2> vScene_ScreenRes;
extern CShaderParamOf<ShaderMatrix4x4, SPT_MATRIX4X4> mObjectToClip;
extern CShaderParamOf<ShaderMatrix4x4, SPT_MATRIX4X4> mObjectToWorld;
extern CShaderParamArray<ShaderMatrix3x4, kModelObjectNodeCount, SPT_MATRIX3X4> mModelObjectNodes;
extern CShaderParamOf<ShaderMatrix4x4, SPT_MATRIX4X4> mCustomTransform;
extern CShaderParamOf<ShaderFloat3, SPT_FLOAT3> vObjectSpaceEyePos;
extern CShaderParamOf<ShaderFloat3, SPT_FLOAT3> vObjectSpaceLightPos;
extern CShaderParamOf<ShaderFloat3, SPT_FLOAT3> vObjectSpaceLightDir;
extern CShaderParamOf<float, SPT_FLOAT> fInvLightRadius;
extern CShaderParamOf<ShaderFloat4, SPT_FLOAT4> vObjectLightColor;
extern CShaderParamOf<ShaderFloat3, SPT_FLOAT3> vSpecularColor;
extern CShaderParamArray<ShaderFloat3, kFillLightCount, SPT_FLOAT3> vObjectSpaceFillLightPos;
extern CShaderParamArray<float, kFillLightCount, SPT_FLOAT> fInvFillLightRadius;
extern CShaderParamArray<ShaderFloat4, kFillLightCount, SPT_FLOAT4> vObjectFillLightColor;
extern CShaderParamOf<ShaderFloat4, SPT_FLOAT4> vSpotProjector_ClipNear;
extern CTextureShaderParam tSpotProjector_LightMap;
extern CShaderParamOf<ShaderMatrix4x4, SPT_MATRIX4X4> mSpotProjector_LightTransform;
extern CTextureShaderParam tCubeProjector_LightMap;
// A 3x4, unlike mSpotProjector_LightTransform: since lookups go by type as well as name, an effect
// that declares it 4x4 does not match it.
extern CShaderParamOf<ShaderMatrix3x4, SPT_MATRIX3X4> mCubeProjector_LightTransform;
extern CTextureShaderParam tDirectional_Projection;
extern CTextureShaderParam tDirectional_Attenuation;
extern CTextureShaderParam tDirectional_ClipMap;
extern CShaderParamOf<ShaderMatrix4x4, SPT_MATRIX4X4> mDirectional_ObjectToTex;
extern CShaderParamOf<ShaderFloat3, SPT_FLOAT3> vDirectional_Dir;
extern CShaderParamOf<float, SPT_FLOAT> fDirectional_FarPlane;
extern CTextureShaderParam tDepth_EncodeMapRG;
extern CTextureShaderParam tDepth_EncodeMapBA;
extern CTextureShaderParam tLastFrameMap;
extern CTextureShaderParam tCurFrameMap;
extern CTextureShaderParam tScreenLastFrameMap;
extern CTextureShaderParam tDepthMap;
extern CShaderParamOf<ShaderFloat4, SPT_FLOAT4> vObjectColor;
}  // namespace sp
