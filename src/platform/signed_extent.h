// How much of a program file its signature vouches for. A signature is added
// to a program file as a certificate table at the file's end, which the
// security entry of the header's data directory points at. The signature
// covers every byte in front of the table and none behind its start, so for
// this program the file ends where the table starts: the archive, its script
// and the message block are looked for only in front of it, and bytes hidden
// in the table's padding are never read.
//
// No operating-system service: the same rule serves the stub and the tool
// that reads a finished setup.exe back.
#pragma once
#include <cstddef>
#include <cstdint>

enum class SignedExtent {
  Unsigned,  // no certificate table: the whole file counts
  Signed,    // the file counts up to the table's start
  // The table is not the last thing in the file, does not lie within it, or
  // holds more than its certificates and their alignment: the file was
  // changed after it was signed.
  Changed,
};

// Fills buffer from position; returns the bytes read, 0 or less past the end
// or on failure.
using ExtentReader = int (*)(void* source, int64_t position, uint8_t* buffer, size_t size);

// Reads the headers of a file of fileLength bytes (and the certificate
// table's entry headers, when it has one). *contentLength is where the file
// ends for every reader of it: the table's start when Signed, else fileLength.
// A file that is not a program (no MZ and PE headers) is Unsigned.
SignedExtent FindSignedExtent(ExtentReader read, void* source, int64_t fileLength, int64_t* contentLength);
