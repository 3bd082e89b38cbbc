// The base of every game object: an instance of a server module class, built
// in a pool element of the engine's, paired with an engine object.
//
// The engine calls the operations below by their position (the declaration
// order); a class overrides those it cares about. CGameObject must be the
// first (or only) base of a game object type, so that the object's address
// is its CGameObject's. Before a class's construct function runs, the
// engine zeroes this base; once the object is in the world the engine keeps
// engineObject pointed at its engine object.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "qv_object_dll.h"

class CGameObject;
class CQVObject;
class IQVMessageReader;
class IQVMessageWriter;
struct ObjectCreateInfo;
struct ObjectPropList;
struct QVVector;

// Message ids of CGameObject::OnMessage.
inline constexpr std::uint32_t kGameMessageAnimationKey = 5;  // data: the key's parsed command; value: the tracker id
inline constexpr std::uint32_t kGameMessageFromObject = 6;    // data: a GameObjectMessage

// What another object (or none) sent through the server interface; the
// message is rewound and held for the call only.
struct GameObjectMessage {
    CGameObject* sender;
    IQVMessageReader* message;
};

// Creation kinds handed to OnPreCreate and OnCreated.
inline constexpr float kCreatedAtRunTime = 0.0f;
inline constexpr float kCreatedFromWorldFile = 1.0f;
inline constexpr float kCreatedFromProperties = 2.0f;
inline constexpr float kCreatedFromSavedGame = 3.0f;

class CGameObject {
public:
    virtual void OnMessage(std::uint32_t /*id*/, void* /*data*/, float /*value*/) {}  // 0
    // The object's countdown ran out.
    virtual void OnUpdate() {}  // 1
    virtual void OnTouch(CQVObject* /*other*/, float /*force*/) {}  // 2
    // Fill the create info; 0 refuses the object, which then goes back to
    // its pool.
    virtual std::uint32_t OnPreCreate(ObjectCreateInfo* /*info*/, float /*creationKind*/) { return 1; }  // 3
    virtual void OnCreated(ObjectPropList* /*properties*/, float /*creationKind*/) {}  // 4
    // The object could not get out of the way of what pushed it.
    virtual void OnCrushed(CQVObject* /*pusher*/) {}  // 5
    // Adds to the acceleration of an object standing on this one.
    virtual void OnCarry(CQVObject* /*carried*/, QVVector* /*acceleration*/) {}  // 6
    // A link between this object and the other one broke.
    virtual void OnLinkBroken(CQVObject* /*other*/) {}  // 7
    // The parent this object is attached to goes away.
    virtual void OnParentGone(CQVObject* /*parent*/) {}  // 8
    virtual void OnLoadGameData(IQVMessageReader* /*message*/, float /*gameFlags*/) {}      // 9
    virtual void OnSaveGameData(IQVMessageWriter* /*message*/, float /*gameFlags*/) {}      // 10
    virtual void OnLoadEffectMessage(IQVMessageReader* /*message*/, float /*gameFlags*/) {}  // 11
    virtual void OnSaveEffectMessage(IQVMessageWriter* /*message*/, float /*gameFlags*/) {}  // 12
    virtual void OnActivated() {}    // 13
    virtual void OnDeactivated() {}  // 14
    // Before the object's first frame in a running world.
    virtual void OnFirstUpdate() {}  // 15

    // Null until the engine has made the engine object; written by the
    // engine only.
    CQVObject* engineObject = nullptr;

protected:
    CGameObject() = default;
    ~CGameObject() = default;
};

// The construct and destruct functions of a class whose objects are T:
// T is built in the engine's pool memory and destroyed in place.
template <class T>
void qv_ConstructGameObject(void* memory) {
    ::new (memory) T();
}
template <class T>
void qv_DestructGameObject(void* object) {
    // The class's own destructor: the object is exactly a T.
    static_cast<T*>(object)->T::~T();
}

// The definition of a class whose objects are T.
template <class T>
constexpr ClassDef qv_MakeClassDef(const char* name, ClassDef* parent = nullptr, std::uint32_t classFlags = 0,
                                   ClassPropertyDef* properties = nullptr, std::uint32_t propertyCount = 0) {
    static_assert(std::is_base_of_v<CGameObject, T>, "a game object derives from CGameObject");
    static_assert(alignof(T) <= 16, "pool elements are aligned to 16");
    return ClassDef{name,
                    0,
                    parent,
                    classFlags,
                    &qv_ConstructGameObject<T>,
                    &qv_DestructGameObject<T>,
                    {0, 0},
                    propertyCount,
                    properties,
                    static_cast<std::uint32_t>(sizeof(T)),
                    {nullptr, nullptr}};
}
