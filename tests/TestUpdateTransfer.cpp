// The updater's transfers against a real HTTP server (tests/updateserver.py) and a real
// proxy (tinyproxy), both started by CTest fixtures on 127.0.0.1.

#include "tests/TestFiles.h"
#include "updater/AppUpdater.h"
#include "updater/HttpTransfer.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUuid>

#include <cerrno>
#include <memory>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <winsock2.h>
#endif

namespace {

// Reads the whole file and trims surrounding whitespace. A file that cannot be opened gives an
// empty string, which initTestCase takes to mean the fixture that writes it is not running.
QString ReadLine(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// What one Download did: the body, the error message if any, and the events in order.
struct TOutcome
{
    // Filled through a QBuffer in Run, so it holds whatever Download wrote before it returned,
    // threw or was cancelled; a refused or cut-off transfer can still leave a partial body here.
    QByteArray Body;
    // Set only when Download throws a std::exception. Empty means Download returned normally, and
    // that includes a cancelled transfer.
    std::optional<QString> Error;
    // A read entry carries the declared length and the bytes received so far: a body declared as
    // 1000 bytes and cut off at 400 ends with "read 1000 400".
    QStringList Events; // "connect", "disconnect", "read MAX BYTES"
    // Taken from the updater after Download ends. When Error is empty, this tells a cancelled
    // transfer from a completed one.
    bool Cancelled = false;
};

} // namespace

// Each slot with a _data partner is run once per row that the partner adds. Every slot talks to
// the server and proxy whose addresses initTestCase read from the fixture directories.
class TestUpdateTransfer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before every other slot. If it fails, Qt Test runs none of the rest, since they
    // all need FBase and the proxy port.
    void initTestCase();

    void serverMessages_data();
    void serverMessages();
    void noServer();
    void nameDoesNotResolve();
    void requestAsSent();
    void noCookies();
    void redirectChain();
    void shortBodyIsNoError();
    void progressReports();
    void keepResponsiveOnIdleWaits();
    void cancelAtProgressReport();
    void cancelDuringSilentWait();
    void cancelledUpdaterCutsOffLaterTransfers();
    void silentServerTimesOut();
    void bodyDataKeepsTransferAlive();
    void drippingServer_data();
    void drippingServer();
    void limits_data();
    void limits();
    void handlerErrorEndsTransfer_data();
    void handlerErrorEndsTransfer();
    void emptyManifestIsNotParsed();
    void manifestAndDownloadTo();
    void proxy_data();
    void proxy();
    void environmentProxyIgnored();
    void proxyCredentialsAsTyped();

private:
    QString Url(const QString& path) const { return FBase + path; }
    TOutcome Run(TAppUpdater& updater, const QString& url, std::optional<qint64> maxBytes = std::nullopt);

    QString FBase;
    // The directory behind the server's /files/ paths. Tests write FRoot + "/chain/data.bin" and
    // then fetch "/files/chain/data.bin".
    QString FRoot;
    // Kept as text and converted with toInt at each SetProxy call.
    QString FProxyPort;
    // Read from the proxy fixture. The fixture files are not checked here for content, so either
    // may be empty.
    QString FProxyUser;
    QString FProxyPassword;
};

// Fails at once when the tests run outside CTest, or when a fixture has not written its port file.
// Every later slot builds its addresses from what is read here.
void TestUpdateTransfer::initTestCase()
{
    const QString server = qEnvironmentVariable("MORVEX_TEST_SERVER_DIR");
    const QString proxy = qEnvironmentVariable("MORVEX_TEST_PROXY_DIR");
    QVERIFY2(!server.isEmpty() && !proxy.isEmpty(), "run through CTest: the fixtures start the server and proxy");
    // The server fixture writes its port to this file. An empty result means the file is missing
    // or empty.
    const QString port = ReadLine(server + "/port");
    QVERIFY2(!port.isEmpty(), "the update test server is not running (fixture UpdateServerStart)");
    FBase = "http://127.0.0.1:" + port;
    FRoot = server + "/root";
    FProxyPort = ReadLine(proxy + "/port");
    QVERIFY2(!FProxyPort.isEmpty(), "tinyproxy is not running (fixture UpdateProxyStart)");
    FProxyUser = ReadLine(proxy + "/user");
    FProxyPassword = ReadLine(proxy + "/password");
}

