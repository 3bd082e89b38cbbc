/*
 * Defines the global shader parameters that effects pick up by type and name. Constructing one
 * links it into the registry, which CEffect::BuildParamTables searches while it reads an effect
 * and CGlobalShaderTextures::Free walks to drop textures. The string given to the constructor, not
 * the variable's own name, is what an effect has to match.
 */
#include "render/effects/global_shader_params.h"

// Table order: the registry links each at its head.
namespace sp {
// Objects in one source file are constructed in the order of their definitions, so of these this
// one comes last in a walk from CShaderParam::GetFirst.
CTextureShaderParam tDrawPrimTexture("tDrawPrimTexture");
CShaderParamOf<ShaderMatrix4x4, SPT_MATRIX4X4> mDrawPrimToClip("mDrawPrimToClip");
CTextureShaderParam tNormalizationMap("tNormalizationMap");
CTextureShaderParam tClipMap("tClipMap");
CTextureShaderParam tNoiseMap3D("tNoiseMap3D");
CTextureShaderParam tSinTable("tSinTable");
// The SPT_ argument takes part in the lookup: an effect that declares fTime as a float3 does not
// match this one, and its parameter is then considered for materials instead.
CShaderParamOf<float, SPT_FLOAT> fTime("fTime");
CShaderParamOf<float, SPT_FLOAT> fScene_FarZ("fScene_FarZ");
CShaderParamOf<float, SPT_FLOAT> fScene_NearZ("fScene_NearZ");
CShaderParamOf<ShaderFloat2, SPT_FLOAT2> vScene_ScreenRes("vScene_ScreenRes");
CShaderParamOf<ShaderMatrix4x4, SPT_MATRIX4X4> mObjectToClip("mObjectToClip");
CShaderParamOf<ShaderMatrix4x4, SPT_MATRIX4X4> mObjectToWorld("mObjectToWorld");
// All 24 matrices form one parameter, found under a single name.
CShaderParamArray<ShaderMatrix3x4, kModelObjectNodeCount, SPT_MATRIX3X4> mModelObjectNodes("mModelObjectNodes");
CShaderParamOf<ShaderMatrix4x4, SPT_MATRIX4X4> mCustomTransform("mCustomTransform");
CShaderParamOf<ShaderFloat3, SPT_FLOAT3> vObjectSpaceEyePos("vObjectSpaceEyePos");
CShaderParamOf<ShaderFloat3, SPT_FLOAT3> vObjectSpaceLightPos("vObjectSpaceLightPos");
CShaderParamOf<ShaderFloat3, SPT_FLOAT3> vObjectSpaceLightDir("vObjectSpaceLightDir");
CShaderParamOf<float, SPT_FLOAT> fInvLightRadius("fInvLightRadius");
CShaderParamOf<ShaderFloat4, SPT_FLOAT4> vObjectLightColor("vObjectLightColor");
CShaderParamOf<ShaderFloat3, SPT_FLOAT3> vSpecularColor("vSpecularColor");
CShaderParamArray<ShaderFloat3, kFillLightCount, SPT_FLOAT3> vObjectSpaceFillLightPos("vObjectSpaceFillLightPos");
CShaderParamArray<float, kFillLightCount, SPT_FLOAT> fInvFillLightRadius("fInvFillLightRadius");
CShaderParamArray<ShaderFloat4, kFillLightCount, SPT_FLOAT4> vObjectFillLightColor("vObjectFillLightColor");
CShaderParamOf<ShaderFloat4, SPT_FLOAT4> vSpotProjector_ClipNear("vSpotProjector_ClipNear");
CTextureShaderParam tSpotProjector_LightMap("tSpotProjector_LightMap");
CShaderParamOf<ShaderMatrix4x4, SPT_MATRIX4X4> mSpotProjector_LightTransform("mSpotProjector_LightTransform");
CTextureShaderParam tCubeProjector_LightMap("tCubeProjector_LightMap");
CShaderParamOf<ShaderMatrix3x4, SPT_MATRIX3X4> mCubeProjector_LightTransform("mCubeProjector_LightTransform");
CTextureShaderParam tDirectional_Projection("tDirectional_Projection");
CTextureShaderParam tDirectional_Attenuation("tDirectional_Attenuation");
CTextureShaderParam tDirectional_ClipMap("tDirectional_ClipMap");
CShaderParamOf<ShaderMatrix4x4, SPT_MATRIX4X4> mDirectional_ObjectToTex("mDirectional_ObjectToTex");
CShaderParamOf<ShaderFloat3, SPT_FLOAT3> vDirectional_Dir("vDirectional_Dir");
CShaderParamOf<float, SPT_FLOAT> fDirectional_FarPlane("fDirectional_FarPlane");
CTextureShaderParam tDepth_EncodeMapRG("tDepth_EncodeMapRG");
CTextureShaderParam tDepth_EncodeMapBA("tDepth_EncodeMapBA");
CTextureShaderParam tLastFrameMap("tLastFrameMap");
CTextureShaderParam tCurFrameMap("tCurFrameMap");
CTextureShaderParam tScreenLastFrameMap("tScreenLastFrameMap");
CTextureShaderParam tDepthMap("tDepthMap");
// Constructed last, so a walk meets it before the others here; a definition added below would take
// that place.
CShaderParamOf<ShaderFloat4, SPT_FLOAT4> vObjectColor("vObjectColor");
}  // namespace sp

// 24 matrices of 12 four-byte floats make 24 * 48 = 1152. The operand of sizeof is not evaluated,
// so this is purely a build-time check that padding or a new node count has not altered the size.
static_assert(sizeof(sp::mModelObjectNodes.Get()) == 1152);
