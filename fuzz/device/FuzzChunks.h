#pragma once

// The fuzzer's input as what successive reads of a line return: a zero byte
// ends a chunk (an empty chunk is a read that times out) and two zero bytes
// stand for one zero byte of data. Once the chunks are used up every read
// times out.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

class FuzzChunks
{
public:
    void feed(const uint8_t* data, size_t size)
    {
        std::string chunk;
        for (size_t i = 0; i < size; ++i) {
            if (data[i] != 0) {
                chunk += char(data[i]);
                continue;
            }
            if (i + 1 < size && data[i + 1] == 0) {
                chunk += '\0';
                ++i;
                continue;
            }
            m_chunks.push_back(chunk);
            chunk.clear();
        }
        if (!chunk.empty())
            m_chunks.push_back(chunk);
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
