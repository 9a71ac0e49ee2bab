#pragma once
// Result codes of the framed line-protocol library. They are numbers of the
// program's status-code table (kest::Status, where their texts live), written
// out here so that this library needs nothing from the core library. Any
// other number a transaction returns is an error the unit itself reported.

enum LinkResult : int {
    LinkOk = 0,
    LinkInvalidCommand = 1,      // no command begun, or the frame overran 256 bytes
    LinkBadChecksum = 3,         // the unit's own error: it did not accept the frame
    LinkTimedOut = 4,            // no matching reply in time
    LinkCommunicationFailed = 5, // a read or write callback failed
    LinkInvalidOperation = 6,    // a transaction started from inside a callback
    LinkUnknownError = 20,       // an error frame whose number reads as 0
    LinkOutOfMemory = 32,        // the frame buffer or the cache could not be allocated
    LinkUnauthorized = 33,       // login refused or not possible
    LinkInvalidParameter = 100,  // a cache lookup missed
};
