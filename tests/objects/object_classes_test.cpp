/*
 * Checks the camera, custom render and light objects first on their own and then as classes built
 * by an object manager. Objects with a RecordingOwner report bounds changes to it, and CountOf
 * turns its log into the number of notifications a run of setters caused. GetVisBounds answers
 * true for a box and false for a sphere, so its result tells how to read the values. The last test
 * registers the classes before it makes its manager and takes the registrations back at its end,
 * because they are shared by the whole process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "objects/kinds/camera_object.h"
#include "objects/kinds/custom_render_object.h"
#include "objects/kinds/light_object.h"
#include "objects/base/object_classes.h"
#include "tests/objects/support/recording_owner.h"

namespace {

int CountOf(const std::vector<std::string>& log, const std::string& entry) {
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

TEST(CameraObject, RectIsClampedAndOrdered) {
    CCameraObject camera;
    EXPECT_EQ(camera.fovX, kCameraDefaultFov);
    EXPECT_EQ(camera.right, 1.0f);
    // Both axes arrive reversed and x also leaves the 0 to 1 range: 1.5 and -0.2 are clamped to 1
    // and 0 and then ordered as left 0 and right 1, while 0.8 and 0.1 only change places.
    camera.SetRect(1.5f, 0.8f, -0.2f, 0.1f);
    EXPECT_EQ(camera.left, 0.0f);
    EXPECT_EQ(camera.top, 0.1f);
    EXPECT_EQ(camera.right, 1.0f);
    EXPECT_EQ(camera.bottom, 0.8f);

    // A side that is not finite leaves the whole rectangle as it was.
    for (const float bad : {std::nanf(""), INFINITY, -INFINITY}) {
        for (int side = 0; side < 4; ++side) {
            // The valid sides differ from all four stored values, so even a partly applied
            // rectangle would show up.
            float sides[4] = {0.25f, 0.25f, 0.75f, 0.75f};
            sides[side] = bad;
            EXPECT_FALSE(camera.SetRect(sides[0], sides[1], sides[2], sides[3])) << side;
            EXPECT_EQ(camera.left, 0.0f) << side;
            EXPECT_EQ(camera.top, 0.1f) << side;
            EXPECT_EQ(camera.right, 1.0f) << side;
            EXPECT_EQ(camera.bottom, 0.8f) << side;
        }
    }
}

TEST(CustomRenderObject, BoundsFollowTheirKind) {
    RecordingOwner owner;
    CCustomRenderObject object;
    object.owner = &owner;
    object.pos = {10, 20, 30};
    ObjectVisBounds bounds;
    object.SetVisBoundingBox({-1, -2, -3}, {1, 2, 3});
    EXPECT_TRUE(object.GetVisBounds(bounds));
    // A box is given relative to the position and stored as minimum then maximum: 10 - 1 = 9 for
    // the lowest x and 30 + 3 = 33 for the highest z.
    EXPECT_EQ(bounds.values[0], 9.0f);
    EXPECT_EQ(bounds.values[5], 33.0f);
    object.SetVisBoundingSphere({0, 5, 0}, 7.0f);
    // False means a sphere here, not a failure. The centre takes the first three values, with y at
    // 20 + 5 = 25, and the radius takes the fourth.
    EXPECT_FALSE(object.GetVisBounds(bounds));
    EXPECT_EQ(bounds.values[1], 25.0f);
    EXPECT_EQ(bounds.values[3], 7.0f);
    EXPECT_EQ(CountOf(owner.log, "OnBoundsChanged"), 2);
}

TEST(LightObject, SphereForPointLightsAndBoxForDirectional) {
    RecordingOwner owner;
    CLightObject light;
    light.owner = &owner;
    light.pos = {1, 2, 3};
    light.SetLightRadius(50.0f);
    ObjectVisBounds bounds;
    EXPECT_FALSE(light.GetVisBounds(bounds));
    EXPECT_EQ(bounds.values[0], 1.0f);
    EXPECT_EQ(bounds.values[2], 3.0f);
    EXPECT_EQ(bounds.values[3], 50.0f);

    // The first two dimensions reach to both sides of the light and the third only forward, so
    // from (1, 2, 3) the box spans x 1 ± 10, y 2 ± 20 and z 3 to 103.
    light.SetDirectionalDims({10, 20, 100});
    light.SetLightType(kLightTypeDirectional);
    ASSERT_TRUE(light.GetVisBounds(bounds));
    const float expected[6] = {-9, -18, 3, 11, 22, 103};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(bounds.values[i], expected[i]) << i;

    // Turned a quarter about y, forward points along +x.
    owner.log.clear();
    light.SetRotation(quat_FromEuler(0.0f, kQVPi * 0.5f, 0.0f));
    ASSERT_TRUE(light.GetVisBounds(bounds));
    // The length of 100 now runs along x from 1 to 101, and the 10 to each side lies on z, 3 ± 10.
    // The tolerance absorbs rounding in the rotation.
    EXPECT_NEAR(bounds.values[0], 1.0f, 1e-4f);
    EXPECT_NEAR(bounds.values[3], 101.0f, 1e-4f);
    EXPECT_NEAR(bounds.values[2], -7.0f, 1e-4f);
    EXPECT_NEAR(bounds.values[5], 13.0f, 1e-4f);
    EXPECT_EQ(CountOf(owner.log, "OnBoundsChanged"), 1);
    // A directional light's radius does not move its bounds.
    owner.log.clear();
    light.SetLightRadius(5.0f);
    // The type is already directional, so setting it again must stay as quiet as the radius
    // change.
    light.SetLightType(kLightTypeDirectional);
    EXPECT_EQ(CountOf(owner.log, "OnBoundsChanged"), 0);
}

TEST(LightObject, TextureNamesAreOwnedCopiesComparedWithoutCase) {
    CLightObject light;
    EXPECT_STREQ(light.GetLightTexture(), "");
    char name[] = "Tex\\Spot.dds";
    light.SetLightTexture(name);
    name[0] = 'X';  // the light keeps its own copy
    EXPECT_STREQ(light.GetLightTexture(), "Tex\\Spot.dds");
    const char* const kept = light.GetLightTexture();
    light.SetLightTexture("TEX\\SPOT.DDS");
    // Comparing addresses shows that a name differing only in case leaves the stored copy in
    // place, with its old spelling.
    EXPECT_EQ(light.GetLightTexture(), kept);
    EXPECT_STREQ(light.GetLightTexture(), "Tex\\Spot.dds");
    light.SetLightTexture("other.dds");
    EXPECT_STREQ(light.GetLightTexture(), "other.dds");
    light.SetLightTexture("");
    EXPECT_STREQ(light.GetLightTexture(), "");
    light.SetAttenuationTexture("att.dds");
    // Null clears the name just as an empty string does, and the getter still returns a readable
    // string.
    light.SetAttenuationTexture(nullptr);
    EXPECT_STREQ(light.GetAttenuationTexture(), "");
}

TEST(ObjectClasses, ManagersBuildTheRegisteredClasses) {
    obj_RegisterObjectClasses();
    ObjectMgr mgr;
    RecordingOwner owner;
    owner.mgr = &mgr;
    for (const ObjectType type : {OBJTYPE_CAMERA, OBJTYPE_LIGHT, OBJTYPE_CUSTOMRENDER}) {
        ObjectCreateInfo info;
        info.objectType = type;
        CQVObject* object = nullptr;
        ASSERT_EQ(om_CreateObject(mgr, &owner, info, &object), QV_OK);
        EXPECT_EQ(object->GetType(), type);
        if (type == OBJTYPE_CAMERA) {
            EXPECT_EQ(static_cast<CCameraObject*>(object)->fovY, kCameraDefaultFov);
        }
        if (type == OBJTYPE_LIGHT) {
            static_cast<CLightObject*>(object)->SetLightTexture("kept.dds");  // freed with the object
        }
        EXPECT_EQ(om_DestroyObject(mgr, object), QV_OK);
    }
    // Later managers of this process build plain objects again.
    for (const ObjectType type : {OBJTYPE_CAMERA, OBJTYPE_LIGHT, OBJTYPE_CUSTOMRENDER}) om_RegisterObjectClass(type, 0, nullptr);
}

}  // namespace