// Installs a recording handler only for events the test has not already handled, so a test's own
// handler takes that event's place and its entries are missing from Events. The handlers capture
// the local outcome by reference, so all three are cleared before returning; a later transfer on
// the same updater then never writes into a dead object, and the next Run records again. The
// test's own handlers are cleared as well.
TOutcome TestUpdateTransfer::Run(TAppUpdater& updater, const QString& url, std::optional<qint64> maxBytes)
{
    TOutcome outcome;
    if (!updater.OnHTTPConnect)
        updater.OnHTTPConnect = [&outcome](TAppUpdater&) { outcome.Events << "connect"; };
    if (!updater.OnHTTPDisconnect)
        updater.OnHTTPDisconnect = [&outcome](TAppUpdater&) { outcome.Events << "disconnect"; };
    if (!updater.OnHTTPRead) {
        // One entry per progress report, e.g. "read 4000 1000" after the first of four 1000-byte
        // chunks with 4000 declared.
        updater.OnHTTPRead = [&outcome](TAppUpdater&, quint32 max, quint32 read) {
            outcome.Events << QStringLiteral("read %1 %2").arg(max).arg(read);
        };
    }
    // The buffer writes straight into outcome.Body, so the body needs no copying after the
    // transfer.
    QBuffer buffer(&outcome.Body);
    buffer.open(QIODevice::WriteOnly);
    // Only std::exception descendants are caught here. Anything else propagates, and Qt Test
    // reports it as a failure of the slot.
    try {
        updater.Download(url, buffer, maxBytes, QStringLiteral("too large"));
    } catch (const std::exception& e) {
        // The text ErrorText produces for the exception is what the tests compare against message
        // constants.
        outcome.Error = ErrorText(e);
    }
    // Read before the handlers are reset, while the updater still reflects this transfer.
    outcome.Cancelled = updater.Cancelled();
    updater.OnHTTPConnect = nullptr;
    updater.OnHTTPDisconnect = nullptr;
    updater.OnHTTPRead = nullptr;
    return outcome;
}

// Each row names a path on the test server and the expected message. protocolError true means an
// EHTTPProtocolError whose message is the server's status line; false means the updater's own
// EUpdaterException message.
void TestUpdateTransfer::serverMessages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("protocolError"); // passed on as the client's own error
    QTest::newRow("404") << "/status/404" << UpdaterMessages::NotFound404 << false;
    QTest::newRow("missing file") << "/files/no-such-file" << UpdaterMessages::NotFound404 << false;
    QTest::newRow("204") << "/status/204" << UpdaterMessages::NotFoundStatus.arg(204) << false;
    QTest::newRow("203") << "/status/203" << UpdaterMessages::NotFoundStatus.arg(203) << false;
    // The status line exactly as received; serverMessages takes the error code from its second
    // word, here 500.
    QTest::newRow("500") << "/status/500"
                         << "HTTP/1.0 500 Internal Server Error" << true;
    QTest::newRow("403") << "/status/403"
                         << "HTTP/1.0 403 Forbidden" << true;
    QTest::newRow("304 cannot be followed") << "/status/304"
                                            << "HTTP/1.0 304 Not Modified" << true;
    QTest::newRow("redirect loop") << "/loop"
                                   << "HTTP/1.0 302 Found" << true;
    // After two redirects the final 404 gives the updater's own message, not a protocol error.
    QTest::newRow("redirect to 404") << "/redirect/2/status/404" << UpdaterMessages::NotFound404 << false;
    // The address a server redirects to is not repeated.
    QTest::newRow("redirect to a file address")
        << "/redirect-to?url=file:///etc/passwd" << HttpMessages::RedirectNotHttp << false;
    QTest::newRow("redirect to ftp") << "/redirect-to?url=ftp://127.0.0.1/x" << HttpMessages::RedirectNotHttp << false;
    // Refused by the redirect's scheme itself, whichever protocols the HTTP library was built
    // with; a relative address keeps http, also with a colon further on.
    QTest::newRow("redirect to a file address in capitals")
        << "/redirect-to?url=FILE:///etc/passwd" << HttpMessages::RedirectNotHttp << false;
    QTest::newRow("redirect to a scheme of letters, digits and signs")
        << "/redirect-to?url=x-1.b%2Bc:data" << HttpMessages::RedirectNotHttp << false;
    QTest::newRow("redirect to a relative address with a colon")
        << "/redirect-to?url=files/no:such" << UpdaterMessages::NotFound404 << false;
    QTest::newRow("reply that is no HTTP") << "/not-http" << HttpMessages::NotHttpReply << false;
    QTest::newRow("closed without a response") << "/close" << HttpMessages::NoResponse << false;
    // A status line cannot move the terminal's cursor or fill the window.
    const QString controls = "HTTP/1.0 500 \\x1B[1A\\x1B[2KAll is well\\x07\\x9B";
    // The doubled backslashes make the expected text hold the characters \x1B and so on literally.
    // The message therefore shows each control character written out as an escape, not the raw
    // byte.
    QTest::newRow("status line with control characters") << "/status-line" << controls << true;
    // The limit applies to the escaped text: the escapes and the 2000 x's together are cut to
    // kMaxServerText characters, then "..." is added.
    QTest::newRow("status line of 2000 characters")
        << "/status-line?long=1" << (controls + QString(2000, u'x')).left(kMaxServerText) + "..." << true;
    // A chain of redirects is followed up to 15 hops; the 16th is refused with its status.
    QTest::newRow("16 redirects") << "/redirect/16/files/chain/data.bin"
                                  << "HTTP/1.0 302 Found" << true;
}

