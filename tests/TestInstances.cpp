// Instances seen and ended from another process, as an installer does it: `morvex running`
// and `morvex quit-running` against 0, 1 or 2 running instances (InstanceHolder, which holds
// the mutex and receives the message as the program does), each test in a scope of its own,
// never the user's.
#include "core/InstanceLock.h"
#include "tests/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

class TestInstances : public QObject
{
    Q_OBJECT

private:
    QString FBin;
    std::unique_ptr<QTemporaryDir> FDir;

    QString RuntimeFolder() const { return FDir->filePath(QStringLiteral("run")); }

    // The scope the programs started with Environment() meet in.
    QString Scope() const
    {
#ifdef Q_OS_UNIX
        return InstanceFolderFor(RuntimeFolder(), uint(::geteuid()));
#else
        return InstanceFolderFor(RuntimeFolder(), 0);
#endif
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
#ifdef Q_OS_WIN
        env.insert(QLatin1String(kInstanceScopeVariable), RuntimeFolder());
#else
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeFolder());
#endif
        return env;
    }

    struct TRun
    {
        int Code = -1;
        QString Output;
    };

    TRun Morvex(const QStringList& arguments) const
    {
        QProcess tool;
        tool.setProcessEnvironment(Environment());
        tool.start(Bytes::ProgramFile(FBin, QStringLiteral("morvex")), arguments);
        TRun run;
        if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
            return run;
        run.Code = tool.exitCode();
        // Windows ends lines with CR LF.
        run.Output = QString::fromLocal8Bit(tool.readAllStandardOutput()).remove(u'\r');
        return run;
    }

    // An instance that can be reached, or null (the test has failed then).
    std::unique_ptr<QProcess> StartInstance() const
    {
        auto holder = std::make_unique<QProcess>();
        holder->setProcessEnvironment(Environment());
        holder->start(Bytes::ProgramFile(FBin, QStringLiteral("InstanceHolder")), {});
        if (!holder->waitForStarted(30000))
            return nullptr;
        for (int wait = 0; wait < 60 && !holder->canReadLine(); ++wait)
            holder->waitForReadyRead(1000);
        const QByteArray first = holder->readLine().trimmed();
        if (first != "ready") {
            qWarning("the instance says '%s'", first.constData());
            holder->kill();
            holder->waitForFinished(10000);
            return nullptr;
        }
        return holder;
    }

#ifdef Q_OS_UNIX
    // A connection to an instance's socket file, or -1.
    static int Connect(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (std::size_t(name.size()) >= sizeof address.sun_path)
            return -1;
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        const int handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (handle >= 0 && ::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(handle);
            return -1;
        }
        return handle;
    }
#endif

