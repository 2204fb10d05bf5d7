// BufferedWriter into a real file: every append whole and each thread's in its order under many
// threads at once, in both orders; arrival order across threads; flush; writing at once while the
// writer does not run.

#include "bufferedwriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Writes through a BufferedWriter into a file in a temporary directory and judges the result by
// reading that file back. Each test creates its OutputFile first and the writer second, so the
// writer is destroyed before the descriptor it writes to is closed. While the writer runs,
// appended text may still wait in its buffers, so the tests call stop() or flush(), or poll,
// before they compare. Registering the order type here lets the data tables carry it in a column.
Q_DECLARE_METATYPE(BufferedWriter::Order)

namespace {

// A file that the writer's output appends to.
struct OutputFile {
    // Members are initialised in this sequence: path needs dir, and fd needs path. On destruction
    // the file is closed first, then dir removes the directory.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("out.log"));
    int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);

    ~OutputFile() { ::close(fd); }
    BufferedWriter::Output output()
    {
        // The function keeps a pointer to this object, so the OutputFile must outlive the writer
        // and must not be moved.
        return [this](const char *data, qsizetype size) { BufferedWriter::writeFully(fd, data, size); };
    }
    QByteArray text() const
    {
        // Opened anew by path at each call, so it shows what has reached the file by now. A file
        // that can't be opened reads as empty.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

void appendLine(BufferedWriter &writer, const QByteArray &line)
{
    // The line end joins the text before the append: with two appends, another thread's line could
    // land between them.
    const QByteArray text = line + '\n';
    writer.append(text.constData(), text.size());
}

} // namespace

class TestBufferedWriter : public QObject
{
    Q_OBJECT

private slots:
    void eachThreadInOrder_data();
    void eachThreadInOrder();
    void arrivalOrderAcrossThreads();
    void flushWritesWhatCameBefore_data();
    void flushWritesWhatCameBefore();
    void writtenAtOnceWhileNotRunning();
};

void TestBufferedWriter::eachThreadInOrder_data()
{
    QTest::addColumn<BufferedWriter::Order>("order");
    QTest::newRow("arrival") << BufferedWriter::Order::Arrival;
    QTest::newRow("per thread") << BufferedWriter::Order::PerThread;
}

// Eight threads at once, more text than the buffers hold: nothing lost, cut or reordered.
void TestBufferedWriter::eachThreadInOrder()
{
    QFETCH(BufferedWriter::Order, order);
    const int threads = 8;
    const int lines = 20000;
    OutputFile file;
    BufferedWriter writer(order, file.output());
    writer.start();
    std::vector<std::thread> appending;
    for (int t = 0; t < threads; ++t) {
        appending.emplace_back([&writer, t] {
            for (int n = 0; n < lines; ++n)
                appendLine(writer, "thread " + QByteArray::number(t) + " line " + QByteArray::number(n)
                                       + QByteArray(n % 97, '.'));
        });
    }
    for (std::thread &thread : appending)
        thread.join();
    writer.stop();

    // next[t] is the line number expected next from thread t; a lost, doubled or swapped line
    // breaks the count.
    std::vector<int> next(threads, 0);
    const QList<QByteArray> written = file.text().split('\n');
    // The text ends with a line end, so split() gives one empty piece more: 160000 lines make
    // 160001 pieces.
    QCOMPARE(written.size(), threads * lines + 1);
    for (int i = 0; i < threads * lines; ++i) {
        const QList<QByteArray> fields = written.at(i).split(' ');
        QCOMPARE(fields.size(), 4);
        const int t = fields.at(1).toInt();
        QVERIFY(t >= 0 && t < threads);
        QCOMPARE(fields.at(3), QByteArray::number(next[size_t(t)]) + QByteArray(next[size_t(t)] % 97, '.'));
        ++next[size_t(t)];
    }
}

// Two threads taking turns: in arrival order the file has the turns as they were taken.
void TestBufferedWriter::arrivalOrderAcrossThreads()
{
    const int turns = 2000;
    OutputFile file;
    BufferedWriter writer(BufferedWriter::Order::Arrival, file.output());
    writer.start();
    std::mutex lock;
    std::condition_variable turned;
    int turn = 0;
    auto player = [&](int self) {
        // Player 0 takes the even turns, player 1 the odd ones.
        for (int n = self; n < turns; n += 2) {
            std::unique_lock<std::mutex> guard(lock);
            turned.wait(guard, [&] { return turn == n; });
            // The append runs outside the lock, yet turn is still n, so the other player keeps
            // waiting until this append has returned.
            guard.unlock();
            appendLine(writer, QByteArray::number(n));
            guard.lock();
            ++turn;
            turned.notify_all();
        }
    };
    std::thread first(player, 0);
    std::thread second(player, 1);
    first.join();
    second.join();
    writer.stop();
    const QList<QByteArray> written = file.text().split('\n');
    QCOMPARE(written.size(), turns + 1);
    for (int n = 0; n < turns; ++n)
        QCOMPARE(written.at(n), QByteArray::number(n));
}

void TestBufferedWriter::flushWritesWhatCameBefore_data()
{
    eachThreadInOrder_data();
}

// flush() returns with the text of every thread in the file; without it, the text follows after
// a short moment.
void TestBufferedWriter::flushWritesWhatCameBefore()
{
    QFETCH(BufferedWriter::Order, order);
    OutputFile file;
    BufferedWriter writer(order, file.output());
    writer.start();
    // The thread has ended before flush() is called, so its text must outlast it.
    std::thread other([&writer] { appendLine(writer, "from another thread"); });
    other.join();
    appendLine(writer, "from this thread");
    writer.flush();
    const QByteArray text = file.text();
    QVERIFY(text.contains("from another thread\n"));
    QVERIFY(text.contains("from this thread\n"));

    appendLine(writer, "unflushed");
    QTRY_VERIFY_WITH_TIMEOUT(file.text().endsWith("unflushed\n"), 10000);
    writer.stop();
    // Three line ends in all: the flushed lines were not written a second time.
    QCOMPARE(file.text().count('\n'), 3);
}

void TestBufferedWriter::writtenAtOnceWhileNotRunning()
{
    OutputFile file;
    BufferedWriter writer(BufferedWriter::Order::PerThread, file.output());
    appendLine(writer, "before start");
    // No flush and no wait: the append itself must have written the text.
    QCOMPARE(file.text(), QByteArray("before start\n"));
    writer.start();
    appendLine(writer, "running");
    writer.stop();
    QCOMPARE(file.text(), QByteArray("before start\nrunning\n"));
    appendLine(writer, "after stop");
    QCOMPARE(file.text(), QByteArray("before start\nrunning\nafter stop\n"));
}

QTEST_GUILESS_MAIN(TestBufferedWriter)

#include "tst_bufferedwriter.moc"
