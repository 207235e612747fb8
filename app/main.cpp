// Program entry: the instance mutex and message, the main window, the message loop.
#include "app/Application.h"
#include "app/HelpWindow.h"
#include "app/InstanceServer.h"
#include "app/MainForm.h"
#include "core/InstanceLock.h"
#include "core/Version.h"
#include "prefs/prefs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Options for the build's own tools, never shown to users: --screenshot DIR renders the
// converter and glossary pages to PNG files and ends; --benchmark-startup ends right after
// the window is first painted and prints the time since the program started and the moment
// of that paint on the system's monotonic clock, with the peak memory once the start-up work
// left for after that paint is done too; --startup-report ends after that
// paint too and prints what an installed copy found (its folder, read-only mode, whether the custom units page is
// offered, the data it loaded, the help page it opens), one "key value" line each, so that the installation checks can
// see the program as its user would.
struct TToolOptions
{
    QString ScreenshotFolder;
    bool BenchmarkStartup = false;
    bool StartupReport = false;
};

TToolOptions TakeToolOptions(QStringList& arguments)
{
    TToolOptions options;
    for (int i = 0; i < arguments.size();) {
        if (arguments[i] == QLatin1String("--screenshot") && i + 1 < arguments.size()) {
            options.ScreenshotFolder = arguments[i + 1];
            arguments.remove(i, 2);
        } else if (arguments[i] == QLatin1String("--benchmark-startup")) {
            options.BenchmarkStartup = true;
            arguments.remove(i);
        } else if (arguments[i] == QLatin1String("--startup-report")) {
            options.StartupReport = true;
            arguments.remove(i);
        } else {
            ++i;
        }
    }
    return options;
}

bool SaveScreenshots(TMainForm& form, const QString& folder)
{
    auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl"));
    if (pages == nullptr || !QDir().mkpath(folder))
        return false;
    bool ok = true;
    const auto grab = [&](const char* page, const char* file) {
        pages->setCurrentWidget(form.findChild<QWidget*>(QLatin1String(page)));
        QCoreApplication::processEvents();
        ok = form.grab().save(QDir(folder).filePath(QLatin1String(file))) && ok;
    };
    grab("SheetUnits", "converter.png");
    grab("SheetRef", "glossary.png");
    pages->setCurrentIndex(0);
    return ok;
}

void PrintStartupReport(TMainForm& form, TPrefsForm& prefs)
{
    prefs.EnsureUi();
    QTextStream out(stdout);
    out << "data-folder " << form.DataFolder() << '\n';
    out << "read-only " << (form.ReadOnly() ? 1 : 0) << '\n';
    // In read-only mode the dialog has no custom units page at all.
    const auto* pages = prefs.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    const auto* customPage = prefs.findChild<QWidget*>(QStringLiteral("TabCustom"));
    const bool customShown = pages != nullptr && customPage != nullptr && pages->indexOf(customPage) >= 0;
    out << "custom-units-page " << (customShown ? "shown" : "hidden") << '\n';
    out << "categories " << form.Catalogue().Count() << '\n';
    out << "terms " << form.Terms().Entries().size() << '\n';
    out << "help-page " << ReportedHelpPage(form.HtmlHelpPath()) << Qt::endl;
}

