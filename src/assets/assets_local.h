// Private to the asset readers: the status builders every reader uses for its
// one-line messages, the opening of a data file, a bounds-checked cursor that
// reads a file (or a file's bytes in memory) as it is parsed, with the seek
// and read failures of the show's files, and the decimal conversions of the
// text formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
// Data files
// ---------------------------------------------------------------------------

// A data file open for reading. Only a regular file is opened: a folder, a
// named pipe or a device is refused as it is met (a pipe would hold the
// start-up for ever), and a name that leads nowhere says whether it is the
// file or the data folder that is missing.
struct DataFile {
  UniqueFd Fd;
  uint64_t Size = 0;
  std::string Path;  // as resolved, for messages
};
Status OpenDataFile(std::string_view showName, DataFile& out);

// The whole file in memory, for the text format, which the show reads to its
// end.
struct FileBytes {
  std::unique_ptr<uint8_t[]> Data;
  size_t Size = 0;
  std::string Path;  // as resolved, for messages
};
Status ReadWholeFile(std::string_view showName, FileBytes& out);

// ---------------------------------------------------------------------------
// File cursor
// ---------------------------------------------------------------------------

// The bytes of an open file a cursor read last. A reader takes only what it
// parses, in pieces of at least kCursorWindowBytes, so a file far larger
// than its format needs costs no more than one that fits.
constexpr size_t kCursorWindowBytes = 64 * 1024;
struct FileWindow {
  int Fd = -1;
  uint64_t Start = 0;  // the file offset of Bytes[0]
  std::vector<uint8_t> Bytes;
};

// Seeks past the end fail (run-time error 156), reads past it are short
// (run-time error 100), as they are on the files the show opens. The bytes
// are the file's in memory (Data: the fuzzers' form), or read from Window's
// file as the cursor moves.
struct ByteCursor {
  const uint8_t* Data;
  size_t Size;  // of the file
  size_t Position;
  std::string_view File;  // for messages
  FileWindow* Window = nullptr;
};

// A cursor over the open file, reading through `window`.
ByteCursor FileCursor(const DataFile& file, FileWindow& window);

Status CursorSeek(ByteCursor& c, int64_t offset, std::string_view what);
// On success *bytes points at count bytes, valid until the cursor reads again.
Status CursorRead(ByteCursor& c, size_t count, const uint8_t** bytes, std::string_view what);
// Looks at most `limit` bytes ahead for `terminator` without moving the
// cursor: true with *length the bytes before it; false when it is not that
// near, with *length the bytes looked at (all that is left, when the file
// ends first). A failed read of the file counts as its end.
bool CursorFind(ByteCursor& c, uint8_t terminator, size_t limit, size_t* length);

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
// Whether the text follows ConvertInteger's grammar, whatever its value: a
// false from ConvertInteger on such a text means the value is out of range.
bool IsDecimalInteger(std::string_view text);
// Leading blanks and tabs, an optional sign, digits with an optional point
// and fraction, an optional exponent (E or e, optional sign, digits). False
// for anything else, or for a value a 32-bit float cannot hold (overflow).
bool ConvertReal(std::string_view text, double* value);

}  // namespace qb
