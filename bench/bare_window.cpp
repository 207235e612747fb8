// The baseline of bench_gui_startup: a bare window with one label, linking only Qt Widgets.
// Like the program started with --benchmark-startup, it prints the moment of its first paint
// on the system's monotonic clock and its peak memory up to then, and ends.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QTextStream>
#include <QTimer>

#include <chrono>

namespace {

class TPaintProbe : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !FPainted) {
            FPainted = true;
            const qint64 ns = qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
            QTimer::singleShot(0, this, [ns] {
                QFile status(QStringLiteral("/proc/self/status"));
                qint64 peakKb = 0;
                if (status.open(QIODevice::ReadOnly)) {
                    for (const QByteArray& line : status.readAll().split('\n')) {
                        if (line.startsWith("VmHWM:"))
                            peakKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
                    }
                }
                QTextStream(stdout) << "first-paint-ns " << ns << "\npeak-rss-kb " << peakKb << Qt::endl;
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool FPainted = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Unit &Category:"));
    window.resize(611, 297);
    window.installEventFilter(new TPaintProbe(&window));
    window.show();
    return QApplication::exec();
}
