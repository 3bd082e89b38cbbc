// The server interface the engine offers the server game module, registered
// as "IQVServer.Default" (version 104) and handed to "ObjectDLLSetup".
//
// It begins with the front shared with the client interface, then the
// server's own operations, then function-pointer members the engine fills
// when the server starts. Clients are the server's records of them, classes
// the server's class records; both, like objects, are checked before use.
#pragma once

#include <cstdint>

#include "qv_client_server_base.h"
#include "qv_common.h"

// The interface passes these types by pointer, so naming them is enough: a game module builds
// without their definitions and reaches a client or class record through the calls below.
class CGameObject;
class CServerClient;
class IQVMessageReader;
class IQVMessageWriter;
struct ClassData;
struct ObjectCreateInfo;

// The engine and a game module are separate binaries, each with its own copy of this literal, so
// the name has to be matched by its characters, not by comparing pointers.
inline constexpr const char* kQVServerName = "IQVServer.Default";
inline constexpr std::uint32_t kQVServerVersion = 104;
// What GetSaveVersion answers.
inline constexpr std::uint32_t kQVSaveVersion = 2002;

// Object lists handed to the game: links {object, next} from the front.
struct ObjectLink {
    // The chain runs one way and ends at a null next. When removing objects during a walk, read
    // next before the removal, since the current link may not outlive it.
    CQVObject* object = nullptr;
    ObjectLink* next = nullptr;
};
struct ObjectList {
    // A null first with count 0 is the empty list. Relinking the chain by hand leaves count stale,
    // so change a list through AddObjectToList and RemoveObjectFromList.
    ObjectLink* first = nullptr;
    std::uint32_t count = 0;
};

// An array the game provides for objects: at most capacity are stored.
struct ObjectArray {
    // The caller owns this storage and sets capacity before the call; with the default capacity of
    // 0 nothing can be stored.
    CQVObject** items = nullptr;
    std::uint32_t capacity = 0;
    // A full array does not show whether objects were left out: capacity 8 with count 8 fits
    // exactly eight matches as well as eleven.
    std::uint32_t count = 0;
};

// A saved-game player record of the last restore.
struct SavedClientRecord;

// Info flags of GetClientInfoFlags.
inline constexpr std::uint32_t kClientInfoLocal = 0x1;
// These are separate bits that can be set together: 0x1 and 0x2 give 0x3, so test them with a mask
// rather than for equality.
inline constexpr std::uint32_t kClientInfoHost = 0x2;
inline constexpr std::uint32_t kClientInfo4 = 0x4;
inline constexpr std::uint32_t kClientInfo8 = 0x8;

// Deactivation states of Set/GetObjectDeactivation.
inline constexpr std::uint32_t kObjectActive = 0;
// The states are plain values, not bits. Compare for equality: masking state 2 with
// kObjectInactive gives 0 and would make an object that waits for a touch look active.
inline constexpr std::uint32_t kObjectInactive = 1;
inline constexpr std::uint32_t kObjectInactiveUntilTouched = 2;

struct CAttachment;

// Both halves are binary layout shared with the game modules: virtual slots numbered on from the
// base, then function pointers counted from 1. Inserting, removing or reordering an entry makes
// modules built earlier call the wrong function. The two kinds look alike at the call site, but
// the pointers are null until the server starts, so calling one before that jumps through null.
// They also receive no interface pointer.
class IQVServer : public IQVClientServerBase {
public:
    using IQVInterface::GetClassName;

