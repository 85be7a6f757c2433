// Private to the asset readers: the status builders every reader uses for its
// one-line messages, a bounds-checked cursor that gives an in-memory file the
// seek and read failures of a real one, whole-file reads, and the decimal
// conversions of the text formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "assets/assets.h"

namespace qb {

// ---------------------------------------------------------------------------
// Status messages: "<file>: <what went wrong>: <expected and found>"
// ---------------------------------------------------------------------------

Status StatusOk();
Status StatusNotFound(std::string_view file);
Status StatusOpenFailed(std::string_view file, std::string_view reason);
// count bytes were wanted from offset, the file holds size bytes in all.
Status StatusShortRead(std::string_view file, uint64_t size, uint64_t count, uint64_t offset,
                           std::string_view what);
Status StatusSeekFailed(std::string_view file, int64_t offset, uint64_t size,
                            std::string_view what);
// what: the storage that could not be had, e.g. "1000 bytes to hold the file".
Status StatusOutOfMemory(std::string_view file, std::string_view what);
// MeshInit for an object read from `file`: its failure names the file.
Status InitMesh(MeshObject& m, uint8_t shadingMode, std::string_view file);
Status StatusBadData(std::string_view file, std::string_view problem);

// Text taken from a file, made safe for a one-line message: at most a few
// dozen characters, control and non-ASCII bytes written as \xNN.
std::string QuoteFileText(std::string_view text);

// ---------------------------------------------------------------------------
// File names
// ---------------------------------------------------------------------------

struct ResolvedName {
  std::string Path;    // the name on this machine, '/'-separated; empty if rejected
  std::string Reason;  // why a name was rejected
};
ResolvedName ResolveShowName(std::string_view showName);

// ---------------------------------------------------------------------------
// Whole-file reads (the text and record formats are parsed from memory)
// ---------------------------------------------------------------------------

struct FileBytes {
  std::unique_ptr<uint8_t[]> Data;
  size_t Size = 0;
  std::string Path;  // as resolved, for messages
};
Status ReadWholeFile(std::string_view showName, FileBytes& out);

// ---------------------------------------------------------------------------
// In-memory file cursor
// ---------------------------------------------------------------------------

// Seeks past the end fail (run-time error 156), reads past it are short
// (run-time error 100), as they are on the files the show opens.
struct ByteCursor {
  const uint8_t* Data;
  size_t Size;
  size_t Position;
  std::string_view File;  // for messages
};

Status CursorSeek(ByteCursor& c, int64_t offset, std::string_view what);
// On success *bytes points at count bytes inside the data.
Status CursorRead(ByteCursor& c, size_t count, const uint8_t** bytes, std::string_view what);

// Little-endian fields of a record.
int16_t ReadInt16(const uint8_t* p);
int32_t ReadInt32(const uint8_t* p);
float ReadFloat32(const uint8_t* p);

// ---------------------------------------------------------------------------
// Decimal text
// ---------------------------------------------------------------------------

// Leading blanks and tabs, an optional sign, then only decimal digits to the
// end of the text. False for anything else, or for a value outside int16_t
// (the text formats keep their counts and indices in 16 bits).
bool ConvertInteger(std::string_view text, int16_t* value);
// Leading blanks and tabs, an optional sign, digits with an optional point
// and fraction, an optional exponent (E or e, optional sign, digits). False
// for anything else, or for a value a 32-bit float cannot hold (overflow).
bool ConvertReal(std::string_view text, double* value);

}  // namespace qb
