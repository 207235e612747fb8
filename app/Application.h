#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <exception>

// The program's application object: an error that escapes an event handler is shown in an
// error box captioned with the application's title, and the program goes on with the next
// event instead of ending.
class TApplication : public QApplication
{
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Gives the application its title "Morvex Tools" as its name. Qt's display name stays
    // unset: Qt would append it to every window's caption.
    static void ApplyTitle();
    // The desktop entry's name and the window icon: the icon theme's where the program is
    // installed, else the same drawing built into the program (run from the build folder,
    // or on a desktop without the installed icon). With smallSizesOnly the built-in drawing
    // comes in its title-bar sizes only (up to 48 pixels), and the answer tells whether
    // sizes were left out: the start-up gives the rest once the window has first been
    // painted, as decoding them is a noticeable part of the time to that paint.
    static bool ApplyIcon(bool smallSizesOnly = false);
    static constexpr const char* kDesktopFileName = "example.morvex.tools";

    // The text shown for an error that reached the general error reporting.
    static QString ErrorMessage(const std::exception_ptr& error);
    // Shows that text; used by notify and by any place that reports the same way.
    static void ShowException(const std::exception_ptr& error);
};

// Does Qt's own start-up work that the window's controls will wait for on a thread of its
// own from construction, while the data files are read: fills the font database (the
// largest part of building the first controls) and loads the image plugins (which Qt loads
// all at once the first time it has to find a picture's format, as the menu bar's own
// pictures make it). Both lock themselves, so a control that needs them first waits; the
// plugins are handed to the main thread as they load. Joins on destruction.
class TToolkitPreloader
{
public:
    TToolkitPreloader();
    ~TToolkitPreloader();
    TToolkitPreloader(const TToolkitPreloader&) = delete;
    TToolkitPreloader& operator=(const TToolkitPreloader&) = delete;

private:
    QThread* FThread = nullptr;
};

// Watches a window for its first paint: the moment a user first sees it. Used to measure
// start-up.
class TFirstPaintProbe : public QObject
{
    Q_OBJECT

public:
    // Starts counting now; watches window.
    explicit TFirstPaintProbe(QWidget* window);
    qint64 ElapsedMs() const { return FElapsedMs; }
    // When the first paint came, in nanoseconds of the system's monotonic clock (comparable
    // between processes); -1 before it.
    qint64 PaintedAtNs() const { return FPaintedAtNs; }
    // Counts from an earlier start (for example the entry of main).
    void SetStart(const QElapsedTimer& start) { FTimer = start; }
    // The process's peak resident memory so far in KiB (0 where the system does not tell).
    static qint64 PeakMemoryKb();

Q_SIGNALS:
    void FirstPainted(qint64 elapsedMs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QElapsedTimer FTimer;
    qint64 FElapsedMs = -1;
    qint64 FPaintedAtNs = -1;
};
