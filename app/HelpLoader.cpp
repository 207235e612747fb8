#include "app/HelpWindow.h"

#include "app/kestmsgdlg.h"

#include <QApplication>

#if MORVEX_HELP_MODULE
#include <QFile>

#include <dlfcn.h>
#endif

namespace {

#if MORVEX_HELP_MODULE
// The help window on Qt Help is a library of its own beside the program, opened at the first
// request for help: starting the program loads neither Qt Help nor the Qt Sql it reads with.
struct THelpModule
{
    bool (*Open)(const QString& helpFile, const QString& topic, QWidget* ownerWindow) = nullptr;
    void (*StartupPage)(const QString& helpFile, QString& page) = nullptr;
};

const THelpModule& HelpModule()
{
    static const THelpModule module = [] {
        THelpModule loaded;
        const QByteArray path = QFile::encodeName(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                                                  QLatin1String(kHelpModuleFileName));
        // Never closed: its windows live as long as the program.
        void* handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            loaded.Open = reinterpret_cast<decltype(loaded.Open)>(::dlsym(handle, "MorvexOpenHelpTopic"));
            loaded.StartupPage =
                reinterpret_cast<decltype(loaded.StartupPage)>(::dlsym(handle, "MorvexHelpStartupPage"));
        }
        if (!loaded.Open || !loaded.StartupPage)
            return THelpModule{};
        return loaded;
    }();
    return module;
}
#endif

} // namespace

bool ShowHelpTopic(const QString& helpFile, const QString& topic, QWidget* owner)
{
    QWidget* ownerWindow = owner ? owner->window() : QApplication::activeWindow();
    // Asked for from a modal dialog (the preferences' Help button reaches the main window),
    // the window belongs to that dialog: owned by the main window, the dialog would block it
    // until it closed, and it would open behind the main window.
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != ownerWindow)
        ownerWindow = modal;
#if MORVEX_HELP_MODULE
    const THelpModule& module = HelpModule();
    const bool shown = module.Open && module.Open(helpFile, topic, ownerWindow);
#else
    const bool shown = OpenHelpTopic(helpFile, topic, ownerWindow);
#endif
    if (!shown)
        BeepMessageDlg(QString::fromLatin1(kUnableToFindHtmlHelp), TMsgDlgType::mtError, QMessageBox::Ok, 0,
                       ownerWindow);
    return shown;
}

QString ReportedHelpPage(const QString& helpFile)
{
#if MORVEX_HELP_MODULE
    const THelpModule& module = HelpModule();
    QString page = QStringLiteral("none");
    if (module.StartupPage)
        module.StartupPage(helpFile, page);
    return page;
#else
    return HelpStartupPage(helpFile);
#endif
}
