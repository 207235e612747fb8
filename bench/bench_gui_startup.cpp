// Start-up of the program to its first painted window and its peak memory over the whole
// start-up (the work left for after that paint included), beside
// a bare window with one label (bare_window, which links only Qt Widgets) started the same
// way, with the shipped data and with two synthetic data sets; and the time from a key event
// to the end of the repaint it causes in the input unit box and the glossary's search box,
// beside a bare line edit in the same process.
//
//   bench_gui_startup [--runs N] [--display :N] [--keys-only [--shipped-only]]
//   bench_gui_startup --write-large DIR [UNITS TERMS]   (only writes a synthetic data set)
//
// The programs run under Xvfb when it is installed (on the display given, or the first free
// one from :90), offscreen otherwise; the output says which. The program is started with
// --benchmark-startup, which ends it right after the window's first paint and prints the
// moment of that paint on the system's monotonic clock and its peak memory once the start-up
// work left for after that paint is done too. Every process
// gets its own settings and runtime folders, so nothing of the user's is read or written.
// The keystrokes are measured in this process on the offscreen platform.
#include "app/MainForm.h"
#include "catalogue/CatUnits.h"
#include "core/TermsFile.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

QTextStream& Out()
{
    static QTextStream out(stdout);
    return out;
}

// Names built from syllables, so that prefixes spread over the alphabet like real names do.
QString RandomName(QRandomGenerator& random, int words)
{
    static const char* const syllables[] = {"ac",  "bar",  "cen", "dyn", "er",  "fo",  "gal", "hec", "in",  "joul",
                                            "kil", "lum",  "me",  "new", "oh",  "pas", "qu",  "rad", "sec", "ter",
                                            "ul",  "volt", "wat", "xe",  "yar", "zet", "mil", "mic", "nan", "pic"};
    QString name;
    for (int w = 0; w < words; ++w) {
        if (w > 0)
            name += QLatin1Char(' ');
        const int count = 2 + int(random.bounded(3));
        QString word;
        for (int s = 0; s < count; ++s)
            word += QLatin1String(syllables[random.bounded(int(std::size(syllables)))]);
        word[0] = word[0].toUpper();
        name += word;
    }
    return name;
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// units.dat with unitCount units in 100 categories and terms.dat with termCount terms.
void WriteLargeData(const QString& folder, int unitCount, int termCount)
{
    constexpr int kCategoryCount = 100;
    QRandomGenerator random(20240611);
    TConvCategories catalogue;
    for (int c = 0; c < kCategoryCount; ++c) {
        TConvCategory* category = catalogue.AddCategory(RandomName(random, 1) + QStringLiteral(" %1").arg(c));
        for (int u = 0; u < unitCount / kCategoryCount; ++u) {
            QString name;
            do {
                name = RandomName(random, 1 + int(random.bounded(3)));
            } while (category->IndexOfUnit(name) >= 0);
            category->AddUnit(name, false, 0.001 + random.generateDouble() * 1000.0);
        }
    }
    QBuffer units;
    units.open(QIODevice::WriteOnly);
    units.write("11");
    catalogue.SaveToStream(units, TUnitFilter::ufAll);

    TTermTable terms;
    for (int t = 1; t <= termCount; ++t) {
        QString definition;
        while (definition.size() < 200)
            definition += RandomName(random, 3) + QStringLiteral(". ");
        terms.StoreTerm(quint64(t), RandomName(random, 1 + int(random.bounded(2))), definition);
    }
    QBuffer termBytes;
    termBytes.open(QIODevice::WriteOnly);
    WriteTerms(termBytes, terms);

    if (!WriteBytes(folder + QStringLiteral("/units.dat"), units.data()) ||
        !WriteBytes(folder + QStringLiteral("/terms.dat"), termBytes.data()))
        qFatal("cannot write the synthetic data");
}

struct TRun
{
    double Shown = 0;   // from starting the process to its first paint: what the user waits for
    double PeakMiB = 0; // peak resident memory over the start-up, after-paint work included
};

// Nanoseconds of the system's monotonic clock, which the programs report their first paint
// in too, so that the time from starting the process to that paint can be taken across them.
qint64 MonotonicNs()
{
    return qint64(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::optional<TRun> RunOnce(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    const qint64 startNs = MonotonicNs();
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    TRun run;
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("first-paint-ns "))
            run.Shown = double(line.mid(15).trimmed().toLongLong() - startNs) / 1e6;
        else if (line.startsWith("peak-rss-kb "))
            run.PeakMiB = double(line.mid(12).trimmed().toLongLong()) / 1024.0;
    }
    if (run.Shown <= 0)
        return std::nullopt;
    return run;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// The words typed: half are starts of names that exist, half go on with a letter no name
// continues with, which made a search from the top run through the whole list.
QStringList Words(const QStringList& names)
{
    QRandomGenerator random(7);
    QStringList words;
    for (int word = 0; word < 60; ++word) {
        QString typed = names[int(random.bounded(names.size()))].left(2 + int(random.bounded(5))).toLower();
        if (word % 2 == 1)
            typed += QLatin1Char('q');
        words << typed;
    }
    return words;
}

// Types the words into box one key event at a time and returns the time of each keystroke
// in milliseconds, from the key event to the end of the repaint it causes.
std::vector<double> Type(QLineEdit* box, const QStringList& words)
{
    std::vector<double> times;
    QElapsedTimer timer;
    const auto press = [&](int key, const QString& text) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        timer.start();
        QCoreApplication::sendEvent(box, &down);
        QCoreApplication::sendEvent(box, &up);
        // The repaint the keystroke asked for, and the list's delayed layout.
        QCoreApplication::processEvents();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    };
    for (const QString& typed : words) {
        box->selectAll();
        QCoreApplication::processEvents();
        for (const QChar c : typed)
            press(c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - u'A') : Qt::Key_Space, QString(c));
        press(Qt::Key_Backspace, QString());
    }
    return times;
}

