#pragma once

// The texts of the error numbers an SCPI instrument reports: the standard's
// negative numbers and the Tarn units' own 201 to 203.

// The text of the error number; "Unknown error" for a number not listed.
const char* scpiErrorText(int number);