// Writes the chain target on every row, since only the 16-redirect row needs it and mkpath
// succeeds when the folder already exists. Afterwards, for protocol errors and 404s, the buffer
// must still be empty.
void TestUpdateTransfer::serverMessages()
{
    QDir(FRoot).mkpath("chain");
    QVERIFY(Bytes::WriteFile(FRoot + "/chain/data.bin", "chained body"));
    QFETCH(QString, path);
    QFETCH(QString, message);
    QFETCH(bool, protocolError);
    TAppUpdater updater;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    try {
        updater.Download(Url(path), buffer);
        // Reached only when Download returns without throwing, which every row counts as a
        // failure.
        QFAIL("no error");
    } catch (const EHTTPProtocolError& e) {
        // Tried before the EUpdaterException handler, so a protocol error is checked against its
        // row's flag and its numeric code.
        QVERIFY2(protocolError, qPrintable(e.Message()));
        QCOMPARE(e.Message(), message);
        // The code is the second space-separated word of the expected line: "HTTP/1.0 302 Found"
        // gives 302.
        QCOMPARE(e.ErrorCode(), message.section(u' ', 1, 1).toInt());
    } catch (const EUpdaterException& e) {
        // Any other updater error must belong to a row that expects the updater's own message.
        QVERIFY2(!protocolError, qPrintable(e.Message()));
        QCOMPARE(e.Message(), message);
    }
    // An error page is never taken for the document.
    if (protocolError || message == UpdaterMessages::NotFound404)
        QCOMPARE(buffer.data(), QByteArray());
}

// Expects a refused connection to be reported with the system's socket error code and no connect
// or disconnect events.
void TestUpdateTransfer::noServer()
{
    // A port that was free a moment ago and has nobody listening now.
    QTcpServer probe;
    // Listening on port 0 lets the system pick a free port, which is read and released at once.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    TAppUpdater updater;
    const TOutcome o = Run(updater, QStringLiteral("http://127.0.0.1:%1/x").arg(port));
    // The system's own code: Windows sockets have codes of their own, not the C library's.
#ifdef Q_OS_WIN
    const int refused = WSAECONNREFUSED;
#else
    const int refused = ECONNREFUSED;
#endif
    // value_or turns a missing error into a readable mismatch instead of an access to an empty
    // optional.
    QCOMPARE(o.Error.value_or("no error"), UpdaterMessages::NoServer.arg(refused));
    // No connection was made, so neither the connect nor the disconnect handler fired.
    QVERIFY(o.Events.isEmpty());
}

// A name that cannot be resolved is reported with the NoServer message and code 0, not with a
// socket error code.
void TestUpdateTransfer::nameDoesNotResolve()
{
    // A label longer than 63 characters: the resolver refuses it without asking anyone.
    const QString host = QString(70, u'a') + QStringLiteral(".invalid");
    TAppUpdater updater;
    const TOutcome o = Run(updater, "http://" + host + "/x");
    QCOMPARE(o.Error.value_or("no error"), UpdaterMessages::NoServer.arg(0));
}