    virtual QVResult GetWorldBox(QVVector* minimum, QVVector* maximum) = 0;  // 95
    virtual QVResult FindWorldModelObjectIntersections(CQVObject* object, const QVVector* position,
                                                       const QVRotation* rotation, ObjectArray* objects) = 0;  // 96
    // Takes a separate total because ObjectArray has no field for matches beyond its capacity;
    // FindWorldModelObjectIntersections offers no such figure.
    virtual QVResult FindNamedObjects(const char* name, ObjectArray* objects, std::uint32_t* total) = 0;  // 97
    virtual QVResult SendToObject(IQVMessageReader* message, CQVObject* sender, CQVObject* target,
                                  std::uint32_t flags) = 0;  // 98
    virtual QVResult SendToServer(IQVMessageReader* message, CQVObject* sender, std::uint32_t flags) = 0;  // 99
    virtual QVResult SetObjectSFXMessage(CQVObject* object, IQVMessageReader* message) = 0;  // 100
    // The stored message comes back by being written into the caller's own writer, while the
    // setter takes a reader, so the two calls cannot share one message object directly.
    virtual QVResult GetObjectSFXMessage(CQVObject* object, IQVMessageWriter* message) = 0;  // 101
    // To one client, or to every client for null.
    virtual QVResult SendToClient(IQVMessageReader* message, CServerClient* client, std::uint32_t flags) = 0;  // 102
    virtual QVResult SendSFXMessage(IQVMessageReader* message, std::uint32_t flags) = 0;  // 103
    virtual CQVObject* GetClientObject(CServerClient* client) = 0;                        // 104
    virtual QVResult SetClientObject(CServerClient* client, CQVObject* object) = 0;       // 105
    virtual QVResult GetClientPing(CServerClient* client, float* ping) = 0;               // 106
    // This call and the next three return bool, not QVResult. Do not compare them with QV_OK: that
    // is 0, so false would compare equal to it.
    virtual bool GetClientBandwidth(CServerClient* client, std::uint32_t* bitsPerSecond) = 0;  // 107
    virtual bool SetClientBandwidth(CServerClient* client, std::uint32_t bitsPerSecond) = 0;   // 108
    // length: in the destination's size, out the bytes copied (or the
    // block's size for a null destination).
    virtual bool GetClientData(CServerClient* client, void* destination, std::uint32_t* length) = 0;  // 109
    // To read a block back, call GetClientData with a null destination to learn its size, say 48,
    // then again with a buffer of 48 bytes and length set to 48.
    virtual bool SetClientData(CServerClient* client, const void* data, std::uint32_t size) = 0;     // 110
    // The 4 in the parameter is not enforced by the compiler, which sees a plain pointer; the
    // caller must supply room for four bytes.
    virtual QVResult GetClientAddr(CServerClient* client, std::uint8_t address[4], std::uint16_t* port) = 0;  // 111
    virtual QVResult FinishClientConnect(CServerClient* client) = 0;                                  // 112
    virtual QVResult BreakInterObjectLinks(CQVObject* object, CQVObject* other, bool notify) = 0;    // 113
    // Owner and other have the same type, so swapped arguments compile. Keep the order that was
    // used in CreateInterObjectLink.
    virtual QVResult BreakInterObjectLink(CQVObject* owner, CQVObject* other) = 0;                   // 114
    // The answer arrives in attached; the return value only tells whether the question could be
    // answered, and QV_OK does not mean yes.
    virtual QVResult IsObjectAttachedChild(CQVObject* object, bool* attached) = 0;                   // 115
    // At most size - 1 characters, terminated; "" when unnamed.
    virtual QVResult GetObjectName(CQVObject* object, char* buffer, std::uint32_t size) = 0;         // 116
    virtual QVResult GetNetFlags(CQVObject* object, std::uint32_t* flags) = 0;                        // 117
    virtual QVResult SetNetFlags(CQVObject* object, std::uint32_t flags) = 0;                         // 118
    virtual QVResult SetObjectUnguaranteedData(CQVObject* object, std::uint32_t data) = 0;            // 119
    virtual QVResult GetSaveVersion(std::uint32_t* version) = 0;                                      // 120
    // A socket handle is pointer-sized on 64-bit Windows, so a 32-bit integer could cut it short.
    virtual QVResult GetServerSocket(std::intptr_t* socket) = 0;                                      // 121
    // The properties of the class and its ancestors.
    virtual QVResult GetClassDef(ClassData* cls, std::uint32_t* propertyCount) = 0;                   // 122
    // Declaring this overload hides the inherited GetClassName; the using-declaration at the top
    // of the class keeps both callable.
    virtual QVResult GetClassName(ClassData* cls, char* buffer, std::uint32_t size) = 0;              // 123
    virtual QVResult SetSkyTransform(const QVRigidTransform* transform) = 0;                          // 124
    virtual QVResult GetNumServerEntries(std::uint32_t* count) = 0;                                   // 125
    // The caller supplies both arrays, with room for four floats and two words.
    virtual QVResult GetServerEntry(std::uint32_t index, float values[4], std::uint32_t words[2]) = 0;  // 126

