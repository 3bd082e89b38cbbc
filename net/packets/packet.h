// Packets and bit streams: storage, writer and reader in one include.
#pragma once

#include "net/packets/packet_data.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
