#pragma once
// A scripted unit behind a fake peer: answers each request by its command
// and arguments, so browser and login tests can state what the unit knows.

#include "FakePeer.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

struct FakeUnit {
    PeerClient line;
    std::vector<ParsedRequest> requests;
    // Answers by request key: the command and its arguments joined by " ".
    // A missing key gets no answer (the request times out).
    std::map<std::string, std::string> replies;
    // Consulted first; returns true when it queued an answer itself.
    std::function<bool(FakeUnit&, const ParsedRequest&)> custom;

    FakeUnit()
    {
        line.peer.respond = [this](FakePeer& peer, const std::string& frame) {
            const ParsedRequest request = parseRequest(frame);
            requests.push_back(request);
            if (custom && custom(*this, request))
                return;
            const auto found = replies.find(key(request));
            if (found != replies.end())
                peer.incoming.push_back(replyFrame(request.sequence, '=', found->second));
        };
    }

    static std::string key(const ParsedRequest& request)
    {
        std::string text = request.command;
        for (const std::string& arg : request.args)
            text += " " + arg;
        return text;
    }

    void answer(const ParsedRequest& request, char type, const std::string& payload)
    {
        line.peer.incoming.push_back(replyFrame(request.sequence, type, payload));
    }

    std::vector<std::string> requestKeys() const
    {
        std::vector<std::string> keys;
        for (const ParsedRequest& r : requests)
            keys.push_back(key(r));
        return keys;
    }
};
