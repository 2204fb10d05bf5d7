// ASCII text as bytes, without an encoder: the bytes of ASCII characters are the same in UTF-8 and
// in every locale's encoding.
#ifndef ASCIITEXT_H
#define ASCIITEXT_H

#include <QString>

// Writes the text.size() bytes of text to out when every character is ASCII. False at the first
// other character (out is then written only in part); the caller encodes the text its own way.
inline bool copyAscii(const QString &text, char *out)
{
    const QChar *characters = text.constData();
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const ushort character = characters[i].unicode();
        if (character >= 0x80)
            return false;
        out[i] = static_cast<char>(character);
    }
    return true;
}

#endif // ASCIITEXT_H
