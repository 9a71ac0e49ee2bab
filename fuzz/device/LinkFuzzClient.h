#pragma once

// A line-protocol client whose unit is the fuzzer's input: requests go
// nowhere, reads take the input's chunks. The buffer has the size the T3
// interface gives its client.

#include "FuzzChunks.h"

#include "device/link/LinkClient.h"

#include <cstddef>
#include <cstdint>

struct LinkFuzzClient {
    static constexpr size_t kBufferBytes = 65536;

    LinkFuzzClient(const uint8_t* data, size_t size)
    {
        chunks.feed(data, size);
        setUserData(client, this);
        setBuffer(client, kBufferBytes, nullptr);
    }

    static bool write(void*, const char*, int) { return true; }
    static int read(void* context, char* buffer, int maxLength, int)
    {
        return static_cast<LinkFuzzClient*>(context)->chunks.read(buffer, maxLength);
    }

    FuzzChunks chunks;
    LinkClient client{&LinkFuzzClient::write, &LinkFuzzClient::read};
};
