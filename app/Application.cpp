/*
 * Routes every event through notify, so that an exception escaping a handler is turned into a
 * message by ErrorMessage and shown through BeepMessageDlg as an error box. Static helpers set the
 * application's name, desktop entry and window icon. TToolkitPreloader starts a worker thread at
 * construction and joins it at destruction. TFirstPaintProbe, parented to the window it watches,
 * filters its events until the first Paint, records the elapsed time and a steady-clock stamp, and
 * then signals.
 */
#include "app/Application.h"

#include "app/BuiltInPicture.h"
#include "app/kestmsgdlg.h"
#include "catalogue/CatUnits.h"

#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QImageReader>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <new>
#include <stdexcept>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void TApplication::ApplyTitle()
{
    QCoreApplication::setApplicationName(QString::fromLatin1(kAppTitle));
}

bool TApplication::ApplyIcon(bool smallSizesOnly)
{
    // An installed copy's menu entry and icon go by this name (packaging/): the desktop finds
    // the entry for the window by it, and the window's icon is the theme's.
    const QString name = QString::fromLatin1(kDesktopFileName);
    // Set before the theme is checked, so the desktop entry is named whichever icon is used.
    QGuiApplication::setDesktopFileName(name);
    if (QIcon::hasThemeIcon(name)) {
        QApplication::setWindowIcon(QIcon::fromTheme(name));
        // The theme supplies every size, so nothing is left out.
        return false;
    }
    QIcon builtIn;
    bool leftOut = false;
    // With smallSizesOnly, 16, 32 and 48 are added and 64 and 128 skipped, so the answer is true;
    // otherwise all five are added and the answer is false.
    for (const int size : {16, 32, 48, 64, 128}) {
        if (smallSizesOnly && size > 48) {
            leftOut = true;
            continue;
        }
        builtIn.addPixmap(BuiltInPicture(QStringLiteral(":/images/appicon-%1.png").arg(size)));
    }
    QApplication::setWindowIcon(builtIn);
    return leftOut;
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(std::current_exception());
        // False reports the event as not handled; catch (...) also takes exceptions not derived
        // from std::exception.
        return false;
    }
}

QString TApplication::ErrorMessage(const std::exception_ptr& error)
{
    try {
        // The stored error is rethrown to find its type; bad_alloc must be caught before
        // std::exception, from which it derives.
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory.");
    } catch (const std::exception& e) {
        return ErrorText(e);
    } catch (...) {
        return QStringLiteral("An unexpected error occurred.");
    }
}

void TApplication::ShowException(const std::exception_ptr& error)
{
    BeepMessageDlg(ErrorMessage(error), TMsgDlgType::mtError);
}

TToolkitPreloader::TToolkitPreloader()
{
    // The results are thrown away: only the loading that these calls cause matters.
    FThread = QThread::create([] {
        QFontDatabase::families();
        QImageReader(QStringLiteral(":/images/logo.png")).format();
    });
    FThread->start();
}

TToolkitPreloader::~TToolkitPreloader()
{
    // Blocks until the worker ends, so the thread object is never deleted while it runs.
    FThread->wait();
    delete FThread;
}

TFirstPaintProbe::TFirstPaintProbe(QWidget* window) : QObject(window)
{
    // Counts from construction unless SetStart gives an earlier start.
    FTimer.start();
    window->installEventFilter(this);
}

qint64 TFirstPaintProbe::PeakMemoryKb()
{
    // A Linux proc file; where it cannot be opened the answer is 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // A line such as "VmHWM:   12345 kB" gives 12345; an unparsable number also gives 0.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

bool TFirstPaintProbe::eventFilter(QObject* watched, QEvent* event)
{
    // The check on FElapsedMs makes only the first paint count.
    if (event->type() == QEvent::Paint && FElapsedMs < 0) {
        FElapsedMs = FTimer.elapsed();
        FPaintedAtNs = qint64(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
        watched->removeEventFilter(this);
        // Reported once the paint is done.
        QTimer::singleShot(0, this, [this] { Q_EMIT FirstPainted(FElapsedMs); });
    }
    // The filter never consumes the event; the window still paints.
    return QObject::eventFilter(watched, event);
}