// "--help" and "--version" answer in the terminal and end before the application object
// exists: that object needs a display, and asking for the usage must work without one.
// Returns the exit code, or -1 when neither is asked for.
int AnswerWithoutDisplay(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const char* text = nullptr;
        if (std::strcmp(argv[i], "--help") == 0) {
            text = "Usage: morvextools [/readonly | --readonly]\n"
                   "Morvex Tools: unit converter and glossary of engineering terms.\n"
                   "\n"
                   "  /readonly, --readonly  read-only mode: the data files are never changed\n"
                   "  --help                 show this text and end\n"
                   "  --version              show the version and end\n"
                   "\n"
                   "Other arguments are ignored. The window's Help menu opens the full help.\n";
        } else if (std::strcmp(argv[i], "--version") == 0) {
            text = "Morvex Tools " MORVEX_PRODUCT_VERSION " (" MORVEX_FILE_VERSION ")\n";
        }
        if (text != nullptr) {
            // A closed or full standard output is a failure, not a silent success.
            const bool written = std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
            return written ? 0 : 1;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QElapsedTimer started;
    started.start();

    if (const int answered = AnswerWithoutDisplay(argc, argv); answered >= 0)
        return answered;
#ifdef __GLIBC__
    // The start-up reads the glossary and sorts the unit list on threads of their own; with
    // an allocator pool of their own, the memory they free while working would stay theirs
    // and the window's later memory would come on top of it.
    mallopt(M_ARENA_MAX, 1);
#endif

    TApplication app(argc, argv);
    const TToolkitPreloader preloader;
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const TToolOptions tools = TakeToolOptions(arguments);

    // The mutex by which installers see that the program runs; never waited on.
    const TInstanceMutex mutex;
    // The message by which they end it.
    TInstanceMessageServer messages;
    messages.Listen();
    TApplication::ApplyTitle();
    const bool iconSizesLeft = TApplication::ApplyIcon(true);

    // The main window loads its data; on a data-file problem it has shown the message.
    auto MainForm = std::make_unique<TMainForm>(QString(), arguments);
    QObject::connect(&messages, &TInstanceMessageServer::MessageReceived, MainForm.get(),
                     [form = MainForm.get()](quint32 wParam) { form->HandleRegisteredMessage(wParam); });

    // A program whose data could not be loaded ends here, without showing a window that
    // cannot work, and without writing settings from empty lists over the stored ones.
    if (MainForm->TerminateRequested())
        return MainForm->TerminateExitCode();

    // The preferences dialog object lives until shut-down; its creation restores the
    // settings.
    auto PrefsForm = std::make_unique<TPrefsForm>(MainForm.get());

    if (tools.BenchmarkStartup) {
        auto* probe = new TFirstPaintProbe(MainForm.get());
        probe->SetStart(started);
        QObject::connect(
            probe, &TFirstPaintProbe::FirstPainted, &app, [probe, form = MainForm.get()](qint64 elapsedMs) {
                // The peak memory counts the start-up work left for after the first paint too: a
                // start-up that only moved its peak past the paint would otherwise look lighter.
                form->CompleteStartup();
                QTextStream(stdout) << "startup-ms " << elapsedMs << "\nfirst-paint-ns " << probe->PaintedAtNs()
                                    << "\npeak-rss-kb " << TFirstPaintProbe::PeakMemoryKb() << Qt::endl;
                QCoreApplication::quit();
            });
    }
    if (tools.StartupReport) {
        auto* probe = new TFirstPaintProbe(MainForm.get());
        QObject::connect(probe, &TFirstPaintProbe::FirstPainted, &app, [&](qint64) {
            PrintStartupReport(*MainForm, *PrefsForm);
            QCoreApplication::quit();
        });
    }
    if (!tools.ScreenshotFolder.isEmpty()) {
        QTimer::singleShot(0, &app, [&] {
            const bool ok = SaveScreenshots(*MainForm, tools.ScreenshotFolder);
            QCoreApplication::exit(ok ? 0 : 1);
        });
    }

    if (iconSizesLeft) {
        auto* probe = new TFirstPaintProbe(MainForm.get());
        QObject::connect(probe, &TFirstPaintProbe::FirstPainted, &app, [] { TApplication::ApplyIcon(); });
    }

    MainForm->show();
    const int exitCode = QApplication::exec();

    // The preferences dialog object goes first and saves the settings while the main window
    // still exists (the window saves nothing after a data file failed to reload).
    PrefsForm.reset();
    MainForm.reset();
    return exitCode;
}
