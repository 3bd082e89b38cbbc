// The input manager on the fake input system: the devices and their objects,
// the values, acquiring and losing, the buffered presses and their warnings,
// the argument checks, and what Init and Term do around the devices.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "input_fixture.h"
#include "platform/window/input_objects.h"
#include "support/print_capture.h"

namespace {

using namespace input_test;

// Drives the input manager frame by frame over a fake input system. The usual path is to add or
// alter fake devices, call Start, then Update, and read values by device and object index. Init
// lists the devices, while the first Update acquires them, so a value can be read only after a
// frame has run. Values come from the state read in that frame, joined for buttons by presses
// taken from the device's buffer. The fixture makes the manager and ends it after each test, which
// is why tests may stop at a failed ASSERT.
constexpr std::uint32_t kKeyA = 0x1E;
constexpr std::uint32_t kKeyboard = 0;
constexpr std::uint32_t kMouse = 1;
constexpr std::uint32_t kPad = 2;

// Only a POV gets its own type guid; axes carry the button's. The categories the tests expect
// therefore rest on the type bits in the id alone.
InputNativeObject Object(std::uint32_t typeBits, std::uint32_t instance, const std::string& name) {
    InputNativeObject object;
    object.typeId = plat_InputTypeId(typeBits, instance);
    object.desc.name = name;
    object.desc.type = typeBits & kInputTypePov ? input_guid::kPov : input_guid::kButton;
    return object;
}

// A pad listed out of order: the manager keeps axes, then buttons, then POVs.
std::vector<InputNativeObject> PadObjects() {
    return {Object(kInputTypePushButton, 0, "Fire"), Object(kInputTypePov, 0, "Hat"),
            Object(kInputTypeAbsoluteAxis, 0, "Stick X"), Object(kInputTypeToggleButton, 1, "Lock"),
            Object(kInputTypeAbsoluteAxis, 1, "Stick Y")};
}

TEST(InputCategory, FollowsTheTypeBits) {
    struct Case {
        std::uint32_t typeId;
        std::uint32_t category;
    };
    // The low byte alone decides; the bits above it are the instance. An axis bit wins over the
    // others, so 0x11 is an axis. A POV needs 0x10 with no button bit beside it, so 0x14 is a
    // button, and whatever matches nothing, such as 0x00 or 0x20, is a button too.
    const Case cases[] = {
        {0x01, INPUT_OBJECT_AXIS},    {0x02, INPUT_OBJECT_AXIS},   {0x03, INPUT_OBJECT_AXIS},
        {0x04, INPUT_OBJECT_BUTTON},  {0x08, INPUT_OBJECT_BUTTON}, {0x0C, INPUT_OBJECT_BUTTON},
        {0x10, INPUT_OBJECT_POV},     {0x00, INPUT_OBJECT_BUTTON}, {0x20, INPUT_OBJECT_BUTTON},
        {0x14, INPUT_OBJECT_BUTTON},  {0x11, INPUT_OBJECT_AXIS},   {0x1E04, INPUT_OBJECT_BUTTON},
        {0xFFFF10, INPUT_OBJECT_POV}, {0xFFFF00, INPUT_OBJECT_BUTTON},
    };
    for (const Case& c : cases) EXPECT_EQ(input_CategoryOf(c.typeId), c.category) << std::hex << c.typeId;
}

TEST(InputValue, ScalesStatesAndTurnsPovsIntoTheUpperHalf) {
    struct Case {
        const char* title;
        std::uint32_t typeBits;
        std::int32_t minimum;
        std::int32_t maximum;
        std::uint32_t state;
        float value;
    };
    // An axis gives (state - minimum) * scale, so a wheel notch is (120 + 256) / 512. A button
    // passes its raw state through, 0x80 as 128, unscaled. A POV gives 0.5 plus its scaled angle,
    // 9000 / 72000 making 0.625, and is capped at 1.0. That leaves 0.0 free to mean centred, which
    // is told by the low 16 bits being all ones.
    const Case cases[] = {
        {"button down", kInputTypePushButton, 0, 0, 0x80, 128.0f},
        {"button up", kInputTypePushButton, 0, 0, 0, 0.0f},
        {"mouse still", kInputTypeRelativeAxis, -256, 255, 0, 0.5f},
        {"mouse left", kInputTypeRelativeAxis, -256, 255, static_cast<std::uint32_t>(-256), 0.0f},
        {"wheel notch", kInputTypeRelativeAxis, -256, 255, 120, 376.0f / 512.0f},
        {"stick low", kInputTypeAbsoluteAxis, -32768, 32767, static_cast<std::uint32_t>(-32768), 0.0f},
        {"stick centre", kInputTypeAbsoluteAxis, -32768, 32767, 0, 0.5f},
        {"pov centred", kInputTypePov, 0, 71999, 0xFFFFFFFFu, 0.0f},
        {"pov centred low bits", kInputTypePov, 0, 71999, 0x1234FFFFu, 0.0f},
        {"pov north", kInputTypePov, 0, 71999, 0, 0.5f},
        {"pov east", kInputTypePov, 0, 71999, 9000, 0.625f},
        {"pov beyond a turn", kInputTypePov, 0, 71999, 72000, 1.0f},
    };
    for (const Case& c : cases) {
        InputObject object;
        object.typeId = c.typeBits;
        object.minimum = c.minimum;
        // The scale is one over the number of values, ends included: -256 to 255 gives 1 / 512.
        // Subtracting as double keeps a very wide range from overflowing 32 bits.
        object.scale = static_cast<float>(1.0 / (static_cast<double>(c.maximum) - c.minimum + 1));
        EXPECT_FLOAT_EQ(input_ValueOf(object, c.state), c.value) << c.title;
    }
    InputObject pov;
    pov.typeId = kInputTypePov;
    pov.scale = 1.0f / 72000.0f;
    // The last step before a full turn: 0.5 + 35999 / 72000 is about 0.99999, so rounding to float
    // must not push it up to 1.
    const float largest = input_ValueOf(pov, 35999);
    EXPECT_LT(largest, 1.0f);
    EXPECT_GT(largest, 0.9999f);
}

using InputMgr = InputTest;

TEST_F(InputMgr, ListsKeyboardMouseThenControllersThenOtherDevices) {
    // Added in the reverse of the expected order, so the list below cannot come from the order of
    // adding.
    platform_.AddDevice(InputDeviceClass::Other, "Wheel", PadObjects());
    platform_.AddDevice(InputDeviceClass::GameController, "Pad", PadObjects());
    // With neither a name nor a description, this one is listed under the fallback name Joystick.
    platform_.AddDevice(InputDeviceClass::GameController, "", PadObjects())->SetDescribesItself(false);
    ASSERT_TRUE(Start());
    std::uint32_t count = 0;
    ASSERT_EQ(manager_->GetNumDevices(&count), QV_OK);
    ASSERT_EQ(count, 5u);
    const struct {
        const char* name;
        std::uint32_t kind;
    } expected[] = {{"Keyboard", INPUT_DEVICE_KEYBOARD}, {"Mouse", INPUT_DEVICE_MOUSE}, {"Pad", INPUT_DEVICE_OTHER},
                    {"Joystick", INPUT_DEVICE_OTHER}, {"Wheel", INPUT_DEVICE_OTHER}};
    for (std::uint32_t i = 0; i < count; ++i) {
        InputDeviceInfo info;
        ASSERT_EQ(manager_->GetDeviceInfo(i, &info), QV_OK);
        EXPECT_EQ(WideToUtf8(info.name), expected[i].name);
        // A device that cannot describe itself takes its name as product.
        EXPECT_EQ(WideToUtf8(info.productName), expected[i].name);
        EXPECT_EQ(info.kind, expected[i].kind);
    }
    EXPECT_EQ(manager_->GetNumDevicesOfKind(INPUT_DEVICE_OTHER, &count), QV_OK);
    EXPECT_EQ(count, 3u);

    // Starts at an index that no device has, so a lookup that wrote nothing would not pass by
    // chance.
    std::uint32_t found = 99;
    EXPECT_EQ(manager_->FindDevice(u"mouse", &found), QV_OK);
    EXPECT_EQ(found, kMouse);
    // Names are matched without regard to case.
    EXPECT_EQ(manager_->FindDevice(u"JOYSTICK", &found), QV_OK);
    EXPECT_EQ(found, 3u);
    EXPECT_EQ(manager_->FindDevice(u"Trackball", &found), QV_NOTFOUND);
    EXPECT_EQ(manager_->FindDeviceOfKind(INPUT_DEVICE_OTHER, &found), QV_OK);
    // Three devices are of this kind; the first in the list is the answer.
    EXPECT_EQ(found, kPad);
    EXPECT_EQ(manager_->FindDeviceOfKind(7, &found), QV_NOTFOUND);
}

TEST_F(InputMgr, KeepsAxesThenButtonsThenPovsAndCountsThemByCategory) {
    platform_.AddDevice(InputDeviceClass::GameController, "Pad", PadObjects());
    ASSERT_TRUE(Start());
    // Within a category the device's own order stays: Fire was listed before Lock, and Stick X
    // before Stick Y.
    const char* const order[] = {"Stick X", "Stick Y", "Fire", "Lock", "Hat"};
    for (std::uint32_t i = 0; i < 5; ++i) {
        InputObjectInfo info;
        ASSERT_EQ(manager_->GetObjectInfo(kPad, i, &info), QV_OK);
        EXPECT_EQ(WideToUtf8(info.name), order[i]);
    }
    // Each category starts where the one before it ends: two axes at 0, two buttons at 2, one POV
    // at 4.
    const struct {
        std::uint32_t category;
        std::uint32_t count;
        std::uint32_t first;
    } cases[] = {{INPUT_OBJECT_AXIS, 2, 0}, {INPUT_OBJECT_BUTTON, 2, 2}, {INPUT_OBJECT_POV, 1, 4}};
    for (const auto& c : cases) {
        std::uint32_t count = 0;
        std::uint32_t first = 0;
        EXPECT_EQ(manager_->GetNumObjectsOfKind(kPad, c.category, &count), QV_OK);
        EXPECT_EQ(count, c.count) << c.category;
        EXPECT_EQ(manager_->FindObjectOfKind(kPad, c.category, &first), QV_OK);
        EXPECT_EQ(first, c.first) << c.category;
    }
    std::uint32_t first = 0;
    // A category with no objects is reported as not found, not as an index with a count of zero.
    EXPECT_EQ(manager_->FindObjectOfKind(kMouse, INPUT_OBJECT_POV, &first), QV_NOTFOUND);
    EXPECT_EQ(Find(kPad, u"lock"), 3u);
    EXPECT_EQ(manager_->FindObject(kPad, u"Trigger", &first), QV_NOTFOUND);
}

TEST_F(InputMgr, DescribesKeysMouseObjectsAndRefusesWhatTheDeviceCannotDescribe) {
    ASSERT_TRUE(Start());
    InputObjectInfo info;
    ASSERT_EQ(manager_->GetObjectInfo(kKeyboard, Find(kKeyboard, u"a"), &info), QV_OK);
    EXPECT_EQ(WideToUtf8(info.name), "A");
    EXPECT_EQ(WideToUtf8(info.keyName), "A");
    EXPECT_EQ(info.category, INPUT_OBJECT_BUTTON);
    // For a key the instance is its scan code.
    EXPECT_EQ(info.instance, kKeyA);
    EXPECT_EQ(info.flag, 0);
    EXPECT_FLOAT_EQ(info.granularity, 1.0f);

    ASSERT_EQ(manager_->GetObjectInfo(kMouse, Find(kMouse, u"Wheel"), &info), QV_OK);
    EXPECT_EQ(info.category, INPUT_OBJECT_AXIS);
    // The step of one wheel notch in the units of the value: 120 out of a range of 512, about
    // 0.234.
    EXPECT_FLOAT_EQ(info.granularity, 120.0f / 512.0f);
    // Not a key: the key name is a copy of the name.
    EXPECT_EQ(WideToUtf8(info.keyName), "Wheel");

    // The object is already in the manager's list, yet the call fails: the description is asked of
    // the device at the time of the call.
    platform_.Mouse()->FailDescription(kMouseWheel);
    EXPECT_EQ(manager_->GetObjectInfo(kMouse, 2, &info), QV_ERROR);
}

TEST_F(InputMgr, APressBetweenTwoFramesReadsInTheNextFrameOnly) {
    ASSERT_TRUE(Start());
    const std::uint32_t a = Find(kKeyboard, u"A");
    // Must come before the presses: the buffer that catches them is there only once the device is
    // acquired.
    manager_->Update();  // acquires
    EXPECT_FLOAT_EQ(Value(kKeyboard, a), 0.0f);

    platform_.Keyboard()->Press(KeyId(kKeyA));
    // The key is up again when the frame reads the state, so only the buffered press can make it
    // read 128.
    platform_.Keyboard()->Lift(KeyId(kKeyA));
    manager_->Update();
    EXPECT_FLOAT_EQ(Value(kKeyboard, a), 128.0f);
    // The latch lasts for one frame; with no new press the state alone counts, and that says up.
    manager_->Update();
    EXPECT_FLOAT_EQ(Value(kKeyboard, a), 0.0f);

    // Held, it reads pressed every frame.
    platform_.Keyboard()->Press(KeyId(kKeyA));
    manager_->Update();
    manager_->Update();
    EXPECT_FLOAT_EQ(Value(kKeyboard, a), 128.0f);
}

TEST_F(InputMgr, ReadsMouseMotionSinceTheLastFrameAndControllerAxesOverTheirRange) {
    FakeInputDevice* pad = platform_.AddDevice(InputDeviceClass::GameController, "Pad", PadObjects());
    // A range of 200 values, set before Start because the scale is worked out when the device is
    // built.
    pad->SetRange(plat_InputTypeId(kInputTypeAbsoluteAxis, 1), -100, 99);
    ASSERT_TRUE(Start());
    manager_->Update();
    // Motion adds up between frames: 10 and 6 are read as 16.
    platform_.Mouse()->Move(kMouseX, 10);
    platform_.Mouse()->Move(kMouseX, 6);
    platform_.Mouse()->Move(kMouseWheel, -120);
    platform_.Mouse()->Press(MouseButtonId(1));
    pad->Set(plat_InputTypeId(kInputTypeAbsoluteAxis, 0), 65535);
    pad->Set(plat_InputTypeId(kInputTypeAbsoluteAxis, 1), static_cast<std::uint32_t>(-50));
    pad->Set(plat_InputTypeId(kInputTypePov, 0), 27000);
    manager_->Update();
    // (16 + 256) / 512. The second axis did not move and so stays at the middle.
    EXPECT_FLOAT_EQ(Value(kMouse, 0), 272.0f / 512.0f);
    EXPECT_FLOAT_EQ(Value(kMouse, 1), 0.5f);
    // (-120 + 256) / 512: one notch backwards falls below the middle.
    EXPECT_FLOAT_EQ(Value(kMouse, 2), 136.0f / 512.0f);
    EXPECT_FLOAT_EQ(Value(kMouse, Find(kMouse, u"Button 1")), 128.0f);
    // The stick X keeps the default range of 65536 values, so its highest state stays just under
    // 1.
    EXPECT_FLOAT_EQ(Value(kPad, 0), 65535.0f / 65536.0f);
    // (-50 + 100) / 200, from the range set above.
    EXPECT_FLOAT_EQ(Value(kPad, 1), 50.0f / 200.0f);
    // The POV comes last in the list, at index 4: 0.5 + 27000 / 72000.
    EXPECT_FLOAT_EQ(Value(kPad, 4), 0.875f);
    manager_->Update();
    // A relative axis starts from nothing in each frame, so without motion it returns to the
    // middle.
    EXPECT_FLOAT_EQ(Value(kMouse, 0), 0.5f);

    float values[3] = {};
    ASSERT_EQ(manager_->GetObjectValues(kMouse, 0, 3, values), QV_OK);
    EXPECT_FLOAT_EQ(values[2], 0.5f);
}

TEST_F(InputMgr, ALostDeviceIsNotAcquiredUntilAFrameCanReadItAgain) {
    ASSERT_TRUE(Start());
    platform_.Keyboard()->Press(KeyId(kKeyA));
    manager_->Update();
    const std::uint32_t a = Find(kKeyboard, u"A");
    EXPECT_FLOAT_EQ(Value(kKeyboard, a), 128.0f);

    platform_.SetFocus(false);
    // The frame finds that the keyboard cannot be read in the background and marks it as not
    // acquired, so the old 128 is not handed out any longer.
    manager_->Update();
    float value = 0;
    bool acquired = true;
    EXPECT_EQ(manager_->GetObjectValue(kKeyboard, a, &value), QV_NOTACQUIRED);
    EXPECT_EQ(manager_->IsDeviceAcquired(kKeyboard, &acquired), QV_OK);
    EXPECT_FALSE(acquired);
    manager_->Update();  // still in the background
    EXPECT_EQ(manager_->GetObjectValue(kKeyboard, a, &value), QV_NOTACQUIRED);

    platform_.SetFocus(true);
    // Getting the focus back changes nothing by itself; it takes an Update to acquire the device.
    EXPECT_EQ(manager_->GetObjectValue(kKeyboard, a, &value), QV_NOTACQUIRED);
    manager_->Update();
    // The key was held throughout, so it reads pressed at once, with no new press needed.
    EXPECT_FLOAT_EQ(Value(kKeyboard, a), 128.0f);

    // A failed read lets go of what was held, until the next frame reads again.
    platform_.Keyboard()->FailNextState();
    manager_->Update();
    EXPECT_EQ(manager_->GetObjectValue(kKeyboard, a, &value), QV_NOTACQUIRED);
    // One bad read costs one frame: this Update acquires the keyboard again and reads it.
    manager_->Update();
    EXPECT_FLOAT_EQ(Value(kKeyboard, a), 128.0f);

    // The game lets go of everything; the next frame takes it all back.
    manager_->UnacquireAll();
    EXPECT_EQ(manager_->GetObjectValue(kMouse, 0, &value), QV_NOTACQUIRED);
    // Letting go of the mouse also ends its relative mode, so the pointer is free while the game
    // is not reading it.
    EXPECT_FALSE(platform_.IsMouseRelative());
    manager_->Update();
    EXPECT_EQ(manager_->GetObjectValue(kMouse, 0, &value), QV_OK);
    EXPECT_TRUE(platform_.IsMouseRelative());
    // Acquired in the first frame, after the focus came back and after UnacquireAll. The failed
    // keyboard read in between did not disturb the mouse.
    EXPECT_EQ(platform_.Mouse()->AcquireCount(), 3);
}

// One setting of the debug switch and the buffer size, with the number of quick presses made
// between two frames and whether a warning is due.
struct OverflowCase {
    const char* title;
    std::int32_t debug;
    std::int32_t buffer;
    int presses;
    bool warned;
};

// Found by GoogleTest through the argument's type, so a failing case is shown by its title and not
// as raw bytes.
void PrintTo(const OverflowCase& c, std::ostream* out) { *out << c.title; }

class InputOverflow : public InputTest, public ::testing::WithParamInterface<OverflowCase> {};

// A full buffer loses events but not those already in it, so the first press is still latched.
TEST_P(InputOverflow, WarnsOnlyWhenAskedAndStillLatchesWhatTheBufferKept) {
    const OverflowCase& c = GetParam();
    cv::InputDebug = c.debug;
    cv::InputBuffer = c.buffer;
    ASSERT_TRUE(Start());
    manager_->Update();
    EXPECT_EQ(platform_.Keyboard()->BufferSize(), static_cast<std::uint32_t>(c.buffer));
    const std::uint32_t a = Find(kKeyboard, u"A");
    // Each round puts two events in the buffer, a press and a lift: three rounds make 6, too many
    // for a buffer of 4 but not for one of 16.
    for (int i = 0; i < c.presses; ++i) {
        platform_.Keyboard()->Press(KeyId(kKeyA));
        platform_.Keyboard()->Lift(KeyId(kKeyA));
    }
    // Begins after the presses, so it catches what this one Update prints.
    PrintCapture capture;
    manager_->Update();
    EXPECT_EQ(capture.Contains("Input: Warning! Buffer overflow encountered on device Keyboard"), c.warned);
    // With no buffer the press is lost, since the key is up again by the time the state is read.
    EXPECT_FLOAT_EQ(Value(kKeyboard, a), c.buffer > 0 ? 128.0f : 0.0f);
}

// The first case overflows as well, with 6 events for 4 places, but keeps silent because the debug
// switch is off. Twenty presses make 40 events, which fit in 64 and so need several reads but no
// warning.
INSTANTIATE_TEST_SUITE_P(Cases, InputOverflow,
                         ::testing::Values(OverflowCase{"quiet", 0, 4, 3, false},
                                           OverflowCase{"debug, room enough", 1, 16, 3, false},
                                           OverflowCase{"debug, overflowed", 1, 4, 3, true},
                                           // More than one batch of 16 in the buffer.
                                           OverflowCase{"debug, many batches", 1, 64, 20, false},
                                           OverflowCase{"no buffer", 1, 0, 3, false}));

TEST_F(InputMgr, ARefusedBufferIsReportedAndTheDeviceStillReads) {
    cv::InputDebug = 1;
    // A size the fake refuses, for the keyboard and the mouse alike.
    cv::InputBuffer = -1;
    ASSERT_TRUE(Start());
    PrintCapture capture;
    platform_.Keyboard()->Press(KeyId(kKeyA));
    // The buffers are asked for when the devices are acquired, so the messages come from this
    // Update and not from Start.
    manager_->Update();
    EXPECT_TRUE(capture.Contains("Input: Error creating buffer for device Keyboard"));
    EXPECT_TRUE(capture.Contains("Input: Error creating buffer for device Mouse"));
    // The key is still held, so the state alone gives the value without a buffer.
    EXPECT_FLOAT_EQ(Value(kKeyboard, Find(kKeyboard, u"A")), 128.0f);
}

TEST_F(InputMgr, RefusesBadArgumentsAndRangesThatWrap) {
    platform_.AddDevice(InputDeviceClass::GameController, "Pad", PadObjects());
    ASSERT_TRUE(Start());
    manager_->Update();
    std::uint32_t count = 0;
    bool flag = false;
    float value = 0;
    float values[8] = {};
    std::uint32_t states[8] = {};
    InputDeviceInfo deviceInfo;
    InputObjectInfo objectInfo;
    // The keyboard, the mouse and the pad take 0 to 2, so 3 is the first index with no device.
    constexpr std::uint32_t kNone = 3;
    // The calls run while the table is being built, before the first result is checked. The
    // devices are acquired at that point, so a refusal is about the arguments.
    const struct {
        const char* title;
        QVResult result;
    } cases[] = {
        {"count null", manager_->GetNumDevices(nullptr)},
        {"kind count null", manager_->GetNumDevicesOfKind(0, nullptr)},
        {"info of no device", manager_->GetDeviceInfo(kNone, &deviceInfo)},
        {"info null", manager_->GetDeviceInfo(0, nullptr)},
        {"find null name", manager_->FindDevice(nullptr, &count)},
        {"find null out", manager_->FindDevice(u"Mouse", nullptr)},
        {"kind null out", manager_->FindDeviceOfKind(0, nullptr)},
        {"acquired of no device", manager_->IsDeviceAcquired(kNone, &flag)},
        {"object info beyond", manager_->GetObjectInfo(kPad, 5, &objectInfo)},
        {"object info null", manager_->GetObjectInfo(kPad, 0, nullptr)},
        {"objects of no device", manager_->GetNumObjectsOfKind(kNone, 0, &count)},
        {"find object null name", manager_->FindObject(kPad, nullptr, &count)},
        {"object of kind null", manager_->FindObjectOfKind(kPad, 0, nullptr)},
        {"value beyond", manager_->GetObjectValue(kPad, 5, &value)},
        {"value of no device", manager_->GetObjectValue(kNone, 0, &value)},
        {"value null", manager_->GetObjectValue(kPad, 0, nullptr)},
        {"values null", manager_->GetObjectValues(kPad, 0, 1, nullptr)},
        {"values one too many", manager_->GetObjectValues(kPad, 1, 5, values)},
        {"values first beyond", manager_->GetObjectValues(kPad, 6, 0, values)},
        // 1 + 0xFFFFFFFF wraps to 0 in 32 bits.
        {"values wrapping", manager_->GetObjectValues(kPad, 1, 0xFFFFFFFFu, values)},
        {"values wrapping from the end", manager_->GetObjectValues(kPad, 5, 0xFFFFFFFCu, values)},
        {"raw", manager_->GetObjectValueRaw(kPad, 0, states)},
        {"states of a count", manager_->GetObjectStates(kPad, 0, 1, states)},
        {"states null", manager_->GetObjectStates(kPad, 0, 0, nullptr)},
        {"states beyond", manager_->GetObjectStates(kPad, 6, 0, states)},
        {"states wrapping", manager_->GetObjectStates(kPad, 1, 0xFFFFFFFFu, states)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, QV_INVALIDPARAMS) << c.title;

    // The pad has five objects, so a range may start at 5 as long as it is empty. A start of 6 was
    // refused above even with a count of 0.
    EXPECT_EQ(manager_->GetObjectValues(kPad, 5, 0, values), QV_OK);
    EXPECT_EQ(manager_->GetObjectValues(kPad, 0, 5, values), QV_OK);
    EXPECT_EQ(manager_->GetObjectStates(kPad, 5, 0, states), QV_OK);
    // The same arguments were good a moment ago; now the answer tells of the device's state.
    manager_->UnacquireAll();
    EXPECT_EQ(manager_->GetObjectStates(kPad, 0, 0, states), QV_NOTACQUIRED);
    EXPECT_EQ(manager_->GetObjectValues(kPad, 0, 5, values), QV_NOTACQUIRED);
    EXPECT_STREQ(manager_->GetClassName(), "CQVClient");
}

TEST_F(InputMgr, ADeviceThatCannotBeListedOrRangedIsBuiltAgainNextFrame) {
    FakeInputDevice* listless = platform_.AddDevice(InputDeviceClass::GameController, "Listless", PadObjects());
    FakeInputDevice* rangeless = platform_.AddDevice(InputDeviceClass::GameController, "Rangeless", PadObjects());
    FakeInputDevice* upsideDown = platform_.AddDevice(InputDeviceClass::GameController, "Upside down", PadObjects());
    const std::uint32_t stickY = plat_InputTypeId(kInputTypeAbsoluteAxis, 1);
    listless->FailListing(true);
    // The building stops at the axis without a range, keeping the one before.
    rangeless->FailRange(stickY);
    // A minimum above the maximum, which leaves no range to scale by.
    upsideDown->SetRange(stickY, 5, 4);
    ASSERT_TRUE(Start());
    // The first pad listed nothing. The other two kept Stick X and stopped at Stick Y, the second
    // axis.
    const std::uint32_t built[] = {0, 1, 1};
    for (std::uint32_t i = 0; i < 3; ++i) {
        InputDeviceInfo info;
        ASSERT_EQ(manager_->GetDeviceInfo(kPad + i, &info), QV_OK);
        EXPECT_EQ(info.objectCount, built[i]) << i;
    }

    // Without a layout nothing is acquired, and the object kept reads nothing.
    manager_->Update();
    // Starts as true, so the false below must have been written by the call.
    bool acquired = true;
    ASSERT_EQ(manager_->IsDeviceAcquired(kPad + 1, &acquired), QV_OK);
    EXPECT_FALSE(acquired);
    float value = 0;
    EXPECT_EQ(manager_->GetObjectValue(kPad + 1, 0, &value), QV_NOTACQUIRED);

    // Two of the three pads are put right; the upside-down one keeps its bad range.
    listless->FailListing(false);
    rangeless->SetRange(stickY, -100, 99);
    rangeless->Set(stickY, 99);
    // This one frame builds the pads again, acquires them and reads their state.
    manager_->Update();
    InputDeviceInfo info;
    ASSERT_EQ(manager_->GetDeviceInfo(kPad, &info), QV_OK);
    EXPECT_EQ(info.objectCount, 5u);
    // (99 + 100) / 200, which shows that the new range went into the scale.
    EXPECT_FLOAT_EQ(Value(kPad + 1, 1), 199.0f / 200.0f);
    ASSERT_EQ(manager_->IsDeviceAcquired(kPad + 2, &acquired), QV_OK);
    // Its range is still bad, so it fails again without holding up the pads listed before it.
    EXPECT_FALSE(acquired);
}

TEST_F(InputMgr, SkipsDevicesThatCannotBeMadeButNeedsTheKeyboardAndTheMouse) {
    platform_.AddDevice(InputDeviceClass::GameController, "Pad", PadObjects());
    // Set before Start, as Init is what makes the devices.
    platform_.FailCreate(InputDeviceClass::GameController, true);
    ASSERT_TRUE(Start());
    std::uint32_t count = 0;
    manager_->GetNumDevices(&count);
    // The keyboard and the mouse remain. The pad is left out of the list, not kept as an empty
    // entry, and Init still succeeds.
    EXPECT_EQ(count, 2u);
}

// The flags say what works and start as true, so a case names its title and sets false for the one
// step that fails.
struct InitFailure {
    const char* title;
    bool keyboard = true;
    bool mouse = true;
    bool start = true;
    bool listControllers = true;
    bool listOthers = true;
};

void PrintTo(const InitFailure& c, std::ostream* out) { *out << c.title; }

class InputInitFailure : public InputTest, public ::testing::WithParamInterface<InitFailure> {};

// Init fails at a different step in each case, and what it had begun by then must be undone: the
// input system, the keyboard grab and the changed hotkey settings.
TEST_P(InputInitFailure, EndsEverythingItBegan) {
    const InitFailure& c = GetParam();
    platform_.SetHasKeyboard(c.keyboard);
    platform_.SetHasMouse(c.mouse);
    // The fake takes what should fail and the case holds what should work, hence the negation.
    platform_.FailStart(!c.start);
    platform_.FailListing(InputDeviceClass::GameController, !c.listControllers);
    platform_.FailListing(InputDeviceClass::Other, !c.listOthers);
    EXPECT_FALSE(Start());
    std::uint32_t count = 9;
    // A manager whose Init failed can still be asked, and it answers with no devices; the 9 must
    // be overwritten.
    EXPECT_EQ(manager_->GetNumDevices(&count), QV_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(platform_.IsStarted());
    EXPECT_FALSE(platform_.IsKeyboardGrabbed());
    const std::uint32_t hotkeys = kAccessibilityHotkeyActive | kAccessibilityConfirmHotkey;
    // Sticky keys are back at their starting flags, whether or not Init got as far as changing
    // them.
    EXPECT_EQ(platform_.Accessibility(AccessibilityFeature::StickyKeys).flags, hotkeys);
}

// The values are positional, so each case spells out true for the steps before the one that fails.
INSTANTIATE_TEST_SUITE_P(Cases, InputInitFailure,
                         ::testing::Values(InitFailure{"no keyboard", false}, InitFailure{"no mouse", true, false},
                                           InitFailure{"no input system", true, true, false},
                                           InitFailure{"controllers unlisted", true, true, true, false},
                                           InitFailure{"other devices unlisted", true, true, true, true, false}));

TEST_F(InputMgr, TurnsTheHotkeysOffOnceSavedAndPutsThemBackAtEveryTerm) {
    // Prints as 0xc in the log; with the feature itself switched on it is 0xd.
    constexpr std::uint32_t kHotkeys = kAccessibilityHotkeyActive | kAccessibilityConfirmHotkey;
    // Filter keys is switched on: it is left as it is.
    platform_.SetAccessibilityFlags(AccessibilityFeature::FilterKeys, kAccessibilityOn | kHotkeys);
    ASSERT_TRUE(Start());
    EXPECT_TRUE(platform_.IsKeyboardGrabbed());
    manager_->Term();
    // Saving comes before changing, or the zeroes would be what is put back. Filter keys is read
    // but not set to 0, because it is in use, yet it is written back with the others. Term undoes
    // the steps in turn: stop, release the keyboard, restore.
    const std::vector<std::string> first = {
        "grab 1",          "get sticky keys",     "get toggle keys",     "get filter keys",
        "set sticky keys 0x0", "set toggle keys 0x0", "start",           "stop",
        "grab 0",          "set sticky keys 0xc", "set toggle keys 0xc", "set filter keys 0xd",
    };
    EXPECT_EQ(log_, first);
    EXPECT_FALSE(platform_.IsKeyboardGrabbed());

    // A second start keeps the settings saved by the first.
    log_.clear();
    // Changes the system's setting between the runs, so that a second saving would pick up 0 in
    // place of 0xc.
    platform_.SetAccessibilityFlags(AccessibilityFeature::StickyKeys, 0);
    // Init is called on the same manager; Start would make a second one and lose the first.
    ASSERT_TRUE(manager_->Init());
    manager_->Term();
    // There are no get lines this time: the saved settings outlive Term, and 0xc goes back
    // although 0 was found. The fixture forgets them around each test for this reason.
    const std::vector<std::string> second = {
        "grab 1", "set sticky keys 0x0", "set toggle keys 0x0", "start", "stop", "grab 0",
        "set sticky keys 0xc", "set toggle keys 0xc", "set filter keys 0xd",
    };
    EXPECT_EQ(log_, second);
}

}  // namespace
