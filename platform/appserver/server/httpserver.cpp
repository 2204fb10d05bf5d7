/*
 * Serves HTTP with libmicrohttpd's thread pool and passes each complete request to
 * TActionDispatcher. A request starts in begin(), which creates its context; access() then runs
 * several times, for the header, the body pieces and the end of the body, and completed() frees
 * the context. Bodies above largeBodySize must also pass a gate before they are dispatched. The
 * callbacks share the in-flight count, the gate and the header deadline, and stop() relies on that
 * count to let open requests finish.
 */
#include "httpserver.h"

#include "tactiondispatcher.h"
#include "tlogger.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>

namespace {

const int MinStatus = 100;
const int MaxStatus = 599;
std::atomic<int> workerNumber{0};
// One flag per thread, so each pool thread takes a number once, at its first request, and keeps
// that name.
thread_local bool workerNamed = false;

// One request, from its request line to its completion.
struct RequestContext
{
    QByteArray rawTarget;
    QByteArray body;
    bool started = false;
    bool tooLarge = false;
    // A large body: queued at the gate, or granted a slot there.
    bool queued = false;
    // mayProceed() hands the address of this flag to the gate, so the context must stay where it
    // is until completed() has left or cancelled there.
    std::atomic<bool> granted{false};
};

void nameWorker()
{
    if (!workerNamed) {
        TLogger::setThreadName(QStringLiteral("worker-%1").arg(++workerNumber));
        workerNamed = true;
    }
}

// The path and the query of a request target (origin form or absolute form).
void splitTarget(const QByteArray &target, QByteArray *path, QByteArray *query)
{
    QByteArray rest = target;
    const int scheme = rest.indexOf("://");
    if (scheme > 0 && rest.indexOf('/') > scheme) {
        const int slash = rest.indexOf('/', scheme + 3);
        rest = slash < 0 ? QByteArray("/") : rest.mid(slash);
    }
    // Cut before the query is looked for, so a question mark inside the fragment does not count:
    // "/a#b?c" gives the path "/a" and an empty query.
    const int fragment = rest.indexOf('#');
    if (fragment >= 0)
        rest.truncate(fragment);
    const int question = rest.indexOf('?');
    *path = question < 0 ? rest : rest.left(question);
    *query = question < 0 ? QByteArray() : rest.mid(question + 1);
}

MHD_Result queue(MHD_Connection *connection, int status, MHD_Response *response)
{
    const MHD_Result result = MHD_queue_response(connection, unsigned(status), response);
    // Gives up only this function's reference; libmicrohttpd holds its own on a queued response
    // until it is sent. The caller must not use the response afterwards, whatever the result.
    MHD_destroy_response(response);
    return result;
}

MHD_Result queueText(MHD_Connection *connection, int status, const char *text)
{
    // The text is not copied, so it must outlive the sending; callers pass string literals.
    MHD_Response *response =
        MHD_create_response_from_buffer(std::strlen(text), const_cast<char *>(text), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
    return queue(connection, status, response);
}

// The file of a file answer, opened; null (and the file left) when it cannot be sent. A symbolic
// link is not followed: one planted in a data directory could lead to any file.
MHD_Response *fileResponse(const TActionResponse &answer)
{
    const QByteArray path = answer.filePath.toLocal8Bit();
    const int fd = path.isEmpty() ? -1 : ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        tWarn("file to send cannot be opened: %s", path.constData());
        return nullptr;
    }
    // Examines the open descriptor rather than the path, so the file checked is the very file
    // sent, even if the name is replaced meanwhile.
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        tWarn("file to send is not a regular file: %s", path.constData());
        return nullptr;
    }
    // Removing the name already here is enough: the data stays readable through the open
    // descriptor and is freed once that is closed.
    if (answer.autoRemove)
        ::unlink(path.constData());
    // Takes the descriptor: closed when the answer has been sent.
    MHD_Response *response = MHD_create_response_from_fd64(uint64_t(info.st_size), fd);
    if (!response)
        ::close(fd);
    return response;
}

