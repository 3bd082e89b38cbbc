// The object classes of this library, made known to the object manager.
#pragma once

// Camera, custom-render and light; object managers made after the call build
// them. The world library adds the world model and the container.
void obj_RegisterObjectClasses();
