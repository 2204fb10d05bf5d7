// SessionWatchdog: a bound on a database call that the server never answers. A server whose
// processes are stopped still accepts the bytes of a session (the kernel does), so neither its
// statement timeout nor TCP keepalives end the wait: when a call is still under way at its
// deadline, the watchdog shuts the session's socket down, the call returns with a connection
// error and the session is lost (the caller opens a new one).
//
//   SessionWatchdog watchdog;                       // one per connection owner
//   watchdog.setStatementTimeout(seconds);          // the session's, when it is opened
//   {
//       SessionWatchdog::Armed armed(watchdog, db); // the statement timeout and a grace period
//       query.exec();
//   }                                               // disarmed: the socket is never touched after
//
// Its thread starts at the first arming and ends with the object. Arm from one thread at a time.
#ifndef SESSIONWATCHDOG_H
#define SESSIONWATCHDOG_H

#include "databasesettings.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class QSqlDatabase;

class SessionWatchdog
{
public:
    SessionWatchdog() = default;
    ~SessionWatchdog();
    SessionWatchdog(const SessionWatchdog &) = delete;
    SessionWatchdog &operator=(const SessionWatchdog &) = delete;

    // The statement timeout of the session the calls run on; the default one until set.
    void setStatementTimeout(std::chrono::seconds timeout);

    // Arms the watchdog for one call on db's session (nothing when db has no open PostgreSQL
    // session), with the deadline of the statement timeout and a grace period.
    class Armed
    {
    public:
        Armed(SessionWatchdog &watchdog, const QSqlDatabase &db);
        ~Armed();
        Armed(const Armed &) = delete;
        Armed &operator=(const Armed &) = delete;

    private:
        SessionWatchdog &watchdog_;
    };

    // True when db's PostgreSQL session is broken (its socket shut down or the server gone).
    static bool isBroken(const QSqlDatabase &db);
    // True when the watchdog shut the session of the last armed call down: the server hangs.
    bool takeFired();

private:
    void arm(int socket, std::chrono::milliseconds timeout);
    void disarm();
    void run();

    std::chrono::seconds statementTimeout_{DatabaseSettings::DefaultStatementTimeoutSeconds};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
    int socket_ = -1;
    std::chrono::steady_clock::time_point deadline_;
    bool ending_ = false;
    bool fired_ = false;
};

#endif // SESSIONWATCHDOG_H
