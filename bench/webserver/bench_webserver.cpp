// The web server of a temporary install against nginx serving the same file in the same run, each
// with a database cluster, an install and an nginx configuration of the run's own (in a network
// namespace of its own, so its ports are free).
//
// download: GET /measureresultfile/download of a 1 MiB result with ROWS rows in the table, over
//   CONNECTIONS connections at once (one request per connection, as a browser's download); nginx
//   sends the same file from the result directory. Counters: the server's and nginx's downloads
//   per second, the median time of one download, and "ratio", the server's time per download over
//   nginx's.
// index: GET /measureresultfile/index of every row of one vendor (ROWS rows), requests per second.

#include "privatedatabase.h"
#include "webinstall.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const qint64 ResultBytes = 1 << 20;
const char *const ResultName = "bench-result.csv";
const int MinimumRequests = 16;
const int ReceiveChunk = 1 << 16;

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// One HTTP/1.0 request to 127.0.0.1:port; the bytes of the answer (headers and body), or -1 when
// it did not answer 200.
qint64 fetch(quint16 port, const QByteArray &target)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const QByteArray request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    qint64 received = -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        && ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
        std::vector<char> buffer(ReceiveChunk);
        received = 0;
        bool ok = false;
        for (;;) {
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            if (received == 0)
                ok = n >= 12 && std::equal(buffer.begin() + 8, buffer.begin() + 12, " 200");
            received += n;
        }
        if (!ok)
            received = -1;
    }
    ::close(fd);
    return received;
}

struct Load {
    double seconds = 0;
    double medianMs = 0;
    int requests = 0;
    bool failed = false;
};

