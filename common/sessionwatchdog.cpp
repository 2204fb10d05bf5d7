/*
 * Lets a helper thread cut off a database call that outlasts its deadline. Armed passes the
 * session's socket and the deadline to run() through members guarded by mutex_, and takes the
 * socket back when it goes out of scope. A socket_ of -1 means that nothing is armed.
 */
#include "sessionwatchdog.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>
#include <sys/socket.h>

namespace {

// Past the statement timeout, so that a server that answers cancels the statement itself.
const std::chrono::milliseconds GracePeriod{1000};

PGconn *sessionOf(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // The cast below is valid only for a handle of exactly this type, so another driver's handle
    // counts as no session.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "PGconn*") != 0)
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

// The session's socket of db, or -1.
int socketOf(const QSqlDatabase &db)
{
    PGconn *session = sessionOf(db);
    return session ? PQsocket(session) : -1;
}

} // namespace

SessionWatchdog::~SessionWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void SessionWatchdog::setStatementTimeout(std::chrono::seconds timeout)
{
    // Needs no lock: run() never reads it, and a call already armed keeps its deadline.
    statementTimeout_ = timeout;
}

bool SessionWatchdog::isBroken(const QSqlDatabase &db)
{
    PGconn *session = sessionOf(db);
    return session && PQstatus(session) == CONNECTION_BAD;
}

SessionWatchdog::Armed::Armed(SessionWatchdog &watchdog, const QSqlDatabase &db) : watchdog_(watchdog)
{
    // With a statement timeout of 5 s the deadline lies 6 s after arming.
    watchdog_.arm(socketOf(db), watchdog_.statementTimeout_ + GracePeriod);
}

SessionWatchdog::Armed::~Armed()
{
    watchdog_.disarm();
}

void SessionWatchdog::arm(int socket, std::chrono::milliseconds timeout)
{
    if (socket < 0)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        socket_ = socket;
        fired_ = false;
        deadline_ = std::chrono::steady_clock::now() + timeout;
        // The new thread waits in run() for mutex_ until this block ends, so it finds the socket
        // and deadline set.
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
}

void SessionWatchdog::disarm()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Also the case after run() has fired; fired_ stays set for takeFired().
        if (socket_ < 0)
            return;
        socket_ = -1;
    }
    changed_.notify_all();
}

bool SessionWatchdog::takeFired()
{
    std::lock_guard<std::mutex> lock(mutex_);
    const bool fired = fired_;
    fired_ = false;
    return fired;
}

void SessionWatchdog::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ending_) {
        if (socket_ < 0) {
            changed_.wait(lock);
            continue;
        }
        // A timeout can be reported although the call was disarmed or armed anew before the lock
        // was regained, so socket and deadline are checked again.
        if (changed_.wait_until(lock, deadline_) == std::cv_status::timeout && socket_ >= 0 &&
            std::chrono::steady_clock::now() >= deadline_) {
            // Under the lock: the caller cannot have disarmed and closed the socket meanwhile.
            ::shutdown(socket_, SHUT_RDWR);
            socket_ = -1;
            fired_ = true;
        }
    }
}
