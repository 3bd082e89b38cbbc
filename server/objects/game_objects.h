// Game objects in the pools of their classes.
#pragma once

struct ClassData;
class CGameObject;

// The first free element of the class's pool (which grows by one element
// when none is free), its CGameObject part zeroed and the class's construct
// function run; null for a null class, a class without a construct function
// (itself or inherited), or when the pool cannot grow.
CGameObject* sm_AllocGameObject(ClassData* cls);
// Runs the class's destruct function and puts the object back first on the
// pool's free list. Nothing for a null class or object.
void sm_FreeGameObject(ClassData* cls, CGameObject* object);
