/*
 * Builds the object lists of the keyboard, the mouse and a game controller from one table of keys,
 * a set of type constants and a few fixed names. The list functions make their entries through
 * MakeObject, which packs type bits and instance into the type id and fills in the description. An
 * entry's position in its list matters as much as its id: the SDL devices record changes and fill
 * their states by that position, so reordering a list here means changing them too. No state is
 * kept; callers get fresh vectors or pointers to constant data.
 */
#include "platform/window/input_objects.h"

#include <iterator>

namespace input_guid {
// The extern declarations in the header give these constants external linkage; a plain const at
// namespace scope would be local to this source file. Kinds are compared over all 16 bytes, so no
// two constants may share a value.
const InputGuid kXAxis{{0x3E, 0x2C, 0x19, 0xF5, 0xE3, 0x89, 0x6E, 0xBD, 0x5C, 0x9C, 0x3C, 0x5B, 0x25, 0x05, 0x65, 0x81}};
const InputGuid kYAxis{{0x86, 0xD1, 0x18, 0x14, 0x9B, 0x1E, 0xF2, 0xB8, 0x5C, 0x22, 0x2D, 0xAC, 0x48, 0x4F, 0xF8, 0x33}};
const InputGuid kZAxis{{0xB4, 0xE3, 0xEB, 0xB2, 0xF3, 0x2A, 0xA9, 0x03, 0xF1, 0x68, 0x37, 0xC3, 0x94, 0xB2, 0x04, 0xD1}};
const InputGuid kRxAxis{{0x05, 0x12, 0x14, 0x5F, 0xEE, 0x61, 0x30, 0x48, 0x8D, 0x54, 0x5A, 0xAE, 0x8F, 0x6F, 0x41, 0x5C}};
const InputGuid kRyAxis{{0x56, 0x07, 0xBB, 0xB0, 0x8E, 0x13, 0x9F, 0x81, 0xA1, 0x99, 0x18, 0x91, 0x5B, 0x15, 0x37, 0xD9}};
const InputGuid kRzAxis{{0x04, 0xFC, 0x51, 0x26, 0xED, 0xEC, 0xC6, 0x29, 0xE7, 0x2D, 0x67, 0x76, 0xC7, 0x16, 0x6B, 0xC7}};
const InputGuid kSlider{{0x6C, 0xE2, 0xED, 0x08, 0x94, 0x44, 0xAF, 0x1F, 0xB9, 0x19, 0xFD, 0xBD, 0xD2, 0xDE, 0x9D, 0xD0}};
const InputGuid kButton{{0x50, 0xCF, 0x3C, 0x95, 0xFC, 0x36, 0x44, 0xEA, 0xA9, 0xD7, 0x10, 0xA5, 0x84, 0x9F, 0x2A, 0x6D}};
const InputGuid kKey{{0x2B, 0x63, 0x37, 0xA6, 0x06, 0x32, 0xB4, 0xB5, 0x5E, 0x95, 0xC6, 0xDE, 0x07, 0xBB, 0x89, 0x3A}};
const InputGuid kPov{{0xA6, 0x56, 0xC4, 0x0E, 0xA6, 0x7A, 0xC5, 0x89, 0xF0, 0x82, 0x4E, 0x06, 0x53, 0x1D, 0xB6, 0xEB}};
}  // namespace input_guid

