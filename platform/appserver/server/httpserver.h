#ifndef HTTPSERVER_H
#define HTTPSERVER_H

#include "headerdeadline.h"
#include "largebodygate.h"
#include "serverconfig.h"

#include <QString>

#include <atomic>

struct MHD_Daemon;

// The HTTP side of the application server, on libmicrohttpd: a fixed pool of worker threads
// (config.workerThreads), each running the requests of its connections one at a time through
// TActionDispatcher. libmicrohttpd answers malformed requests itself; a body larger than
// config.requestBodyLimit answers 413 and a request target longer than MaxTargetLength 414, both
// without reaching a controller; a file answer is streamed from its descriptor (missing,
// unreadable or not a regular file: 404).
//
// Slow and greedy clients: at most config.perAddressConnectionLimit connections from one address;
// a request header that has not arrived whole within config.headerTimeout closes its connection
// (HeaderDeadline); requests whose bodies exceed config.largeBodySize are handled at most
// config.largeBodiesAtOnce at a time (LargeBodyGate), and the memory they freed is given back to
// the system after each of them.
//
// stop() stops accepting connections, waits until every request already received has been
// answered (at most drainTimeoutMs), then closes every connection and ends the threads.
class HttpServer
{
public:
    explicit HttpServer(const ServerConfig &config);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    bool start(QString *error);
    void stop(int drainTimeoutMs);

    // Requests received and not yet answered completely.
    int requestsInFlight() const { return inFlight.load(); }

    // The longest request target (path and query) that reaches a controller.
    static const int MaxTargetLength = 16384;

    // libmicrohttpd callbacks.
    struct Callbacks;

private:
    ServerConfig config;
    HeaderDeadline headerDeadline;
    LargeBodyGate largeBodies;
    MHD_Daemon *daemon = nullptr;
    std::atomic<int> inFlight{0};
};

#endif // HTTPSERVER_H
