#ifndef HTTPSERVER_H
#define HTTPSERVER_H

#include "serverconfig.h"

#include <QString>

#include <atomic>

struct MHD_Daemon;

// The HTTP side of the application server, on libmicrohttpd: a fixed pool of worker threads
// (config.workerThreads), each running the requests of its connections one at a time through
// TActionDispatcher. libmicrohttpd answers malformed requests itself; a body larger than
// config.requestBodyLimit answers 413 without reaching a controller; a file answer is streamed from
// its descriptor (missing, unreadable or not a regular file: 404).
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

    // libmicrohttpd callbacks.
    struct Callbacks;

private:
    ServerConfig config;
    MHD_Daemon *daemon = nullptr;
    std::atomic<int> inFlight{0};
};

#endif // HTTPSERVER_H