// One function per box, never inlined, so that a profile can be limited to one of them
// (valgrind --tool=callgrind --toggle-collect='*TypeInGlossary*'). Each notes the box it
// types in, which also keeps the compiler from folding the three into one.
volatile int gTypingIn = 0;

[[gnu::noinline]] std::vector<double> TypeInUnitBox(QLineEdit* box, const QStringList& words)
{
    gTypingIn = 1;
    std::vector<double> times = Type(box, words);
    gTypingIn = 0;
    return times;
}

[[gnu::noinline]] std::vector<double> TypeInGlossary(QLineEdit* box, const QStringList& words)
{
    gTypingIn = 2;
    std::vector<double> times = Type(box, words);
    gTypingIn = 0;
    return times;
}

[[gnu::noinline]] std::vector<double> TypeInBareEdit(QLineEdit* box, const QStringList& words)
{
    gTypingIn = 3;
    std::vector<double> times = Type(box, words);
    gTypingIn = 0;
    return times;
}

QStringList ListTexts(const QListView* list)
{
    QStringList texts;
    const QAbstractItemModel* rows = list->model();
    for (int row = 0; row < rows->rowCount(); ++row)
        texts << rows->index(row, 0).data().toString();
    return texts;
}

void ReportKeys(const char* what, const std::vector<double>& keys, double bareMedian)
{
    Out() << QStringLiteral("  %1  median %2 (%3x)   90th percentile %4   max %5\n")
                 .arg(QLatin1String(what), -44)
                 .arg(Median(keys), 6, 'f', 3)
                 .arg(Median(keys) / bareMedian, 5, 'f', 2)
                 .arg(Percentile(keys, 0.9), 6, 'f', 3)
                 .arg(*std::max_element(keys.begin(), keys.end()), 6, 'f', 3);
}