QByteArray dispositionOf(const QString &name)
{
    QByteArray quoted = name.toUtf8();
    // Backslashes are doubled first, or those added before quotes would be doubled too: a"b
    // becomes a\"b. Line breaks turn into spaces because the header would otherwise be refused.
    quoted.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', ' ').replace('\n', ' ');
    return "attachment; filename=\"" + quoted + '"';
}

MHD_Result answer(MHD_Connection *connection, const TActionResponse &answer)
{
    const int status = answer.statusCode >= MinStatus && answer.statusCode <= MaxStatus ? answer.statusCode : 500;
    MHD_Response *response = nullptr;
    switch (answer.kind) {
    case TActionResponse::File:
        response = fileResponse(answer);
        if (!response)
            return queueText(connection, MHD_HTTP_NOT_FOUND, "Not Found\n");
        if (!answer.fileName.isEmpty())
            MHD_add_response_header(response, "Content-Disposition", dispositionOf(answer.fileName).constData());
        break;
    case TActionResponse::Redirect:
        response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        // A redirect without its target would be useless to the client, so a refused Location
        // value turns the answer into a 500.
        if (MHD_add_response_header(response, MHD_HTTP_HEADER_LOCATION, answer.location.constData()) != MHD_YES) {
            MHD_destroy_response(response);
            return queueText(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, "Internal Server Error\n");
        }
        break;
    case TActionResponse::Body:
    case TActionResponse::Nothing:
        // Copied because the action's answer is destroyed when dispatch() returns, while the
        // response may still be on its way out.
        response = MHD_create_response_from_buffer(size_t(answer.body.size()), const_cast<char *>(answer.body.constData()),
                                                   MHD_RESPMEM_MUST_COPY);
        break;
    }
    if (!response)
        return MHD_NO;
    // A header value with a line break is refused by libmicrohttpd; the answer goes without it.
    if (!answer.contentType.isEmpty())
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.constData());
    return queue(connection, status, response);
}

} // namespace

struct HttpServer::Callbacks
{
    // Called with the raw request target before the headers are parsed. The pointer returned is
    // the one that access() and completed() find in *con_cls, and the count raised here is lowered
    // in completed().
    static void *begin(void *cls, const char *uri, MHD_Connection *)
    {
        static_cast<HttpServer *>(cls)->inFlight.fetch_add(1);
        auto *context = new RequestContext;
        context->rawTarget = QByteArray(uri ? uri : "");
        // The query is read from this copy. libmicrohttpd parses it next, into the connection's
        // own memory, and a query of many parameters leaves the connection there without any
        // answer: it is handed an empty query (the request line in its read buffer ends at '?').
        if (char *question = uri ? const_cast<char *>(std::strchr(uri, '?')) : nullptr)
            question[1] = '\0';
        return context;
    }

    static void completed(void *cls, MHD_Connection *connection, void **con_cls, MHD_RequestTerminationCode)
    {
        auto *server = static_cast<HttpServer *>(cls);
        server->headerDeadline.requestEnded(connection);
        auto *context = static_cast<RequestContext *>(*con_cls);
        if (!context)
            return;
        // Read into a local because the context is deleted before the last use. A granted request
        // gives its slot back, and one still queued withdraws from the gate.
        const bool large = context->granted.load();
        if (large)
            server->largeBodies.leave();
        else if (context->queued)
            server->largeBodies.cancel(connection);
        delete context;
        *con_cls = nullptr;
        // The memory of a large request goes back to the system, not to this process's free lists.
        if (large)
            malloc_trim(0);
        // Lowered last, so that when stop() sees 0 the contexts are freed and the slots given
        // back.
        server->inFlight.fetch_sub(1);
    }

