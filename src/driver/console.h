// The loading log: rows of text with "[ DONE ]" / "[ ERROR ]" markers at
// column 71 of the row just written, as the show's console wrote them.
//
// On a terminal the markers are placed with ANSI cursor moves and coloured;
// anywhere else (a pipe, a file) a row is held back until its marker, or the
// next row, is known, so the marker lands on its own row as plain text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace qb {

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

}  // namespace qb