void MeasureKeystrokes(const QString& shippedFolder, const QString& largeFolder, const char* largeName)
{
    QWidget bareWindow;
    bareWindow.resize(611, 297);
    auto* bareEdit = new QLineEdit(&bareWindow);
    (new QVBoxLayout(&bareWindow))->addWidget(bareEdit);
    bareWindow.show();
    QCoreApplication::processEvents();

    struct TForm
    {
        const char* Name;
        QString Folder;
        std::vector<double> Units, Terms;
        QStringList UnitWords, TermWords;
    };
    std::vector<TForm> forms = {{"shipped data", shippedFolder, {}, {}, {}, {}},
                                {largeName, largeFolder, {}, {}, {}, {}}};
    std::vector<double> bare;
    // For profiling the keystrokes of the shipped data alone.
    if (QCoreApplication::arguments().contains(QStringLiteral("--shipped-only")))
        forms.pop_back();
    for (TForm& f : forms) {
        TMainForm form(f.Folder);
        if (form.TerminateRequested())
            qFatal("the data in %s did not load", qPrintable(f.Folder));
        // The update reminder's question, a second after the window's creation, is a modal
        // dialog nobody answers here: it stopped the typing for good.
        form.Timer->stop();
        form.RestoreSettings();
        form.show();
        QCoreApplication::processEvents();
        form.CompleteStartup();
        f.UnitWords = Words(ListTexts(form.findChild<QListView*>(QStringLiteral("LstFromUnits"))));
        f.TermWords = Words(ListTexts(form.findChild<QListView*>(QStringLiteral("LstTerms"))));
        f.Units = TypeInUnitBox(form.findChild<QComboBox*>(QStringLiteral("CmbFromUnit"))->lineEdit(), f.UnitWords);
        auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl"));
        auto* search = form.findChild<QLineEdit*>(QStringLiteral("EditTerm"));
        for (int i = 0; i < pages->count(); ++i) {
            if (pages->widget(i)->isAncestorOf(search))
                pages->setCurrentIndex(i);
        }
        QCoreApplication::processEvents();
        f.Terms = TypeInGlossary(search, f.TermWords);
        // The same words in the bare line edit, right after, so that the machine's moment
        // falls on both.
        const std::vector<double> b1 = TypeInBareEdit(bareEdit, f.UnitWords);
        const std::vector<double> b2 = TypeInBareEdit(bareEdit, f.TermWords);
        bare.insert(bare.end(), b1.begin(), b1.end());
        bare.insert(bare.end(), b2.begin(), b2.end());
    }
    const double bareMedian = Median(bare);
    Out() << "Key event to the end of its repaint (ms; offscreen, in this process; " << bare.size() / 2
          << " keystrokes a row)\n";
    ReportKeys("bare line edit", bare, bareMedian);
    for (const TForm& f : forms) {
        ReportKeys(qPrintable(QStringLiteral("input unit box, %1").arg(QLatin1String(f.Name))), f.Units, bareMedian);
        ReportKeys(qPrintable(QStringLiteral("glossary search, %1").arg(QLatin1String(f.Name))), f.Terms, bareMedian);
    }
}

// Starts Xvfb on display (":N") or the first free one from :90; empty when there is none.
QString StartXvfb(QProcess& xvfb, QString display)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty())
        return {};
    if (display.isEmpty()) {
        for (int n = 90; n < 200 && display.isEmpty(); ++n) {
            if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
                !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                display = QStringLiteral(":%1").arg(n);
        }
    }
    xvfb.start(program, {display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(5000))
        return {};
    const QString socket = QStringLiteral("/tmp/.X11-unix/X") + display.mid(1);
    for (int i = 0; i < 100 && xvfb.state() == QProcess::Running; ++i) {
        if (QFile::exists(socket))
            return display;
        QThread::msleep(50);
    }
    return {};
}

QString LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' '));
}

} // namespace

