#pragma once
// The standard error stream as a terminal, for a progress line that rewrites
// itself in place.

namespace platform {

// Whether standard error is a terminal.
bool StderrIsTerminal();
// Its width in columns; 80 when it does not say.
int StderrColumns();
// Writes text over the current line of standard error, cut to the width,
// and clears the rest of that line; an empty text clears it.
void RedrawStderrLine(const char* text);

}  // namespace platform