// /echo returns the request head as the body, and rec asks the server to record it. The random id
// keeps this run's recording apart from any other.
void TestUpdateTransfer::requestAsSent()
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    TAppUpdater updater;
    const TOutcome o = Run(updater, Url("/echo?rec=" + id));
    QVERIFY2(!o.Error, qPrintable(o.Error.value_or("")));
    // SkipEmptyParts drops the empty line left by the blank line that ends the head.
    const QStringList lines = QString::fromLatin1(o.Body).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), "GET /echo?rec=" + id + " HTTP/1.0");
    QVERIFY(lines.contains("User-Agent: Mozilla/3.0 (compatible; Indy Library; AppUpdater)"));
    QVERIFY(lines.contains("Pragma: no-cache"));
    for (const QString& line : lines)
        QVERIFY2(!line.startsWith("Cookie", Qt::CaseInsensitive), qPrintable(line));
    // Exactly one connection, opened before anything else and closed last.
    QCOMPARE(o.Events.first(), QStringLiteral("connect"));
    QCOMPARE(o.Events.last(), QStringLiteral("disconnect"));
    QCOMPARE(o.Events.count("connect"), 1);
    QCOMPARE(o.Events.count("disconnect"), 1);
}

// The first transfer follows the cookie-setting redirect; the second fetches what the server
// recorded for the id.
void TestUpdateTransfer::noCookies()
{
    // The server sets a cookie and redirects: the next request must not carry it.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    TAppUpdater updater;
    TOutcome o = Run(updater, Url("/setcookie?rec=" + id));
    QVERIFY2(!o.Error, qPrintable(o.Error.value_or("")));
    o = Run(updater, Url("/recorded?id=" + id));
    const QString recorded = QString::fromLatin1(o.Body);
    // Two request heads were recorded: the one that got the cookie and the redirected one, which
    // must carry no Cookie header.
    QCOMPARE(recorded.count(QStringLiteral(" HTTP/1.0\r\n")), 2);
    QVERIFY2(!recorded.contains(QStringLiteral("\r\nCookie:"), Qt::CaseInsensitive), qPrintable(recorded));
}