namespace {

// The order of the rows is also the order of the keyboard's objects. A prefixed key stands far
// from its plain twin: Enter is 0x1C, so Num Enter is 0x1C + 0x80 = 0x9C.
constexpr InputKey kKeys[] = {
    {0x01, "Esc"},         {0x02, "1"},           {0x03, "2"},          {0x04, "3"},
    {0x05, "4"},           {0x06, "5"},           {0x07, "6"},          {0x08, "7"},
    {0x09, "8"},           {0x0A, "9"},           {0x0B, "0"},          {0x0C, "-"},
    {0x0D, "="},           {0x0E, "Backspace"},   {0x0F, "Tab"},        {0x10, "Q"},
    {0x11, "W"},           {0x12, "E"},           {0x13, "R"},          {0x14, "T"},
    {0x15, "Y"},           {0x16, "U"},           {0x17, "I"},          {0x18, "O"},
    {0x19, "P"},           {0x1A, "["},           {0x1B, "]"},          {0x1C, "Enter"},
    {0x1D, "Left Ctrl"},       {0x1E, "A"},           {0x1F, "S"},          {0x20, "D"},
    {0x21, "F"},           {0x22, "G"},           {0x23, "H"},          {0x24, "J"},
    {0x25, "K"},           {0x26, "L"},           {0x27, ";"},          {0x28, "'"},
    {0x29, "`"},           {0x2A, "Left Shift"},     {0x2B, "\\"},         {0x2C, "Z"},
    {0x2D, "X"},           {0x2E, "C"},           {0x2F, "V"},          {0x30, "B"},
    {0x31, "N"},           {0x32, "M"},           {0x33, ","},          {0x34, "."},
    {0x35, "/"},           {0x36, "Right Shift"}, {0x37, "Num *"},      {0x38, "Left Alt"},
    {0x39, "Space"},       {0x3A, "Caps Lock"},   {0x3B, "F1"},         {0x3C, "F2"},
    {0x3D, "F3"},          {0x3E, "F4"},          {0x3F, "F5"},         {0x40, "F6"},
    {0x41, "F7"},          {0x42, "F8"},          {0x43, "F9"},         {0x44, "F10"},
    {0x45, "Num Lock"},    {0x46, "Scroll Lock"}, {0x47, "Num 7"},      {0x48, "Num 8"},
    {0x49, "Num 9"},       {0x4A, "Num -"},       {0x4B, "Num 4"},      {0x4C, "Num 5"},
    {0x4D, "Num 6"},       {0x4E, "Num +"},       {0x4F, "Num 1"},      {0x50, "Num 2"},
    {0x51, "Num 3"},       {0x52, "Num 0"},       {0x53, "Num Del"},    {0x56, "<>"},
    {0x57, "F11"},         {0x58, "F12"},         {0x64, "F13"},        {0x65, "F14"},
    {0x66, "F15"},         {0x67, "F16"},         {0x68, "F17"},        {0x69, "F18"},
    {0x6A, "F19"},         {0x6B, "F20"},         {0x6C, "F21"},        {0x6D, "F22"},
    {0x6E, "F23"},         {0x70, "Kana"},        {0x76, "F24"},        {0x79, "Convert"},
    {0x7B, "No Convert"},  {0x7D, "Yen"},         {0x7E, "Num ,"},      {0x90, "Previous Track"},
    {0x99, "Next Track"},  {0x9C, "Num Enter"},   {0x9D, "Right Ctrl"}, {0xA0, "Mute"},
    {0xA1, "Calculator"},  {0xA2, "Play"},        {0xA4, "Stop"},       {0xAE, "Volume Down"},
    {0xB0, "Volume Up"},   {0xB2, "Web Home"},    {0xB5, "Num /"},      {0xB7, "Prnt Scrn"},
    {0xB8, "Right Alt"},   {0xC5, "Pause"},       {0xC7, "Home"},       {0xC8, "Up"},
    {0xC9, "Page Up"},     {0xCB, "Left"},        {0xCD, "Right"},      {0xCF, "End"},
    {0xD0, "Down"},        {0xD1, "Page Down"},   {0xD2, "Insert"},     {0xD3, "Delete"},
    {0xDB, "Left Windows"}, {0xDC, "Right Windows"}, {0xDD, "Application"}, {0xDF, "Sleep"},
    {0xE5, "Web Search"},  {0xE6, "Web Favourites"}, {0xE7, "Web Refresh"}, {0xE8, "Web Stop"},
    {0xE9, "Web Forward"}, {0xEA, "Web Back"},    {0xEB, "My Computer"}, {0xEC, "Mail"},
    {0xED, "Media Select"},
};

// Compares each code with the one before it. Equal neighbours fail too, so a table that passes
// holds no code twice.
constexpr bool IsAscending() {
    for (std::size_t i = 1; i < std::size(kKeys); ++i) {
        if (kKeys[i - 1].code >= kKeys[i].code) return false;
    }
    return true;
}
// Checked while compiling, so a key added in the wrong place or with a code already taken stops
// the build.
static_assert(IsAscending(), "keys are listed by scan code");

// Leaves keyName empty, which is right for everything but keys; the keyboard list fills it in
// afterwards. The default granularity of 1 suits buttons and plain axes.
InputNativeObject MakeObject(std::uint32_t typeBits, std::uint32_t instance, std::string name, const InputGuid& type,
                             std::uint32_t granularity = 1) {
    InputNativeObject object;
    object.typeId = plat_InputTypeId(typeBits, instance);
    object.desc.name = std::move(name);
    object.desc.type = type;
    object.desc.granularity = granularity;
    return object;
}

// Hats turn in eighths of a circle.
constexpr std::uint32_t kHatGranularity = 4500;
// The SDL mouse multiplies wheel steps by the same figure, so the two constants must change
// together.
constexpr std::uint32_t kWheelNotch = 120;

}  // namespace

