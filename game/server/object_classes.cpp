// The sample game's object classes: a base class every game object derives
// from, and a prop that inherits its construction.
#include "game/server/game_server.h"

namespace {

struct GameBaseObject {
    void* engineObject;
    std::uint32_t gameFlags;
};

struct PropObject {
    GameBaseObject base;
    float health;
};

void ConstructGameBase(void* object) {
    *static_cast<GameBaseObject*>(object) = GameBaseObject{};
    gs_GetCallRecord().Add("construct");
}

void DestructGameBase(void*) { gs_GetCallRecord().Add("destruct"); }

ClassDef g_gameBase = {
    "GameBase", 0, nullptr, kClassFlagNotFromWorld, ConstructGameBase, DestructGameBase, {0, 0}, 0, nullptr,
    sizeof(GameBaseObject), {nullptr, nullptr},
};
ClassDef g_prop = {
    "Prop", 0, &g_gameBase, 0, nullptr, nullptr, {0, 0}, 0, nullptr, sizeof(PropObject), {nullptr, nullptr},
};

ClassDef* g_classes[] = {&g_gameBase, &g_prop};

}  // namespace

ClassDef** gs_GetClasses(std::uint32_t* count) {
    *count = static_cast<std::uint32_t>(sizeof(g_classes) / sizeof(g_classes[0]));
    return g_classes;
}
