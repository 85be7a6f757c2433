// Base: what the other modules share, below all of them and depending on
// none: the one status every failure is reported with and the exit codes it
// carries, the loading log, the monotonic clock, the PNG writer of the
// presented pictures, and what every module that names or writes files
// needs (names escaped for messages, owned descriptors, output folders).
//
// A module never ends the program and never prints its failures: it returns
// a Status, and the driver decides to print the message and end with the
// code. (The capture writes its own progress and summary to stderr; so does
// the screenshot key, which has nobody to return to.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qb {

// ---------------------------------------------------------------------------
// Status and exit codes
// ---------------------------------------------------------------------------

// The run-time error numbers a failed read ends the show with, as the show's
// own run-time library numbered them.
constexpr int kErrFileNotFound = 2;
constexpr int kErrShortRead = 100;
constexpr int kErrSeekFailed = 156;
constexpr int kErrOutOfMemory = 203;
// The program's other exit codes (64 and 65 as sysexits.h numbers them).
constexpr int kErrBadData = 65;        // a file breaks a limit of its format
constexpr int kExitOutput = 1;         // an output file could not be written (a picture, frames, a video, a pack)
constexpr int kExitUsage = 64;         // bad command line
constexpr int kExitNoDisplay = 69;     // no window could be opened (EX_UNAVAILABLE)
constexpr int kExitInterrupted = 130;  // 128 + SIGINT, as shells report it
constexpr int kExitDataCheck = kErrBadData;  // --check-data found the pack not sound (EX_DATAERR)

struct Status {
  int Code = 0;         // 0 on success, else the exit code the program ends with
  std::string Message;  // one line: what failed (the file as the user would type it) and why
  bool ok() const { return Code == 0; }
};

// The one out-of-memory status: "out of memory: <what> could not be allocated".
Status OutOfMemory(std::string_view what);

// Flushes and closes standard output, for the runs whose standard output is
// what was asked for (the hashes, the bench's report, the help): fails with
// kExitOutput when any of it was not written (a full disk, /dev/full). A
// standard output closed from the start and never written to is no failure.
Status CloseStandardOutput();

constexpr double kBytesPerMiB = 1024.0 * 1024.0;

// Text as a one-line message shows it: a control character, which would
// break the line or steer the terminal, as \xNN. File names and arguments go
// through it wherever a message quotes them.
std::string Shown(std::string_view text);

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

// A file descriptor owned: closed when it goes out of scope or is replaced,
// moved and never copied, so that no path out of a function leaks one.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor held, if any, and holds fd instead.
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// The folder an output file goes into ("." for a bare name).
std::string FolderOf(const std::string& file);
// Before any work is done for it: fails with kExitOutput when the folder of
// an output file is missing or is not a folder.
Status CheckOutputFolder(const std::string& file);

// ---------------------------------------------------------------------------
// Loading log: rows of text with "[ DONE ]" / "[ ERROR ]" markers at column
// 71 of the row just written, as the show's console wrote them.
//
// On a terminal the markers are placed with ANSI cursor moves and coloured;
// anywhere else (a pipe, a file) a row is held back until its marker, or the
// next row, is known, so the marker lands on its own row as plain text.
// ---------------------------------------------------------------------------

constexpr int kMarkerColumn = 71;        // 1-based column of the "[" of a marker
constexpr int kConsoleRowCapacity = 256; // longer rows are cut (none comes close)
constexpr uint8_t kConsoleNormal = 7;    // light grey: the console's normal text
constexpr uint8_t kConsoleGreen = 2;
constexpr uint8_t kConsoleRed = 4;

struct ConsoleState {
  std::FILE* Out;
  bool Terminal;       // ANSI cursor moves and colours
  uint8_t Attribute;   // console text attribute: low nibble text, 0x70 background, 0x80 blink
  bool RowPending;     // plain mode: Row holds the last row, not yet written
  int RowLength;
  char Row[kConsoleRowCapacity];
};
extern ConsoleState Console;

// Terminal: whether out is a terminal (and TERM is not "dumb").
void ConsoleInit(std::FILE* out, bool terminal);
bool ConsoleIsTerminal(std::FILE* out);

// Writes one row followed by a line break.
void LogRow(std::string_view text);
// Marks the row written last.
void LogDone();
void LogError();
// (current attribute AND 0x70) OR colour; a colour above 15 keeps its low four
// bits and gains the blink bit 0x80.
void TextColor(uint8_t colour);
uint8_t TextAttribute(uint8_t current, uint8_t colour);
// Writes a held-back row and flushes the stream.
void ConsoleFlush();

// ---------------------------------------------------------------------------
// Clock
// ---------------------------------------------------------------------------

// Nanoseconds of a clock that never steps backwards.
int64_t MonotonicNs();
// Nanoseconds of processor time the calling thread has used: what a frame
// costs, without the time the scheduler gave other programs on a busy machine.
int64_t ThreadCpuNs();

// ---------------------------------------------------------------------------
// PNG writer: 8-bit RGB, the Sub filter, zlib at its fastest level. All its
// buffers are static (room for the presented picture, 640x480 or the eyes
// side by side at 1280x480) and the zlib stream is reset, not rebuilt,
// between pictures, so writing a frame allocates nothing.
// ---------------------------------------------------------------------------

constexpr int kPngMaxWidth = 1280;
constexpr int kPngMaxHeight = 480;

// Writes a picture of width x height 32-bit pixels (memory bytes blue, green,
// red and a fourth byte that is dropped) to path. Fails with kExitOutput and
// a message naming the file and the cause; a failed write leaves nothing
// under the name (a plain file is written as path.part and renamed).
Status WritePng(const uint32_t* picture, int width, int height, const char* path);

}  // namespace qb
