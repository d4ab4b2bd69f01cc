// Pieces of the infrastructure transport shared by its files.
#pragma once
#include <cstdint>

#include "netrelay/net_core.h"

// The calling thread's socket error number as a library result code.
int32_t netrelayMapErrno();
int32_t netrelayMapErrnoValue(int error);
// Closes a platform socket and answers `result` (the mapped error of a failed opening step).
int32_t netrelayInetAbandon(int handle, int32_t result);
// Stores a new record for an opened handle in *out, or closes the handle and answers 3.
int32_t netrelayInetAdopt(NetSocket** out, uint32_t kind, int handle);
uint16_t netrelayChecksum(const void* bytes, uint32_t length);
// Echo transport steps.
int32_t netrelayEchoSendOne(NetSocket* socket, NetMsg* msg);
int32_t netrelayEchoRecvOne(NetSocket* socket, NetMsgHeader* header, uint8_t* buffer, int32_t* lastError);