    static void connectionEvent(void *cls, MHD_Connection *connection, void **, MHD_ConnectionNotificationCode code)
    {
        HeaderDeadline &deadline = static_cast<HttpServer *>(cls)->headerDeadline;
        if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            deadline.closed(connection);
            return;
        }
        const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (info)
            deadline.opened(connection, info->connect_fd);
    }

    // False while the request waits for its turn at the large-body gate.
    static bool mayProceed(HttpServer *server, MHD_Connection *connection, RequestContext *context)
    {
        if (context->granted.load() || context->body.size() <= server->config.largeBodySize)
            return true;
        // access() can be called again while the request waits; it must not enter the gate a
        // second time.
        if (context->queued)
            return false;
        context->queued = true;
        return server->largeBodies.enter(connection, &context->granted);
    }

    static MHD_Result access(void *cls, MHD_Connection *connection, const char *, const char *method,
                             const char *, const char *uploadData, size_t *uploadSize, void **con_cls)
    {
        auto *server = static_cast<HttpServer *>(cls);
        auto *context = static_cast<RequestContext *>(*con_cls);
        if (!context)
            return MHD_NO;
        nameWorker();
        // The first call comes with the header alone. A refusal here is answered before the body
        // is received; MHD_YES without a response asks for the body.
        if (!context->started) {
            context->started = true;
            server->headerDeadline.headerReceived(connection);
            if (context->rawTarget.size() > MaxTargetLength)
                return queueText(connection, MHD_HTTP_URI_TOO_LONG, "URI Too Long\n");
            const char *length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
            // Without a length the limit is enforced on the pieces as they arrive. A length that
            // does not fit 64 bits fails the conversion and is refused as too large.
            if (length) {
                bool ok = false;
                const qint64 size = QByteArray(length).trimmed().toLongLong(&ok);
                if (!ok || size > server->config.requestBodyLimit)
                    return queueText(connection, MHD_HTTP_CONTENT_TOO_LARGE, "Payload Too Large\n");
            }
            return MHD_YES;
        }
        if (*uploadSize > 0) {
            // A body beyond the limit without a length (chunked) is read and dropped, then refused.
            if (!context->tooLarge && qint64(context->body.size()) + qint64(*uploadSize) > server->config.requestBodyLimit) {
                // With a limit of 1000 and 900 bytes held, a piece of 200 ends the collecting. The
                // flag stays set, so smaller pieces that follow are dropped as well.
                context->tooLarge = true;
                context->body.clear();
            }
            if (!context->tooLarge)
                context->body.append(uploadData, int(*uploadSize));
            *uploadSize = 0;
            // The 0 stored in *uploadSize reports the whole piece as consumed; any remainder would
            // be offered again.
            return MHD_YES;
        }
        if (context->tooLarge)
            return queueText(connection, MHD_HTTP_CONTENT_TOO_LARGE, "Payload Too Large\n");
        if (!mayProceed(server, connection, context))
            return MHD_YES;
        return dispatch(connection, method, context);
    }

    static MHD_Result dispatch(MHD_Connection *connection, const char *method, RequestContext *context)
    {
        QByteArray path;
        QByteArray query;
        splitTarget(context->rawTarget, &path, &query);
        const char *type = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
        const THttpRequest request(QByteArray(method), path, query, QByteArray(type ? type : ""), context->body);
        // The context lives until the answer has been sent, so it lets go of the body now rather
        // than holding it all that time.
        context->body.clear();
        TActionResponse response;
        // No exception may leave this function, since its callers up the stack include
        // libmicrohttpd's C code.
        try {
            response = TActionDispatcher::dispatch(request);
        } catch (const std::exception &e) {
            tError("request %s %s failed: %s", method, path.constData(), e.what());
            return queueText(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, "Internal Server Error\n");
        } catch (...) {
            tError("request %s %s failed", method, path.constData());
            return queueText(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, "Internal Server Error\n");
        }
        return answer(connection, response);
    }

    static void log(void *, const char *format, va_list args)
    {
        TLogger::write(TLogger::Warn, QStringLiteral("http: ") + QString::vasprintf(format, args).trimmed());
    }
};

HttpServer::HttpServer(const ServerConfig &config)
    : config(config), headerDeadline(std::chrono::seconds(config.headerTimeout)),
      largeBodies(config.largeBodiesAtOnce)
{
}

HttpServer::~HttpServer()
{
    if (daemon) {
        // The gate opens before the daemon stops, because libmicrohttpd requires suspended
        // connections to be resumed by then. The deadline thread stops last, as connections are
        // still reported while the daemon shuts down.
        largeBodies.openAll();
        MHD_stop_daemon(daemon);
    }
    headerDeadline.stop();
}

