#ifndef JSONREPEATEDKEY_H
#define JSONREPEATEDKEY_H

#include <QByteArray>

// Finds a key that one JSON object holds twice. Qt's JSON parser keeps the memory of the first of
// two equal keys whose value is an array or an object, so every reader of outside JSON asks this
// first and refuses such a text.
class JsonRepeatedKey
{
public:
    // True when some object of the UTF-8 text holds a key twice (keys compared after unescaping).
    // Also true when the text cannot be read through to its end (not JSON, or JSON that this
    // check reads more strictly than Qt: an unpaired surrogate escape, a raw control character
    // in a string), since a repeat after that point cannot be ruled out.
    static bool find(const QByteArray &text);

    // What find() found: no repeat, a key repeated before any point that the check cannot read,
    // or a text that it cannot read through (with no repeat before that point).
    enum class Finding { None, RepeatedKey, Unreadable };
    static Finding examine(const QByteArray &text);
};

#endif // JSONREPEATEDKEY_H
