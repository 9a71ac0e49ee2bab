#pragma once
// The MD5 message digest (RFC 1321), used only for the challenge-response
// login of the line protocol. Feed bytes with md5Add, then md5Finish.

#include <cstddef>
#include <cstdint>

struct Md5Context {
    uint32_t state[4];
    uint64_t bitCount;
    uint8_t block[64];
};

void md5Init(Md5Context& context);
void md5Add(Md5Context& context, const void* data, size_t length);
void md5Finish(Md5Context& context, uint8_t digest[16]);