bool HttpServer::start(QString *error)
{
    sockaddr_in address4 {};
    sockaddr_in6 address6 {};
    sockaddr *address = nullptr;
    unsigned int flags =
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO | MHD_USE_ITC | MHD_USE_ERROR_LOG | MHD_ALLOW_SUSPEND_RESUME;
    const QByteArray listen = config.listenAddress.toLatin1();
    // An empty address listens on all IPv4 interfaces. Otherwise only a numeric IPv4 or IPv6
    // address is accepted; a host name such as "localhost" fails both conversions.
    if (listen.isEmpty()) {
        address4.sin_family = AF_INET;
        address4.sin_port = htons(uint16_t(config.port));
        address4.sin_addr.s_addr = htonl(INADDR_ANY);
        address = reinterpret_cast<sockaddr *>(&address4);
    } else if (inet_pton(AF_INET, listen.constData(), &address4.sin_addr) == 1) {
        address4.sin_family = AF_INET;
        address4.sin_port = htons(uint16_t(config.port));
        address = reinterpret_cast<sockaddr *>(&address4);
    } else if (inet_pton(AF_INET6, listen.constData(), &address6.sin6_addr) == 1) {
        address6.sin6_family = AF_INET6;
        address6.sin6_port = htons(uint16_t(config.port));
        address = reinterpret_cast<sockaddr *>(&address6);
        flags |= MHD_USE_IPv6;
    } else {
        *error = QStringLiteral("ListenAddress \"%1\" is not an IP address").arg(config.listenAddress);
        return false;
    }
    // Started ahead of the daemon, whose threads may report a connection before MHD_start_daemon
    // returns.
    headerDeadline.start();
    // The port in the socket address is the one that counts, as MHD_OPTION_SOCK_ADDR overrides the
    // port argument. The options are read as variable arguments, so the casts to unsigned must
    // stay.
    daemon = MHD_start_daemon(
        flags, uint16_t(config.port), nullptr, nullptr, &Callbacks::access, this,
        MHD_OPTION_EXTERNAL_LOGGER, &Callbacks::log, this,
        MHD_OPTION_SOCK_ADDR, address,
        MHD_OPTION_THREAD_POOL_SIZE, unsigned(config.workerThreads),
        MHD_OPTION_CONNECTION_LIMIT, unsigned(config.connectionLimit),
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, unsigned(config.perAddressConnectionLimit),
        MHD_OPTION_CONNECTION_TIMEOUT, unsigned(config.idleTimeout),
        MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::connectionEvent, this,
        MHD_OPTION_URI_LOG_CALLBACK, &Callbacks::begin, this,
        MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::completed, this,
        MHD_OPTION_END);
    if (!daemon) {
        headerDeadline.stop();
        *error = QStringLiteral("cannot listen on %1 port %2")
                     .arg(config.listenAddress.isEmpty() ? QStringLiteral("every address") : config.listenAddress)
                     .arg(config.port);
        return false;
    }
    return true;
}

void HttpServer::stop(int drainTimeoutMs)
{
    if (!daemon)
        return;
    // From here no new connection is accepted, while open ones are still served. The listening
    // socket now belongs to this function, which closes it once the daemon's threads have ended.
    const MHD_socket listener = MHD_quiesce_daemon(daemon);
    QElapsedTimer timer;
    timer.start();
    // Looks every 10 ms until no request is open or the time is up; a timeout of 0 does not wait
    // at all.
    while (inFlight.load() > 0 && timer.elapsed() < drainTimeoutMs)
        QThread::msleep(10);
    if (inFlight.load() > 0)
        tWarn("%d requests still open at shut-down", inFlight.load());
    largeBodies.openAll();
    MHD_stop_daemon(daemon);
    // Makes a second stop() return at once and keeps the destructor from stopping the daemon
    // again.
    daemon = nullptr;
    headerDeadline.stop();
    if (listener != MHD_INVALID_SOCKET)
        ::close(listener);
}