    // --- members, filled when the server starts -------------------------------
    QVResult (*GetTcpIpAddress)(char* buffer, std::uint32_t size, std::uint16_t* port) = nullptr;  // 1
    // Holds the second pointer's place. Without it FindObjectsInBox and the members after it would
    // move up by one pointer, 8 bytes in a 64-bit build.
    void* unusedMember2 = nullptr;                                                                  // 2
    ObjectList* (*FindObjectsInBox)(const QVVector* minimum, const QVVector* maximum) = nullptr;   // 3
    ObjectList* (*FindObjectsTouchingSphere)(const QVVector* centre, float radius) = nullptr;      // 4
    QVResult (*SetObjectRotationQuiet)(CQVObject* object, const QVRotation* rotation) = nullptr;   // 5
    QVResult (*GetLastCollision)(CollisionInfo* record) = nullptr;                                  // 6
    // Takes back a whole list, such as those the two Find calls and CreateObjectList return. Do
    // not touch the list or its links afterwards.
    QVResult (*RelinquishList)(ObjectList* list) = nullptr;                                         // 7
    ObjectList* (*CreateObjectList)() = nullptr;                                                    // 8
    ObjectLink* (*AddObjectToList)(ObjectList* list, CQVObject* object) = nullptr;                 // 9
    QVResult (*RemoveObjectFromList)(ObjectList* list, CQVObject* object) = nullptr;               // 10
    CServerClient* (*GetNextClient)(CServerClient* client) = nullptr;                               // 11
    // The records belong to the last restore, so walk them after RestoreObjects and do not keep
    // the pointers across another restore.
    SavedClientRecord* (*GetNextSavedClient)(SavedClientRecord* record) = nullptr;                  // 12
    bool (*IsSavedClientLocal)(SavedClientRecord* record) = nullptr;                                // 13
    bool (*GetSavedClientName)(SavedClientRecord* record, char* buffer, std::uint32_t size) = nullptr;  // 14
    CQVObject* (*GetSavedClientObject)(SavedClientRecord* record) = nullptr;                        // 15
    // Check the answer before passing it to SendToClient, where a null client means a broadcast to
    // all clients.
    CServerClient* (*GetClientByID)(std::uint32_t id) = nullptr;                                    // 16
    // Signed, while GetClientByID takes an unsigned id: a negative answer passed on would convert
    // to a huge one, -1 becoming 4294967295.
    std::int32_t (*GetClientID)(CServerClient* client) = nullptr;                                   // 17
    // At most size - 1 characters, terminated.
    QVResult (*GetClientName)(CServerClient* client, char* buffer, std::uint32_t size) = nullptr;   // 18
    // length counts the terminator: the name keeps length - 1 characters.
    QVResult (*SetClientName)(CServerClient* client, const char* name, std::uint32_t length) = nullptr;  // 19
    QVResult (*SetClientInfoFlags)(CServerClient* client, std::uint32_t flags) = nullptr;           // 20
    std::uint32_t (*GetClientInfoFlags)(CServerClient* client) = nullptr;                           // 21
    // Unlike SetClientData this takes no size, so the engine can keep only the pointer. The game
    // still owns what it points to and must keep it alive while it can be read back.
    QVResult (*SetClientUserData)(CServerClient* client, void* data) = nullptr;                     // 22
    void* (*GetClientUserData)(CServerClient* client) = nullptr;                                    // 23
    // When kicking clients during a walk, fetch the next client first, because the kicked record
    // may no longer be valid for GetNextClient.
    QVResult (*KickClient)(CServerClient* client) = nullptr;                                        // 24
    QVResult (*SetClientViewPos)(CServerClient* client, const QVVector* position) = nullptr;        // 25
    ObjectLink* (*GetNextObjectLink)(ObjectLink* link) = nullptr;                                   // 26
    // Bridges the engine's view of an object and the game's: most calls here take a CQVObject,
    // while the create calls return a CGameObject.
    CGameObject* (*HandleToGameObject)(CQVObject* object) = nullptr;                                // 27
    QVResult (*CreateInterObjectLink)(CQVObject* owner, CQVObject* other) = nullptr;                // 28
    QVResult (*CreateAttachment)(CQVObject* parent, CQVObject* child, const char* nodeName,
                                 const QVVector* offsetPosition, const QVRotation* offsetRotation,
                                 CAttachment** attachment) = nullptr;  // 29
    // Needs the attachment that CreateAttachment handed out; if the game did not keep it,
    // FindAttachment looks it up from the parent and child.
    QVResult (*RemoveAttachment)(CAttachment* attachment) = nullptr;                                // 30
    QVResult (*FindAttachment)(CQVObject* parent, CQVObject* child, CAttachment** attachment) = nullptr;  // 31
    CQVObject* (*GetNextObject)(CQVObject* object) = nullptr;                                       // 32
    CQVObject* (*GetNextInactiveObject)(CQVObject* object) = nullptr;                               // 33
    QVResult (*SetNextUpdate)(CQVObject* object, float seconds) = nullptr;                          // 34
    QVResult (*SetObjectDeactivation)(CQVObject* object, std::uint32_t state) = nullptr;            // 35
    // Returns the state itself, leaving no separate error code: a 1 here is kObjectInactive, not
    // QV_ERROR.
    std::uint32_t (*GetObjectDeactivation)(CQVObject* object) = nullptr;                            // 36
    QVResult (*SetBlockingPriority)(CQVObject* object, std::uint8_t priority) = nullptr;            // 37
    QVResult (*GetBlockingPriority)(CQVObject* object, std::uint8_t* priority) = nullptr;           // 38
    QVResult (*DriverExtension)(std::uintptr_t value) = nullptr;                                    // 39
    QVResult (*GetSessionName)(char* buffer, std::uint32_t size) = nullptr;                         // 40
    QVResult (*SetModelPlaying)(CQVObject* object, bool playing) = nullptr;                         // 41
    QVResult (*SaveObjects)(const char* fileName, ObjectList* list, std::uint32_t gameFlags,
                            std::uint32_t saveFlags) = nullptr;  // 42
    QVResult (*SaveObjectsToStream)(IOutStream* stream, ObjectList* list, std::uint32_t gameFlags,
                                    std::uint32_t saveFlags) = nullptr;  // 43
    // Takes no object list, unlike SaveObjects: what is restored comes from the file.
    QVResult (*RestoreObjects)(const char* fileName, std::uint32_t gameFlags, std::uint32_t restoreFlags) = nullptr;  // 44
    QVResult (*RestoreObjectsFromStream)(IInStream* stream, std::uint32_t gameFlags,
                                         std::uint32_t restoreFlags) = nullptr;  // 45
    QVResult (*LoadWorld)(const char* worldName, std::uint32_t loadFlags) = nullptr;                // 46
    // Takes no world name, so it acts on the world already loaded; call LoadWorld first.
    QVResult (*RunWorld)() = nullptr;                                                               // 47
    QVResult (*CallPacketHook)(std::uintptr_t value) = nullptr;                                     // 48
    std::uint32_t (*GetMaxConnections)() = nullptr;                                                 // 49
    // Hands out a pointer to const data instead of filling a buffer, so the caller must neither
    // change nor free it.
    QVResult (*GetGameInfo)(const void** data, std::uint32_t* length) = nullptr;                    // 50
    ClassData* (*GetClass)(const char* name) = nullptr;                                             // 51
    ClassData* (*GetObjectClass)(CQVObject* object) = nullptr;                                      // 52
    // Both arguments have the same type and the order matters: the class being asked about comes
    // first, the possible ancestor second.
    bool (*IsKindOf)(ClassData* cls, ClassData* base) = nullptr;                                    // 53
    // With no result code, a null return is the only sign of failure, so check it before using the
    // object.
    CGameObject* (*CreateObject)(ClassData* cls, ObjectCreateInfo* info) = nullptr;                 // 54
    CGameObject* (*CreateObjectProps)(ClassData* cls, ObjectCreateInfo* info, const char* properties) = nullptr;  // 55
    void (*DoNothing)() = nullptr;                                                                  // 56

protected:
    // Protected so that a game module can neither create the interface nor delete it through this
    // type. The destructor is not virtual and therefore takes no slot in the numbered table.
    IQVServer() = default;
    ~IQVServer() = default;
};
