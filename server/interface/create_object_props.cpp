// Objects made from a property text: "name value ...; name value ...".
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/console/tokenizer.h"
#include "core/errors/error_report.h"
#include "qv_game_object.h"
#include "qv_object_create_info.h"
#include "server/classes/class_mgr.h"
#include "server/interface/server_interface.h"
#include "server/manager/server_mgr.h"
#include "server/objects/object_props.h"
#include "world/interfaces/qv_base_shared.h"

namespace {

// The size includes the terminator, so a value keeps at most 511 characters.
constexpr std::uint32_t kPropValueBytes = 512;

// The description of the name in the class or its nearest ancestor.
const ClassPropertyDef* FindPropertyDef(const ClassDef* def, const char* name) {
    // The class's own table is searched before its parent's, so a property redefined in a derived
    // class hides the ancestor's. The depth limit ends the walk even if the parent links were to
    // form a ring.
    for (std::uint32_t depth = 0; def && depth < kMaxObjectClasses; def = def->parent, ++depth) {
        for (std::uint32_t i = 0; def->properties && i < def->propertyCount; ++i) {
            const ClassPropertyDef& prop = def->properties[i];
            if (prop.name && std::strcmp(prop.name, name) == 0) return &prop;
        }
    }
    return nullptr;
}

// The words after the first, joined by single blanks and cut to fit.
void JoinValue(CCommandTokenizerT<char>& tokens, char (&out)[kPropValueBytes]) {
    out[0] = '\0';
    std::size_t used = 0;
    for (int i = 1; i < tokens.GetArgCount(); ++i) {
        const char* const word = tokens.GetArg(i);
        const std::size_t length = std::strlen(word);
        // Used stays at or below 511, so this subtraction cannot wrap.
        const std::size_t room = kPropValueBytes - 1 - used;
        if (i > 1) {
            // With no room left, a blank would take the terminator's last place.
            if (room == 0) break;
            out[used++] = ' ';
        }
        // With 508 characters used, a following word of 5 letters first gets its blank (509), then
        // keeps 2 letters; the terminator lands in the last element, 511, and the short copy ends
        // the loop.
        const std::size_t kept = length < kPropValueBytes - 1 - used ? length : kPropValueBytes - 1 - used;
        std::memcpy(out + used, word, kept);
        used += kept;
        out[used] = '\0';
        if (kept < length) break;
    }
}

QVVector ReadVector(const char* text) {
    float v[3] = {0.0f, 0.0f, 0.0f};
    // Numbers the text lacks stay zero: "1 2" gives (1, 2, 0).
    std::sscanf(text, "%f %f %f", &v[0], &v[1], &v[2]);
    return QVVector(v[0], v[1], v[2]);
}

// The type declared by the class picks the parser, not the look of the text. A number that cannot
// be read leaves the zero or false set beforehand.
void SetFromText(ObjectProperty& prop, std::uint16_t type, const char* text) {
    switch (type) {
    case kPropVector:
    case kPropColour: prop_SetVector(prop, type, ReadVector(text)); break;
    case kPropReal: {
        float value = 0.0f;
        std::sscanf(text, "%f", &value);
        prop_SetReal(prop, value);
        break;
    }
    case kPropBool: {
        int value = 0;
        // A bool is read as a number: "2" is true, while the word "true" reads nothing and stays
        // false.
        std::sscanf(text, "%d", &value);
        prop_SetBool(prop, value != 0);
        break;
    }
    case kPropInt: {
        int value = 0;
        std::sscanf(text, "%d", &value);
        prop_SetInt(prop, value);
        break;
    }
    case kPropRotation: {
        const QVVector angles = ReadVector(text);
        prop_SetRotation(prop, quat_FromEuler(angles.x, angles.y, angles.z));
        break;
    }
    default: prop_SetText(prop, type, text); break;
    }
}

// The create info's fields and a copy of its properties.
bool CopyCreateInfo(const ObjectCreateInfo& from, ObjectCreateInfo& to) {
    to.objectType = from.objectType;
    to.containerCode = from.containerCode;
    to.flags = from.flags;
    to.flags2 = from.flags2;
    to.pos = from.pos;
    to.scale = from.scale;
    to.rotation = from.rotation;
    to.collisionLayer = from.collisionLayer;
    std::memcpy(to.fileName, from.fileName, sizeof(to.fileName));
    std::memcpy(to.name, from.name, sizeof(to.name));
    std::memcpy(to.childModels, from.childModels, sizeof(to.childModels));
    std::memcpy(to.materials, from.materials, sizeof(to.materials));
    to.nextUpdate = from.nextUpdate;
    to.classRecord = from.classRecord;
    to.creationValue = from.creationValue;
    for (std::uint32_t i = 0; i < from.props.count; ++i) {
        const ObjectPropEntry& entry = from.props.entries[i];
        ObjectProperty* const prop = to.props.FindOrAdd(entry.name);
        if (!prop) return false;
        const ObjectProperty& source = entry.prop;
        // Text goes through prop_SetText, which can fail and then fails the whole copy. For other
        // types every value member is carried over, so it does not matter here which one the type
        // uses.
        if (qv_IsTextProp(source.type)) {
            if (!prop_SetText(*prop, source.type, source.GetText())) return false;
        } else {
            prop_SetVector(*prop, source.type, source.vector);
            prop->rotation = source.rotation;
            prop->boolValue = source.boolValue;
            prop->intValue = source.intValue;
        }
    }
    return true;
}

}  // namespace

CGameObject* sm_CreateObjectProps(ClassData* cls, ObjectCreateInfo* info, const char* properties) {
    if (!g_pServerMgr) return nullptr;
    if (!sm_CheckClass(cls) || !info || !properties) {
        sys_ReportError(kReportArgument, QV_INVALIDPARAMS, "IQVServer::CreateObjectProps", " ");
        return nullptr;
    }
    // A NaN or an infinity in the placement is refused before anything is copied or created.
    if (!base_IsFinite(info->pos) || !base_IsFinite(info->rotation) || !std::isfinite(info->scale)) {
        sys_ReportError(kReportArgument, QV_INVALIDPARAMS, "IQVServer::CreateObjectProps", " ");
        return nullptr;
    }
    // The text's values go into a copy, so the caller's create info keeps its own properties.
    ObjectCreateInfo copy;
    if (!CopyCreateInfo(*info, copy)) return nullptr;
    CCommandTokenizerT<char> tokens(properties);
    while (tokens.Next()) {
        if (tokens.GetArgCount() < 1) continue;
        const ClassPropertyDef* const def = FindPropertyDef(cls->def, tokens.GetArg(0));
        // A name the class chain does not know is skipped and the rest of the text still applies.
        if (!def) continue;
        char value[kPropValueBytes];
        JoinValue(tokens, value);
        // An entry already there under this name is reused, so the text overrides the create info
        // and a later statement overrides an earlier one: "Health 5; Health 9" leaves 9. If no
        // entry can be had, no object is made.
        ObjectProperty* const prop = copy.props.FindOrAdd(def->name);
        if (!prop) return nullptr;
        SetFromText(*prop, def->type, value);
    }
    return g_pServerMgr->CreateObject(cls, copy, kCreatedFromProperties);
}
