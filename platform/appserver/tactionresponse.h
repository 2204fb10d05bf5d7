#ifndef TACTIONRESPONSE_H
#define TACTIONRESPONSE_H

#include <QByteArray>
#include <QString>

// What an action rendered: a body, a file to stream or a redirect, with status and content type.
// Filled by TActionController's render operations, read by the server when the action returned.
struct TActionResponse
{
    enum Kind { Nothing, Body, File, Redirect };

    Kind kind = Nothing;
    int statusCode = 200;
    QByteArray contentType; // empty: the kind's default
    QByteArray body;
    QString filePath;       // Kind File
    QString fileName;       // download name of Kind File, or empty
    bool autoRemove = false;
    QByteArray location;    // Kind Redirect
};

#endif // TACTIONRESPONSE_H
