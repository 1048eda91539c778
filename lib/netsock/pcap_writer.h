// Records datagrams as pcap (link type raw IPv4) into the file named by
// VARROW_NET_PCAP: one writer per process, shared by every socket.
#pragma once
#include <cstddef>

#include "lib/netsock/datagram_socket.h"

namespace netsock {

// Appends one datagram from `from` to `to`; does nothing when no file is set.
void RecordDatagram(const Endpoint& from, const Endpoint& to, const void* data, size_t size);

}  // namespace netsock
