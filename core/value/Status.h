#pragma once
// The program's one numbered table of status codes. Device protocols, the
// settings store, the evaluator, the file readers and the scripting layer
// report failures with these codes.

namespace kest {

enum Status : int {
    StatusOk = 0,
    StatusInvalidCommand = 1,
    StatusInsufficientArguments = 2,
    StatusBadChecksum = 3,
    StatusTimedOut = 4,
    StatusCommunicationFailed = 5,
    StatusInvalidOperation = 6,
    StatusUnknownError = 20,
    StatusException = 21,
    StatusUnsupported = 22,
    StatusNotImplemented = 23,
    StatusNullReference = 24,
    StatusNotFound = 25,
    StatusFileNotFound = 26,
    StatusInvalidFileFormat = 27,
    StatusDirectoryNotFound = 28,
    StatusInvalidDirectory = 29,
    StatusAborted = 30,
    StatusEndOfFile = 31,
    StatusOutOfMemory = 32,
    StatusUnauthorized = 33,
    StatusCompileError = 40,
    StatusRuntimeError = 41,
    StatusUndefinedFunction = 42,
    StatusTooManyArguments = 43,
    StatusInvalidArguments = 44,
    StatusNotAFunction = 45,
    StatusOutOfRange = 60,
    StatusDivideByZero = 61,
    StatusExponentError = 62,
    StatusNaN = 63,
    StatusUnitsMismatch = 64,
    StatusTypeMismatch = 65,
    StatusFailedToConnect = 80,
    StatusNotConnected = 81,
    StatusConnectionClosed = 82,
    StatusPortIsBusy = 84,
    StatusAddressNotFound = 85,
    StatusInvalidParameter = 100,
    StatusInvalidArgument = 101,
    StatusReadonlyParameter = 102,
    StatusInvalidNvdbPath = 110,
    StatusFileRecordCorrupt = 301,
    StatusFileChecksumFailed = 302,
    StatusFileRecordInvalid = 303,
    StatusFileIncomplete = 304,
    StatusTooManyRetries = 310,
    StatusCancelledByClient = 311,
    StatusSynchronizationError = 312,
    StatusUnsupportedRequest = 313,
    StatusTransferComplete = 314,
    StatusMemoryEraseFailed = 320,
    StatusMemoryWriteFailed = 321,
    StatusFlashChecksumMismatch = 322,
};

// The table's text for a code; null for a code that has no text (83 and
// every code not in the table).
const char* errorText(int code);

} // namespace kest