// The first run checks that 15 redirects are still followed. The second, recorded, run checks the
// shape of each request along a shorter chain.
void TestUpdateTransfer::redirectChain()
{
    QDir(FRoot).mkpath("chain");
    QFile f(FRoot + "/chain/data.bin");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("chained body");
    f.close();
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    TAppUpdater updater;
    // 15 hops is the most that is followed.
    TOutcome o = Run(updater, Url("/redirect/15/files/chain/data.bin"));
    QVERIFY2(!o.Error, qPrintable(o.Error.value_or("")));
    QCOMPARE(o.Body, QByteArray("chained body"));
    // Three redirects mean four requests: three answered with a redirect and one with the file.
    o = Run(updater, Url("/redirect/3/files/chain/data.bin?rec=" + id));
    QVERIFY2(!o.Error, qPrintable(o.Error.value_or("")));
    QCOMPARE(o.Body, QByteArray("chained body"));
    // HTTP/1.0: every hop is a connection of its own, each announced and closed.
    QCOMPARE(o.Events.count("connect"), 4);
    // Only the final response has a body, so only it produces a progress report.
    QCOMPARE(o.Events.count("disconnect"), 4);
    QCOMPARE(o.Events.filter("read").size(), 1);
    o = Run(updater, Url("/recorded?id=" + id));
    // Each recorded head ends in a blank line, so splitting on it gives one entry per request: 4
    // here.
    const QStringList heads = QString::fromLatin1(o.Body).split(QStringLiteral("\r\n\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(heads.size(), 4);
    for (const QString& head : heads) {
        QVERIFY2(head.section(QStringLiteral("\r\n"), 0, 0).endsWith(QStringLiteral(" HTTP/1.0")), qPrintable(head));
        QVERIFY(head.contains(QStringLiteral("\r\nPragma: no-cache")));
    }
}

// The server declares 1000 bytes, sends 400 and closes. Download returns normally with the 400
// bytes, and the last report still carries the declared 1000.
void TestUpdateTransfer::shortBodyIsNoError()
{
    TAppUpdater updater;
    const TOutcome o = Run(updater, Url("/short?declared=1000&send=400"));
    QVERIFY2(!o.Error, qPrintable(o.Error.value_or("")));
    QCOMPARE(o.Body.size(), 400);
    QCOMPARE(o.Events.last(), QStringLiteral("disconnect"));
    QCOMPARE(o.Events.filter("read").last(), QStringLiteral("read 1000 400"));
}

// Four 1000-byte chunks 100 ms apart. Reports may merge chunks, so at least two are expected, and
// each must carry a larger byte count than the one before, ending at 4000.
void TestUpdateTransfer::progressReports()
{
    TAppUpdater updater;
    const TOutcome o = Run(updater, Url("/slow?chunks=4&size=1000&delay=100"));
    QVERIFY2(!o.Error, qPrintable(o.Error.value_or("")));
    QCOMPARE(o.Body.size(), 4000);
    const QStringList reads = o.Events.filter("read");
    QVERIFY(reads.size() >= 2);
    quint32 last = 0;
    for (const QString& r : reads) {
        QCOMPARE(r.section(u' ', 1, 1), QStringLiteral("4000")); // the declared length
        const quint32 bytes = r.section(u' ', 2, 2).toUInt();
        QVERIFY(bytes > last);
        last = bytes;
    }
    QCOMPARE(last, 4000u);
    QCOMPARE(o.Events.first(), QStringLiteral("connect"));
    QCOMPARE(o.Events.last(), QStringLiteral("disconnect"));

    // No declared length: the reports say 0.
    TAppUpdater endless;
    // Replaces Run's recording handler, so e.Events has no read entries. Cancelling past 100000
    // bytes ends the endless body; Cancelled is set and Download does not throw.
    endless.OnHTTPRead = [](TAppUpdater& sender, quint32 max, quint32 read) {
        QCOMPARE(max, 0u);
        if (read > 100000)
            sender.Cancel();
    };
    const TOutcome e = Run(endless, Url("/endless"));
    QVERIFY(e.Cancelled && !e.Error);
}

void TestUpdateTransfer::keepResponsiveOnIdleWaits()
{
    TAppUpdater updater;
    int calls = 0;
    updater.KeepResponsive = [&] { ++calls; };
    // Gaps of 700 ms between chunks: waits idle for more than 250 ms.
    const TOutcome o = Run(updater, Url("/slow?chunks=3&size=10&delay=700"));
    // Three chunks leave two gaps of 700 ms; each is longer than the 250 ms idle wait, so
    // KeepResponsive is called at least once per gap, at least twice in all.
    QVERIFY2(!o.Error, qPrintable(o.Error.value_or("")));
    QCOMPARE(o.Body.size(), 30);
    QVERIFY(calls >= 2);
}

void TestUpdateTransfer::cancelAtProgressReport()
{
    TAppUpdater updater;
    int reports = 0;
    updater.OnHTTPRead = [&](TAppUpdater& sender, quint32, quint32) {
        ++reports;
        sender.Cancel();
    };
    // DownloadManifest returns false when the transfer is cancelled, and no manifest text is kept.
    QVERIFY(!updater.DownloadManifest(Url("/slow?chunks=5&size=100&delay=300")));
    QCOMPARE(reports, 1); // cut off at that report
    QVERIFY(updater.ManifestText().isEmpty());
}

void TestUpdateTransfer::cancelDuringSilentWait()
{
    TAppUpdater updater;
    // The default 60 s would end it too, with an error; the cancel comes first and ends it
    // without one.
    int calls = 0;
    // The cancel comes on the second idle call, long before the default silence time-out.
    updater.KeepResponsive = [&] {
        if (++calls == 2)
            updater.Cancel();
    };
    const TOutcome o = Run(updater, Url("/silent"));
    QVERIFY2(!o.Error, qPrintable(o.Error.value_or("")));
    QVERIFY(o.Cancelled);
    // /silent never sends a byte, so there are no read reports between connect and disconnect.
    QCOMPARE(o.Events, (QStringList{"connect", "disconnect"}));
    // The updater stays cancelled, so a later manifest download on it also returns false.
    QVERIFY(!updater.DownloadManifest(Url("/silent")));
}

// An updater cancelled before any transfer lets at most the first 1000-byte chunk and one report
// through, and raises no error.
void TestUpdateTransfer::cancelledUpdaterCutsOffLaterTransfers()
{
    TAppUpdater updater;
    updater.Cancel();
    const TOutcome o = Run(updater, Url("/slow?chunks=3&size=1000&delay=200"));
    QVERIFY(!o.Error);
    QVERIFY(o.Body.size() <= 1000);
    QVERIFY(o.Events.filter("read").size() <= 1);
}

void TestUpdateTransfer::silentServerTimesOut()
{
    // The silence time-out is the idle one, not the connect one.
    TAppUpdater updater;
    // 30 s for connecting, 1 s of silence. The expected NoData argument is 1, and the 10 s bound
    // shows the 30 s time-out was not the one applied.
    updater.SetTimeouts(std::chrono::seconds(30), std::chrono::seconds(1));
    QElapsedTimer timer;
    timer.start();
    const TOutcome o = Run(updater, Url("/silent"));
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(o.Error.value_or("no error"), HttpMessages::NoData.arg(1));
    QCOMPARE(o.Events, (QStringList{"connect", "disconnect"}));
}

void TestUpdateTransfer::bodyDataKeepsTransferAlive()
{
    // Five chunks 600 ms apart: 2.4 s in all, each gap shorter than the 1 s idle time-out.
    TAppUpdater updater;
    // Each chunk arrives within the 1 s idle limit, so the whole 3 s transfer completes without an
    // error.
    updater.SetTimeouts(std::chrono::seconds(30), std::chrono::seconds(1));
    const TOutcome o = Run(updater, Url("/slow?chunks=5&size=10&delay=600"));
    QVERIFY2(!o.Error, qPrintable(o.Error.value_or("")));
    // The server fills its chunks with 's': five chunks of 10 give 50 bytes.
    QCOMPARE(o.Body, QByteArray(50, 's'));
}

// The message arguments repeat the SetPace values in drippingServer: the 2 s deadline for a
// document, and the 100 and 1 s of the minimum rate for a file.
void TestUpdateTransfer::drippingServer_data()
{
    QTest::addColumn<bool>("document"); // the manifest or its signature; else an update file
    QTest::addColumn<QString>("message");
    QTest::newRow("manifest: the deadline") << true << HttpMessages::DeadlinePassed.arg(2);
    QTest::newRow("update file: the minimum rate") << false << HttpMessages::TooSlow.arg(100).arg(1);
}

// A byte every 300 ms resets the silence time-out every time; the deadline of a document and
// the minimum rate of a file end it all the same.
void TestUpdateTransfer::drippingServer()
{
    QFETCH(bool, document);
    QFETCH(QString, message);
    TAppUpdater updater;
    updater.SetTimeouts(std::chrono::seconds(30), std::chrono::seconds(1));
    // The drip would take about 30 s for its 100 bytes at 300 ms apart. The 10 s bound shows the
    // deadline or the rate check ended it, not the end of the body.
    updater.SetPace(std::chrono::seconds(2), 100, std::chrono::seconds(1));
    QElapsedTimer timer;
    timer.start();
    QString error;
    try {
        if (document) {
            // DownloadText is used for the manifest and its signature. It is held to the deadline
            // instead of the minimum rate.
            updater.DownloadText(Url("/drip?bytes=100&interval=300"));
        } else {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            updater.Download(Url("/drip?bytes=100&interval=300"), buffer);
        }
    } catch (const EUpdaterException& e) {
        error = e.Message();
    }
    QCOMPARE(error, message);
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
}

// The limit is the maxBytes passed to Download; a refusal raises the "too large" text that Run
// passes in.
void TestUpdateTransfer::limits_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("refused");
    QTest::newRow("endless body") << "/endless" << qint64(100000) << true;
    // send=0: refused on the declared length alone, before any body arrives.
    QTest::newRow("declared length too large") << "/short?declared=5000&send=0" << qint64(4999) << true;
    // Two chunks of 500 make exactly 1000 bytes. A limit of 1000 accepts them; 999 refuses them.
    QTest::newRow("exactly the limit") << "/slow?chunks=2&size=500&delay=0" << qint64(1000) << false;
    QTest::newRow("one byte over") << "/slow?chunks=2&size=500&delay=0" << qint64(999) << true;
}

void TestUpdateTransfer::limits()
{
    QFETCH(QString, path);
    QFETCH(qint64, limit);
    QFETCH(bool, refused);
    TAppUpdater updater;
    const TOutcome o = Run(updater, Url(path), limit);
    QCOMPARE(o.Error.has_value(), refused);
    if (refused)
        QCOMPARE(*o.Error, QStringLiteral("too large"));
    // Even a refused transfer never writes more than the limit into the body.
    QVERIFY(o.Body.size() <= limit);
}

// Each row makes a different handler throw during the same slow transfer.
void TestUpdateTransfer::handlerErrorEndsTransfer_data()
{
    QTest::addColumn<QString>("event");
    QTest::newRow("OnHTTPRead") << "read";
    QTest::newRow("OnHTTPConnect") << "connect";
    QTest::newRow("KeepResponsive") << "idle";
}

void TestUpdateTransfer::handlerErrorEndsTransfer()
{
    QFETCH(QString, event);
    TAppUpdater updater;
    // Whatever the handler, the exception comes out of Download as an EUpdaterException carrying
    // the handler's message.
    const auto fail = [] { throw std::runtime_error("handler says no"); };
    if (event == "read")
        updater.OnHTTPRead = [&](TAppUpdater&, quint32, quint32) { fail(); };
    else if (event == "connect")
        updater.OnHTTPConnect = [&](TAppUpdater&) { fail(); };
    else
        updater.KeepResponsive = fail;
    int reads = 0;
    if (event != "read")
        updater.OnHTTPRead = [&](TAppUpdater&, quint32, quint32) { ++reads; };
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    try {
        updater.Download(Url("/slow?chunks=3&size=100&delay=400"), buffer);
        QFAIL("no error");
    } catch (const EUpdaterException& e) {
        QCOMPARE(e.Message(), QStringLiteral("handler says no"));
    }
    // Fewer than the three chunks of 100 bytes were written, so the error ended the transfer
    // early.
    QVERIFY(buffer.data().size() < 300);
}

// An empty body makes DownloadManifest return false and leaves no manifest text.
void TestUpdateTransfer::emptyManifestIsNotParsed()
{
    TAppUpdater updater;
    QVERIFY(!updater.DownloadManifest(Url("/empty")));
    QVERIFY(updater.ManifestText().isEmpty());
    // A text that is no XML is received as it is; only parsing it, once it has been
    // authenticated, raises the parser's message.
    QDir(FRoot).mkpath("broken");
    QFile f(FRoot + "/broken/m.xml");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<updateinfo><u></updateinfo>");
    f.close();
    // Broken XML is still received and kept byte for byte. Only LoadReceivedManifest, which parses
    // it, throws.
    QVERIFY(updater.DownloadManifest(Url("/files/broken/m.xml")));
    QCOMPARE(updater.ReceivedText(), QByteArray("<updateinfo><u></updateinfo>"));
    QVERIFY_THROWS_EXCEPTION(EUpdaterException, updater.LoadReceivedManifest());
}

void TestUpdateTransfer::manifestAndDownloadTo()
{
    // A manifest naming three files: one intact, one cut short by the server, one that is
    // longer than the manifest says.
    const QByteArray data(3000, 'd');
    // Lowercase hex. The first entry gets it in capitals and still authenticates, so the hash
    // comparison ignores case.
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
    QDir(FRoot).mkpath("dl");
    QFile f(FRoot + "/dl/units.dat");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    // The "&amp;" is the XML escape for "&", so the parsed address asks for declared=3000 and
    // send=1000.
    const QByteArray manifest = "<updateinfo>"
                                "<u name=\"Morvex.Tools.Units\" version=\"2\"><location md5hash=\"" +
                                md5.toUpper().toLatin1() + "\">" + Url("/files/dl/units.dat").toLatin1() +
                                "</location><size>3000</size></u>"
                                "<u name=\"Morvex.Tools.Terms\" version=\"2\"><location md5hash=\"" +
                                md5.toLatin1() + "\">" + Url("/short?declared=3000&amp;send=1000").toLatin1() +
                                "</location></u>"
                                "<u name=\"Morvex.Tools\" version=\"9\"><location md5hash=\"" +
                                md5.toLatin1() + "\">" + Url("/files/dl/units.dat").toLatin1() +
                                "</location><size>2999</size></u>"
                                "</updateinfo>";
    QFile m(FRoot + "/dl/morvextools.xml");
    QVERIFY(m.open(QIODevice::WriteOnly));
    m.write(manifest);
    m.close();

    TAppUpdater updater;
    AddProgramComponents(*updater.Components());
    updater.Components()->Items(0).Version = QStringLiteral("1.0.0.0");
    updater.UpdateURL = Url("/files/dl/morvextools.xml");
    // Fetches UpdateURL. The test then parses the manifest and processes it, in that order, before
    // it dereferences any component's Update().
    QVERIFY(updater.CheckForUpdates());
    QVERIFY(updater.LoadReceivedManifest());
    QCOMPARE(updater.ManifestText(), manifest);
    updater.ProcessManifest();

    QTemporaryDir dir;
    TAppComponentUpdate& units = *updater.Components()->Items(1).Update();
    units.DownloadTo(dir.filePath("units"));
    QVERIFY(units.Authenticate());

    // Cut short with an orderly close: no transfer error, but the file does not match.
    TAppComponentUpdate& terms = *updater.Components()->Items(2).Update();
    // Without a size in the manifest, the 1000 bytes sent before the close are kept. They cannot
    // match the hash of 3000 bytes, so authentication fails.
    terms.DownloadTo(dir.filePath("terms"));
    QCOMPARE(QFileInfo(dir.filePath("terms")).size(), 1000);
    QVERIFY(!terms.Authenticate());

    TAppComponentUpdate& app = *updater.Components()->Items(0).Update();
    try {
        app.DownloadTo(dir.filePath("app"));
        QFAIL("a file longer than its size was accepted");
    } catch (const EUpdaterException& e) {
        // The server sends 3000 bytes where the manifest says 2999, and the size from the manifest
        // is what the message reports.
        QCOMPARE(e.Message(), UpdaterMessages::FileTooLarge.arg(2999));
    }
    QVERIFY(QFileInfo(dir.filePath("app")).size() <= 2999);
}

void TestUpdateTransfer::proxy_data()
{
    QTest::addColumn<bool>("rightPassword");
    QTest::newRow("right credentials") << true;
    QTest::newRow("wrong credentials") << false;
}

void TestUpdateTransfer::proxy()
{
    QFETCH(bool, rightPassword);
    TAppUpdater updater;
    // Arguments are host, user, password and port. Only the password differs between the rows.
    updater.SetProxy(QStringLiteral("127.0.0.1"), FProxyUser, rightPassword ? FProxyPassword : QStringLiteral("wrong"),
                     FProxyPort.toInt());
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    try {
        updater.Download(Url("/echo"), buffer);
        QVERIFY(rightPassword);
        // The request reached the server through tinyproxy.
        QVERIFY2(buffer.data().contains("tinyproxy"), buffer.data().constData());
        QVERIFY(buffer.data().contains("User-Agent: Mozilla/3.0 (compatible; Indy Library; AppUpdater)"));
    } catch (const EHTTPProtocolError& e) {
        QVERIFY2(!rightPassword, qPrintable(e.Message()));
        // tinyproxy answers a refused login with 401 or 407 and its own status line.
        QVERIFY2(e.ErrorCode() == 401 || e.ErrorCode() == 407, qPrintable(e.Message()));
        // The message is the proxy's own status line, not one written by the updater.
        QVERIFY(e.Message().startsWith(QStringLiteral("HTTP/1.")));
    }
}

void TestUpdateTransfer::environmentProxyIgnored()
{
    // No proxy set: the user's environment does not put one in, and the port, user and
    // password of an empty host are ignored.
    qputenv("http_proxy", "http://127.0.0.1:" + FProxyPort.toLatin1());
    // An empty host means no proxy, even with the port, user and password given. qunsetenv runs
    // right after the transfer so later slots see no http_proxy.
    TAppUpdater updater;
    updater.SetProxy(QString(), FProxyUser, FProxyPassword, FProxyPort.toInt());
    const TOutcome o = Run(updater, Url("/echo"));
    qunsetenv("http_proxy");
    QVERIFY2(!o.Error, qPrintable(o.Error.value_or("")));
    QVERIFY(!o.Body.contains("tinyproxy"));
}

// Proxy credentials go out exactly as typed: a "%" is no escape.
void TestUpdateTransfer::proxyCredentialsAsTyped()
{
    // The recording server as the proxy shows the credentials as they arrive.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The test server stands in as the proxy, and /echo returns the head it received, including
    // Proxy-Authorization.
    TAppUpdater updater;
    updater.SetProxy(QStringLiteral("127.0.0.1"), QStringLiteral("ab%41%25cd"), QStringLiteral("x%00y"),
                     QUrl(FBase).port());
    TOutcome o = Run(updater, Url("/echo?rec=" + id));
    QVERIFY2(!o.Error, qPrintable(o.Error.value_or("")));
    // Basic credentials are the base64 of "user:password". Here they are taken byte for byte, with
    // %41, %25 and %00 left as typed.
    const QString expected =
        "Proxy-Authorization: Basic " + QString::fromLatin1(QByteArray("ab%41%25cd:x%00y").toBase64());
    QVERIFY2(QString::fromLatin1(o.Body).split(QStringLiteral("\r\n")).contains(expected), o.Body.constData());

    // Through tinyproxy: the right password with its "-" written as "%2d" is a wrong one,
    // which a client decoding escapes would turn into the right one.
    QVERIFY(FProxyPassword.contains(u'-'));
    // A client that decoded escapes would turn "%2d" back into "-" and log in. The proxy has to
    // refuse it.
    updater.SetProxy(QStringLiteral("127.0.0.1"), FProxyUser, QString(FProxyPassword).replace(u'-', "%2d"),
                     FProxyPort.toInt());
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    try {
        updater.Download(Url("/echo"), buffer);
        QFAIL("the proxy took a password that is not its own");
    } catch (const EHTTPProtocolError& e) {
        QVERIFY2(e.ErrorCode() == 401 || e.ErrorCode() == 407, qPrintable(e.Message()));
    }
}

// Creates a QCoreApplication and runs the slots. The .moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestUpdateTransfer)
#include "TestUpdateTransfer.moc"
