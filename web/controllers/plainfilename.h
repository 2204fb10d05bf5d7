// PlainFileName: the rule for a name that request values or table rows make into a file path.
// Such a name must name an entry directly inside its directory, so it can never lead outside.
#ifndef PLAINFILENAME_H
#define PLAINFILENAME_H

#include <QString>

class PlainFileName
{
public:
    // True when name is not empty, is neither "." nor "..", and holds no "/" and no NUL
    // character (a NUL would cut the name short on its way to the file system).
    static bool isPlain(const QString &name);
};

#endif // PLAINFILENAME_H
