// TokenNumber: a number that fills its whole token, in the C form (a decimal point) whatever the
// process's locale. The instrument's data files are read with it.
#ifndef TOKENNUMBER_H
#define TOKENNUMBER_H

#include <charconv>
#include <system_error>

class TokenNumber
{
public:
    // True, with value set, when [begin, end) is one number of T and nothing more; false, with
    // value untouched, otherwise (also when the number does not fit T).
    template <typename T>
    static bool parse(const char *begin, const char *end, T &value)
    {
        const std::from_chars_result read = std::from_chars(begin, end, value);
        return read.ec == std::errc() && read.ptr == end;
    }
};

#endif // TOKENNUMBER_H
