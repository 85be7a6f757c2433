// The loading log. Everything the program writes to the log's stream goes
// through here so that a row held back in plain mode is never overtaken.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base/base.h"

namespace qb {

ConsoleState Console;

namespace {

constexpr uint8_t kForegroundMask = 0x0F;
constexpr uint8_t kBackgroundMask = 0x70;
constexpr uint8_t kBlinkBit = 0x80;
constexpr int kMarkerStart = kMarkerColumn - 1;  // 0-based

// Console colour bits are blue 1, green 2, red 4, bright 8; ANSI orders them
// red 1, green 2, blue 4. The console's normal grey is the terminal's default.
void EmitColour(uint8_t attribute) {
  const uint8_t fg = attribute & kForegroundMask;
  if (fg == kConsoleNormal) {
    std::fputs("\x1b[39m", Console.Out);
    return;
  }
  const int ansi = (fg & 4 ? 1 : 0) | (fg & 2) | (fg & 1 ? 4 : 0);
  std::fprintf(Console.Out, "\x1b[%dm", (fg & 8 ? 90 : 30) + ansi);
}

void WritePendingRow() {
  if (!Console.RowPending) return;
  std::fwrite(Console.Row, 1, size_t(Console.RowLength), Console.Out);
  std::fputc('\n', Console.Out);
  Console.RowPending = false;
}

void Mark(const char* word, uint8_t colour) {
  if (Console.Terminal) {
    // Up one row, to column 71: the row just written.
    std::fprintf(Console.Out, "\x1b[1A\x1b[%dG[ ", kMarkerColumn);
    TextColor(colour);
    std::fputs(word, Console.Out);
    TextColor(kConsoleNormal);
    std::fputs(" ]\n", Console.Out);
    std::fflush(Console.Out);
    return;
  }
  // Plain: lay the marker over the held row as the console would, padding a
  // short row and overwriting a long one from column 71 on.
  if (!Console.RowPending) {
    Console.RowLength = 0;
    Console.RowPending = true;
  }
  char marker[16];
  const int n = std::snprintf(marker, sizeof marker, "[ %s ]", word);
  while (Console.RowLength < kMarkerStart) Console.Row[Console.RowLength++] = ' ';
  std::memcpy(Console.Row + kMarkerStart, marker, size_t(n));
  if (Console.RowLength < kMarkerStart + n) Console.RowLength = kMarkerStart + n;
  WritePendingRow();
  std::fflush(Console.Out);
}

}  // namespace

bool ConsoleIsTerminal(std::FILE* out) {
  if (!isatty(fileno(out))) return false;
  const char* term = std::getenv("TERM");
  return !(term && std::strcmp(term, "dumb") == 0);
}

void ConsoleInit(std::FILE* out, bool terminal) {
  Console = ConsoleState{};
  Console.Out = out;
  Console.Terminal = terminal;
  Console.Attribute = kConsoleNormal;
}

void LogRow(std::string_view text) {
  if (Console.Terminal) {
    std::fwrite(text.data(), 1, text.size(), Console.Out);
    std::fputc('\n', Console.Out);
    std::fflush(Console.Out);
    return;
  }
  WritePendingRow();
  const size_t n = text.size() < size_t(kConsoleRowCapacity) ? text.size() : size_t(kConsoleRowCapacity);
  std::memcpy(Console.Row, text.data(), n);
  Console.RowLength = int(n);
  Console.RowPending = true;
}

void LogDone() { Mark("DONE", kConsoleGreen); }
void LogError() { Mark("ERROR", kConsoleRed); }

uint8_t TextAttribute(uint8_t current, uint8_t colour) {
  if (colour > kForegroundMask) colour = uint8_t((colour & kForegroundMask) | kBlinkBit);
  return uint8_t((current & kBackgroundMask) | colour);
}

void TextColor(uint8_t colour) {
  Console.Attribute = TextAttribute(Console.Attribute, colour);
  if (Console.Terminal) EmitColour(Console.Attribute);
}

void ConsoleFlush() {
  WritePendingRow();
  std::fflush(Console.Out);
}

}  // namespace qb
