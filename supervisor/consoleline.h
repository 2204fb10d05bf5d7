// ConsoleLine: one line of the supervisor's standard output, in the local 8-bit encoding,
// followed by a line end and a flush, so that whoever reads the output sees each line at once.
#ifndef CONSOLELINE_H
#define CONSOLELINE_H

#include <QString>

class ConsoleLine
{
public:
    static void print(const QString &text);
};

#endif // CONSOLELINE_H
