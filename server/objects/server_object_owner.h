// The owner of every server object: how shared object code reaches the
// server's world tree, physics world, object manager and replication.
#pragma once

class IObjectOwner;

// Made on first use, destroyed at exit; every answer comes from the server
// that runs (none without one).
IObjectOwner& sm_GetServerObjectOwner();
