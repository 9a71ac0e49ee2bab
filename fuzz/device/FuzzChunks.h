#pragma once

// The fuzzer's input as what successive reads of a line return. A zero byte
// is an escape: 00 00 stands for one zero byte of data, 00 01 for a read
// that times out (anywhere: a device falls silent after any data), 00 02
// ends a chunk, and a zero before any other byte (or at the end) ends the
// chunk too, that byte beginning the next one. Once the chunks are used up
// every read times out.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

class FuzzChunks
{
public:
    static constexpr uint8_t kEscape = 0x00;
    static constexpr uint8_t kTimeOut = 0x01;
    static constexpr uint8_t kChunkEnd = 0x02;

    void feed(const uint8_t* data, size_t size)
    {
        std::string chunk;
        const auto endChunk = [&] {
            if (!chunk.empty())
                m_chunks.push_back(chunk);
            chunk.clear();
        };
        for (size_t i = 0; i < size; ++i) {
            if (data[i] != kEscape) {
                chunk += char(data[i]);
                continue;
            }
            const bool coded = i + 1 < size;
            if (coded && data[i + 1] == kEscape) {
                chunk += '\0';
                ++i;
                continue;
            }
            endChunk();
            if (coded && data[i + 1] == kTimeOut) {
                m_chunks.push_back(std::string()); // an empty chunk: nothing comes
                ++i;
            } else if (coded && data[i + 1] == kChunkEnd) {
                ++i;
            }
        }
        endChunk();
    }

    // Copies at most maxBytes of the next chunk into out: the count, 0 for a
    // time-out.
    int read(char* out, int maxBytes)
    {
        if (m_chunks.empty() || maxBytes <= 0)
            return 0;
        std::string& next = m_chunks.front();
        const size_t count = next.size() < size_t(maxBytes) ? next.size() : size_t(maxBytes);
        next.copy(out, count);
        next.erase(0, count);
        if (next.empty())
            m_chunks.pop_front();
        return int(count);
    }

private:
    std::deque<std::string> m_chunks;
};
