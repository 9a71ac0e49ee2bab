#pragma once
// An in-memory peer behind the two callbacks of a LinkClient: it records
// every frame written, hands out queued byte chunks one per read, and can be
// scripted to answer each request as it is written.

#include "device/link/LinkClient.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// A request frame taken apart: "\{" command ["#" seq] ("," arg)* ["|" check] "}".
struct ParsedRequest {
    std::string command;
    int sequence = -1; // -1: no sequence field
    std::vector<std::string> args;
    std::vector<bool> quoted;
    bool hasCheck = false;
    bool checkOk = false;
};

inline ParsedRequest parseRequest(const std::string& frame)
{
    ParsedRequest r;
    if (frame.size() < 3 || frame.compare(0, 2, "\\{") != 0 || frame.back() != '}')
        return r;
    std::string body = frame.substr(2, frame.size() - 3);
    const size_t bar = body.size() >= 3 ? body.size() - 3 : std::string::npos;
    if (bar != std::string::npos && body[bar] == '|') {
        r.hasCheck = true;
        unsigned check = 0;
        for (size_t i = 0; i < bar; ++i)
            check ^= static_cast<unsigned char>(body[i]);
        r.checkOk = std::stoul(body.substr(bar + 1), nullptr, 16) == check;
        body.resize(bar);
    }
    size_t i = 0;
    while (i < body.size() && body[i] != ',' && body[i] != '#')
        r.command += body[i++];
    if (i < body.size() && body[i] == '#') {
        r.sequence = static_cast<int>(std::stoul(body.substr(i + 1, 2), nullptr, 16));
        i += 3;
    }
    while (i < body.size() && body[i] == ',') {
        ++i;
        std::string arg;
        const bool quoted = i < body.size() && body[i] == '"';
        if (quoted) {
            for (++i; i < body.size() && body[i] != '"'; ++i) {
                if (body[i] == '\\' && i + 1 < body.size()) {
                    const char e = body[++i];
                    arg += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
                } else {
                    arg += body[i];
                }
            }
            ++i; // closing quote
        } else {
            while (i < body.size() && body[i] != ',')
                arg += body[i++];
        }
        r.args.push_back(arg);
        r.quoted.push_back(quoted);
    }
    return r;
}

// A reply frame: "[", "#" seq (seq >= 0), type, payload, "|" check, "]" CR LF.
inline std::string replyFrame(int sequence, char type, const std::string& payload, bool withCheck = true,
                              int checkDelta = 0)
{
    std::string inner;
    if (sequence >= 0) {
        char field[8];
        std::snprintf(field, sizeof field, "#%02X", sequence & 0xFF);
        inner += field;
    }
    inner += type;
    inner += payload;
    std::string frame = "[" + inner;
    if (withCheck) {
        unsigned check = 0;
        for (char c : inner)
            check ^= static_cast<unsigned char>(c);
        char field[8];
        std::snprintf(field, sizeof field, "|%02X", (check + checkDelta) & 0xFF);
        frame += field;
    }
    return frame + "]\r\n";
}

struct FakePeer {
    std::vector<std::string> written;
    std::deque<std::string> incoming; // one chunk per read
    std::vector<int> readTimeouts;
    // Called after every write, e.g. to queue the answer to the request.
    std::function<void(FakePeer&, const std::string&)> respond;
    bool failWrites = false;
    bool failReads = false;
    // A chunk handed out on every read once the queue is empty (a chatty or
    // noisy line); the read cap keeps a runaway loop from hanging the test.
    std::string endless;
    long reads = 0;
    long readCap = 5'000'000;

    static bool write(void* context, const char* data, int length)
    {
        auto& peer = *static_cast<FakePeer*>(context);
        if (peer.failWrites)
            return false;
        peer.written.emplace_back(data, static_cast<size_t>(length));
        if (peer.respond)
            peer.respond(peer, peer.written.back());
        return true;
    }

    static int read(void* context, char* buffer, int maxLength, int timeoutMs)
    {
        auto& peer = *static_cast<FakePeer*>(context);
        if (peer.readTimeouts.size() < 1000)
            peer.readTimeouts.push_back(timeoutMs);
        if (peer.failReads || ++peer.reads > peer.readCap)
            return -1;
        if (peer.incoming.empty() && !peer.endless.empty())
            peer.incoming.push_back(peer.endless);
        if (peer.incoming.empty())
            return 0;
        std::string& chunk = peer.incoming.front();
        const size_t n = std::min(chunk.size(), static_cast<size_t>(maxLength));
        std::memcpy(buffer, chunk.data(), n);
        chunk.erase(0, n);
        if (chunk.empty())
            peer.incoming.pop_front();
        return static_cast<int>(n);
    }

    void attach(LinkClient& client) { setUserData(client, this); }
};

// A client wired to a fake peer.
struct PeerClient {
    FakePeer peer;
    LinkClient client{&FakePeer::write, &FakePeer::read};
    PeerClient() { peer.attach(client); }
};
