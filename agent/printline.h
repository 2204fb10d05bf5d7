// printLine: one progress or error line of the agent on standard output, flushed at once for the
// supervisor.
#ifndef PRINTLINE_H
#define PRINTLINE_H

void printLine(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif // PRINTLINE_H