// The count may be null when the caller does not want it. The pointer leads into static data: it
// stays valid for the whole run and must not be freed.
const InputKey* plat_InputKeys(std::size_t* count) {
    if (count) *count = std::size(kKeys);
    return kKeys;
}

// Searches the table from the front. The code is compared in full width, so 0x101 finds nothing
// rather than matching Esc at 0x01.
const char* plat_InputKeyName(std::uint32_t code) {
    for (const InputKey& key : kKeys) {
        if (key.code == code) return key.name;
    }
    return nullptr;
}

// Object i describes table row i. Esc, for example, comes first with type id 0x04 | (0x01 << 8) =
// 0x0104.
std::vector<InputNativeObject> plat_KeyboardObjects() {
    std::vector<InputNativeObject> objects;
    objects.reserve(std::size(kKeys));
    for (const InputKey& key : kKeys) {
        InputNativeObject object = MakeObject(kInputTypePushButton, key.code, key.name, input_guid::kKey);
        object.desc.keyName = key.name;
        objects.push_back(std::move(object));
    }
    return objects;
}

// SdlMouse counts on these positions: axes at 0 to 2, then the buttons from 3 on.
std::vector<InputNativeObject> plat_MouseObjects() {
    std::vector<InputNativeObject> objects;
    objects.push_back(MakeObject(kInputTypeRelativeAxis, 0, "X Axis", input_guid::kXAxis));
    objects.push_back(MakeObject(kInputTypeRelativeAxis, 1, "Y Axis", input_guid::kYAxis));
    // The wheel is described as the Z axis, and its granularity says that one notch changes the
    // state by 120.
    objects.push_back(MakeObject(kInputTypeRelativeAxis, 2, "Wheel", input_guid::kZAxis, kWheelNotch));
    // Instances start again at 0 for the buttons. The ids still differ, because the type bits do:
    // the X axis is 0x0001 and button 0 is 0x0004.
    for (std::uint32_t i = 0; i < kMouseButtonCount; ++i) {
        objects.push_back(MakeObject(kInputTypePushButton, i, "Button " + std::to_string(i), input_guid::kButton));
    }
    return objects;
}

// The joystick device works out its indices from this order. With 6 axes, 10 buttons and 1 hat,
// the axes take 0 to 5, the buttons 6 to 15 and the hat 16. A count of 0 just leaves that group
// out.
std::vector<InputNativeObject> plat_ControllerObjects(std::uint32_t axes, std::uint32_t buttons, std::uint32_t hats) {
    struct AxisName {
        const char* name;
        const InputGuid* type;
    };
    const AxisName kAxes[] = {
        {"X Axis", &input_guid::kXAxis},     {"Y Axis", &input_guid::kYAxis},     {"Z Axis", &input_guid::kZAxis},
        {"X Rotation", &input_guid::kRxAxis}, {"Y Rotation", &input_guid::kRyAxis}, {"Z Rotation", &input_guid::kRzAxis},
    };
    std::vector<InputNativeObject> objects;
    for (std::uint32_t i = 0; i < axes; ++i) {
        if (i < std::size(kAxes)) {
            objects.push_back(MakeObject(kInputTypeAbsoluteAxis, i, kAxes[i].name, *kAxes[i].type));
        } else {
            // Axes past the six named ones become sliders: axis 6 gives slider 0, named "Slider",
            // and axis 7 gives slider 1, named "Slider 2". The instance stays the axis number i,
            // so a slider never shares an id with a named axis.
            const std::uint32_t slider = i - static_cast<std::uint32_t>(std::size(kAxes));
            objects.push_back(MakeObject(kInputTypeAbsoluteAxis, i,
                                         slider == 0 ? std::string("Slider") : "Slider " + std::to_string(slider + 1),
                                         input_guid::kSlider));
        }
    }
    for (std::uint32_t i = 0; i < buttons; ++i) {
        objects.push_back(MakeObject(kInputTypePushButton, i, "Button " + std::to_string(i), input_guid::kButton));
    }
    for (std::uint32_t i = 0; i < hats; ++i) {
        objects.push_back(MakeObject(kInputTypePov, i, "Hat " + std::to_string(i), input_guid::kPov, kHatGranularity));
    }
    return objects;
}