private Q_SLOTS:
    void initTestCase()
    {
        FBin = qEnvironmentVariable("MORVEX_BIN_DIR");
        QVERIFY2(!FBin.isEmpty(), "MORVEX_BIN_DIR is not set");
    }

    void init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FDir->isValid());
        QVERIFY(QDir().mkpath(RuntimeFolder()));
        QVERIFY(QFile::setPermissions(RuntimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void cleanup()
    {
        FDir.reset();
    }

    void runningAndQuitRunning_data()
    {
        QTest::addColumn<int>("instances");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
    }

    void runningAndQuitRunning()
    {
        QFETCH(int, instances);
        std::vector<std::unique_ptr<QProcess>> running;
        for (int i = 0; i < instances; ++i) {
            running.push_back(StartInstance());
            QVERIFY(running.back() != nullptr);
        }

        const TRun before = Morvex({QStringLiteral("running")});
        QCOMPARE(before.Output, instances > 0 ? QStringLiteral("running\n") : QStringLiteral("not running\n"));
        QCOMPARE(before.Code, instances > 0 ? 0 : 1);

        const TRun quit = Morvex({QStringLiteral("quit-running"), QStringLiteral("--wait"), QStringLiteral("30")});
        QCOMPARE(quit.Output, QStringLiteral("asked %1 instance(s) to end; %1 ended\n").arg(instances));
        QCOMPARE(quit.Code, 0);
        for (const auto& holder : running) {
            QVERIFY(holder->waitForFinished(30000));
            QCOMPARE(holder->exitStatus(), QProcess::NormalExit);
            QCOMPARE(holder->exitCode(), 0);
            QCOMPARE(holder->readAll().trimmed().replace('\r', ""), QByteArray("message 1"));
        }

        const TRun after = Morvex({QStringLiteral("running")});
        QCOMPARE(after.Output, QStringLiteral("not running\n"));
        QCOMPARE(after.Code, 1);
    }

    // Any other value reaches the instance and ends nothing.
    void otherMessagesEndNothing()
    {
        const std::unique_ptr<QProcess> holder = StartInstance();
        QVERIFY(holder != nullptr);
        const TSendResult sent = SendInstanceMessage(0, 0, Scope());
        QCOMPARE(sent.Reached, 1);
        QCOMPARE(sent.Ended, 0);
        for (int wait = 0; wait < 30 && !holder->canReadLine(); ++wait)
            holder->waitForReadyRead(1000);
        QCOMPARE(holder->readLine().trimmed(), QByteArray("message 0"));
        QVERIFY(IsInstanceRunning(Scope()));
        QCOMPARE(holder->state(), QProcess::Running);

        const TSendResult quit = SendInstanceMessage(kMessageQuit, 30000, Scope());
        QCOMPARE(quit.Reached, 1);
        QCOMPARE(quit.Ended, 1);
        QVERIFY(holder->waitForFinished(30000));
        QCOMPARE(holder->exitCode(), 0);
    }

    // The instances of another scope (the user's own program, another test) are neither seen
    // nor asked.
    void otherScopesAreLeftAlone()
    {
        const std::unique_ptr<QProcess> holder = StartInstance();
        QVERIFY(holder != nullptr);
        QTemporaryDir other;
        QVERIFY(other.isValid());
        QVERIFY(!IsInstanceRunning(other.path()));
        const TSendResult sent = SendInstanceMessage(kMessageQuit, 0, other.path());
        QCOMPARE(sent.Reached, 0);
        QCOMPARE(holder->state(), QProcess::Running);
        QCOMPARE(SendInstanceMessage(kMessageQuit, 30000, Scope()).Ended, 1);
        QVERIFY(holder->waitForFinished(30000));
    }

#ifdef Q_OS_UNIX
    // What a sender may do to an instance: its socket is the user's alone; a message may come
    // in pieces; a connection that ends inside a message delivers nothing; one that says
    // nothing is dropped after a while and never keeps others out.
    void peersAreBounded()
    {
        const std::unique_ptr<QProcess> holder = StartInstance();
        QVERIFY(holder != nullptr);
        const QString socketPath =
            QDir(Scope()).filePath(InstanceMessagePrefix() + QString::number(holder->processId()));
        struct stat info
        {};
        QCOMPARE(::lstat(QFile::encodeName(socketPath).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        QCOMPARE(info.st_mode & 0777, mode_t(S_IRWXU));
        QCOMPARE(QDir(Scope()).entryList(QDir::System | QDir::Files | QDir::Hidden).size(),
                 2); // the lock and the socket

        const int silent = Connect(socketPath);
        QVERIFY(silent >= 0);
        const int partial = Connect(socketPath);
        QVERIFY(partial >= 0);
        QCOMPARE(::send(partial, "\x02\x00", 2, MSG_NOSIGNAL), ssize_t(2));
        ::close(partial);
        const int pieces = Connect(socketPath);
        QVERIFY(pieces >= 0);
        for (const char byte : {'\x02', '\x00', '\x00', '\x00'}) {
            QCOMPARE(::send(pieces, &byte, 1, MSG_NOSIGNAL), ssize_t(1));
            QTest::qWait(20);
        }
        ::close(pieces);
        for (int wait = 0; wait < 30 && !holder->canReadLine(); ++wait)
            holder->waitForReadyRead(1000);
        QCOMPARE(holder->readLine().trimmed(), QByteArray("message 2"));

        // The silent connection is closed by the instance, which goes on running.
        pollfd ready{silent, POLLIN, 0};
        QCOMPARE(::poll(&ready, 1, 30000), 1);
        char byte = 0;
        QCOMPARE(::recv(silent, &byte, 1, 0), ssize_t(0));
        ::close(silent);
        QCOMPARE(holder->state(), QProcess::Running);

        QCOMPARE(SendInstanceMessage(kMessageQuit, 30000, Scope()).Ended, 1);
        QVERIFY(holder->waitForFinished(30000));
        QCOMPARE(holder->readAll().trimmed().replace('\r', ""), QByteArray("message 1"));
        // The socket file goes with the instance.
        QVERIFY(!QFile::exists(socketPath));
    }
#endif
};

QTEST_GUILESS_MAIN(TestInstances)
#include "TestInstances.moc"