// requests requests, over connections threads that each send one after the other.
Load load(quint16 port, const QByteArray &target, int connections, int requests)
{
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::vector<double>> times(static_cast<size_t>(connections));
    QElapsedTimer total;
    total.start();
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            while (next.fetch_add(1) < requests) {
                QElapsedTimer one;
                one.start();
                if (fetch(port, target) < 0)
                    failed = true;
                times[size_t(c)].push_back(double(one.nsecsElapsed()) / 1e6);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    Load result;
    result.seconds = double(total.nsecsElapsed()) / 1e9;
    result.requests = requests;
    result.failed = failed;
    std::vector<double> all;
    for (const auto &list : times)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    result.medianMs = all.empty() ? 0 : all[all.size() / 2];
    return result;
}

// nginx with a configuration of its own, serving a directory on a port of its own.
class Nginx
{
public:
    bool start(const QString &root)
    {
        port_ = freePort();
        QFile config(dir_.filePath(QStringLiteral("nginx.conf")));
        if (port_ == 0 || !config.open(QIODevice::WriteOnly))
            return false;
        config.write(QStringLiteral("daemon off;\nmaster_process off;\nworker_processes 1;\npid %1/nginx.pid;\n"
                                    "error_log %1/error.log;\nevents { worker_connections 1024; }\n"
                                    "http {\n  access_log off;\n  sendfile on;\n"
                                    "  client_body_temp_path %1/body;\n  proxy_temp_path %1/proxy;\n"
                                    "  fastcgi_temp_path %1/fastcgi;\n  uwsgi_temp_path %1/uwsgi;\n"
                                    "  scgi_temp_path %1/scgi;\n"
                                    "  server { listen 127.0.0.1:%2; root %3; }\n}\n")
                         .arg(dir_.path())
                         .arg(port_)
                         .arg(root)
                         .toUtf8());
        config.close();
        process_.start(QStringLiteral("nginx"), {QStringLiteral("-c"), config.fileName(), QStringLiteral("-p"),
                                                  dir_.path(), QStringLiteral("-e"),
                                                  dir_.filePath(QStringLiteral("error.log"))});
        if (!process_.waitForStarted())
            return false;
        QElapsedTimer timer;
        timer.start();
        while (fetch(port_, QByteArray("/") + ResultName) < 0) {
            if (timer.elapsed() > 10000 || process_.state() != QProcess::Running)
                return false;
            QThread::msleep(20);
        }
        return true;
    }
    ~Nginx()
    {
        process_.terminate();
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished();
    }
    quint16 port() const { return port_; }
    QString log() const { return QString::fromLocal8Bit(QFile(dir_.filePath(QStringLiteral("error.log"))).readAll()); }

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};

// The database, the install with its server running, the result file and nginx, made once.
struct Rig {
    PrivateDatabase database;
    std::unique_ptr<WebInstall> web;
    Nginx nginx;
    int rows = -1;
    QString error;

    bool start()
    {
        if (!database.create())
            return fail(database.error());
        web = std::make_unique<WebInstall>();
        // Every client of the benchmark comes from 127.0.0.1.
        web->setSettings({{"PerAddressConnectionLimit", "128"}});
        if (!web->start())
            return fail(web->error());
        QFile result(web->resultDirectory() + QLatin1Char('/') + QLatin1String(ResultName));
        QByteArray content;
        for (int line = 0; content.size() < ResultBytes; ++line)
            content += "SAMPLE_" + QByteArray::number(line) + ",12.34,-5.67,89.01,0.123\n";
        content.truncate(int(ResultBytes));
        if (!result.open(QIODevice::WriteOnly) || result.write(content) != content.size())
            return fail(QStringLiteral("the result file cannot be written"));
        result.close();
        if (!nginx.start(web->resultDirectory()))
            return fail(QStringLiteral("nginx does not serve: ") + nginx.log());
        // For a profiler to attach to.
        fprintf(stderr, "server pid %lld\n", web->pid());
        return true;
    }

    // The table holds count rows of the vendor V, the result file's among them.
    bool setRows(int count)
    {
        if (rows == count)
            return true;
        bool ok = false;
        database.query(QStringLiteral("TRUNCATE measure_result_file;"
                                      "INSERT INTO measure_result_file SELECT 'V', 'J' || (g % 20), now(), "
                                      "'row' || g || '.csv', 1, 1, 2, 3, 1, 0, 'unique ' || g, '', 0, '' "
                                      "FROM generate_series(2, %1) g;"
                                      "INSERT INTO measure_result_file VALUES ('V', 'J1', now(), '%2', 1, 1, 2, 3, 1, "
                                      "0, 'the result', '', 0, '');")
                           .arg(count)
                           .arg(QLatin1String(ResultName)),
                       &ok);
        if (!ok)
            return fail(database.error());
        rows = count;
        return true;
    }

    bool fail(const QString &text)
    {
        error = text;
        return false;
    }
};

// Made by the first benchmark, ended at the end of main.
std::unique_ptr<Rig> theRig;

Rig *rig()
{
    if (!theRig) {
        theRig = std::make_unique<Rig>();
        theRig->start();
    }
    return theRig.get();
}

bool ready(benchmark::State &state, int rows)
{
    Rig *r = rig();
    if (r->error.isEmpty())
        r->setRows(rows);
    if (!r->error.isEmpty()) {
        state.SkipWithError(qPrintable(r->error));
        return false;
    }
    return true;
}

int requestCount(int connections)
{
    return std::max(MinimumRequests, connections);
}

void setCounters(benchmark::State &state, const char *name, const Load &run)
{
    state.counters[std::string(name) + "_per_s"] = double(run.requests) / run.seconds;
    state.counters[std::string(name) + "_median_ms"] = run.medianMs;
}

// Arguments: rows in the table, connections at once.
void download(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const int connections = int(state.range(1));
    if (!ready(state, rows))
        return;
    const QByteArray target = QByteArray("/measureresultfile/download?measureResultId=") + ResultName;
    const int requests = requestCount(connections);
    Load server;
    Load nginx;
    for (auto _ : state) {
        server = load(rig()->web->port(), target, connections, requests);
        state.PauseTiming();
        nginx = load(rig()->nginx.port(), QByteArray("/") + ResultName, connections, requests);
        state.ResumeTiming();
        if (server.failed || nginx.failed) {
            state.SkipWithError("a download failed");
            return;
        }
    }
    setCounters(state, "server", server);
    setCounters(state, "nginx", nginx);
    state.counters["ratio"] = server.seconds / nginx.seconds;
}

void index(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const int connections = int(state.range(1));
    if (!ready(state, rows))
        return;
    const int requests = requestCount(connections);
    Load server;
    for (auto _ : state) {
        server = load(rig()->web->port(), "/measureresultfile/index?vendorID=V", connections, requests);
        if (server.failed) {
            state.SkipWithError("a request failed");
            return;
        }
    }
    setCounters(state, "server", server);
}

BENCHMARK(download)
    ->ArgNames({"rows", "connections"})
    ->Args({1000, 1})
    ->Args({1000, 64})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(index)
    ->ArgNames({"rows", "connections"})
    ->ArgsProduct({{1000}, {1, 64}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (!PrivateDatabase::enterPrivateNetwork())
        return 1;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theRig.reset();
    return 0;
}
