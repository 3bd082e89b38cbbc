// Packets and bit streams: storage, writer and reader in one include.
#pragma once

#include "net/packet_data.h"
#include "net/packet_reader.h"
#include "net/packet_writer.h"