int main(int argc, char* argv[])
{
    // Neither this process's windows nor the programs it starts read or write the user's
    // settings.
    QTemporaryDir work;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.filePath(QStringLiteral("config"))));
    const QByteArray childPlatform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    // Leaves a synthetic data set in a folder, for profiling by hand.
    const int writeAt = int(arguments.indexOf(QStringLiteral("--write-large")));
    if (writeAt > 0 && writeAt + 1 < arguments.size()) {
        QDir().mkpath(arguments[writeAt + 1]);
        const int units = writeAt + 2 < arguments.size() ? arguments[writeAt + 2].toInt() : 100000;
        const int terms = writeAt + 3 < arguments.size() ? arguments[writeAt + 3].toInt() : 80000;
        WriteLargeData(arguments[writeAt + 1], units, terms);
        return 0;
    }
    int runs = 11;
    const int runsAt = int(arguments.indexOf(QStringLiteral("--runs")));
    if (runsAt > 0 && runsAt + 1 < arguments.size())
        runs = std::max(1, arguments[runsAt + 1].toInt());
    const int displayAt = int(arguments.indexOf(QStringLiteral("--display")));
    const QString display = displayAt > 0 && displayAt + 1 < arguments.size() ? arguments[displayAt + 1] : QString();

    const QString binDir = QCoreApplication::applicationDirPath();
    const QString program = binDir + QStringLiteral("/morvextools");
    const QString bare = binDir + QStringLiteral("/bare_window");
    if (!QFile::exists(program) || !QFile::exists(bare) || !QFile::exists(binDir + QStringLiteral("/units.dat")))
        qFatal("needs morvextools, bare_window and the shipped data in %s", qPrintable(binDir));

    QDir().mkpath(work.filePath(QStringLiteral("run")));
    QFile::setPermissions(work.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    struct TDataSet
    {
        const char* Name;
        int Units, Terms;
        QString Folder;
    };
    std::vector<TDataSet> sets = {{"10,000 units / 20,000 terms", 10000, 20000, {}},
                                  {"100,000 units / 80,000 terms", 100000, 80000, {}}};
    for (TDataSet& set : sets) {
        set.Folder = work.filePath(QStringLiteral("data%1").arg(set.Units));
        QDir().mkpath(set.Folder);
        WriteLargeData(set.Folder, set.Units, set.Terms);
        // The program finds its data beside itself.
        if (!QFile::copy(program, set.Folder + QStringLiteral("/morvextools")))
            qFatal("cannot copy the program");
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), work.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), work.filePath(QStringLiteral("run")));
    QProcess xvfb;
    QString platform;
    if (!childPlatform.isEmpty()) {
        platform = QString::fromLatin1(childPlatform) + QStringLiteral(" (as QT_QPA_PLATFORM asks)");
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(childPlatform));
    } else if (const QString shown = StartXvfb(xvfb, display); !shown.isEmpty()) {
        platform = QStringLiteral("Xvfb on ") + shown;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), shown);
    } else {
        platform = QStringLiteral("offscreen (no Xvfb)");
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    struct TCase
    {
        QString Name;
        QString Program;
        QStringList Arguments;
        std::vector<double> Shown = {}, Peak = {};
    };
    const QStringList startup = {QStringLiteral("--benchmark-startup")};
    std::vector<TCase> cases = {{QStringLiteral("bare window with one label"), bare, {}},
                                {QStringLiteral("morvextools, shipped data"), program, startup}};
    for (const TDataSet& set : sets)
        cases.push_back({QStringLiteral("morvextools, ") + QLatin1String(set.Name),
                         set.Folder + QStringLiteral("/morvextools"), startup});
    // One warm-up run each, then the cases in turn, so that a slow moment of the machine
    // falls on all of them alike. --keys-only leaves the start-up out (for profiling the
    // keystrokes).
    const bool keysOnly = arguments.contains(QStringLiteral("--keys-only"));
    for (TCase& c : cases) {
        if (!keysOnly)
            RunOnce(c.Program, c.Arguments, env);
    }
    for (int r = 0; r < runs && !keysOnly; ++r) {
        for (TCase& c : cases) {
            const std::optional<TRun> run = RunOnce(c.Program, c.Arguments, env);
            if (!run) {
                // qFatal ends without destructors: the display server would outlive us.
                xvfb.terminate();
                xvfb.waitForFinished(5000);
                qFatal("%s did not start and end cleanly", qPrintable(c.Name));
            }
            c.Shown.push_back(run->Shown);
            c.Peak.push_back(run->PeakMiB);
        }
    }
    xvfb.terminate();
    xvfb.waitForFinished(5000);

    if (!keysOnly)
        Out() << "Start-up, exec to first paint, median of " << runs << " interleaved runs; " << platform
              << "; load average " << LoadAverage() << "\n";
    const double bareShown = Median(cases[0].Shown);
    const double barePeak = Median(cases[0].Peak);
    for (const TCase& c : cases) {
        if (keysOnly)
            break;
        const double shown = Median(c.Shown);
        const double peak = Median(c.Peak);
        Out() << QStringLiteral("  %1  shown %2 ms (%3x)   peak memory %4 MiB (%5x)\n")
                     .arg(c.Name, -44)
                     .arg(shown, 6, 'f', 1)
                     .arg(shown / bareShown, 5, 'f', 2)
                     .arg(peak, 6, 'f', 1)
                     .arg(peak / barePeak, 4, 'f', 2);
    }
    Out().flush();

    MeasureKeystrokes(binDir + QLatin1Char('/'), sets.back().Folder + QLatin1Char('/'), sets.back().Name);
    Out() << "load average after " << LoadAverage() << "\n";
    Out().flush();
    return 0;
}
