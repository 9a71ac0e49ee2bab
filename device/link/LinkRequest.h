#pragma once
// How the browser and the session send their requests.

#include "device/link/LinkClient.h"

// `command`, except that a request refused because one of the client's
// callbacks is running also leaves 6 in lastError: the browser and the
// session report lastError, which must never be an older success.
int linkRequest(LinkClient& client, const char** reply, int timeoutMs, const char* command, const char* arg1 = nullptr,
                const char* arg2 = nullptr, const char* arg3 = nullptr);
