// The command-line tool against GNU units, on the same conversions in the same run:
//   100,000 values read from standard input: `morvex convert Feet Metres`  vs  `units -t`
//     reading the same values (each as a "have" line and a "want" line);
//   one call: `morvex convert 1 Feet Metres`  vs  `units -t "1 ft" m`.
// Goal: each at most as slow as GNU units (ratio <= 1). Prints the times and the ratios.
// Needs GNU units on the PATH; the tool and the shipped data beside this program.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int kValues = 100000;
constexpr int kStreamRounds = 5;
constexpr int kCalls = 60;

// Milliseconds for one run of the program with that input; negative when it failed.
double RunMs(const QString& program, const QStringList& args, const QByteArray& input, qsizetype expectedLines)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    if (!process.waitForStarted())
        return -1;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(600000))
        return -1;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (expectedLines >= 0 && process.readAllStandardOutput().count('\n') != expectedLines)
        return -1;
    return ms;
}

// The two runs alternate round by round and each keeps its best time, so that load from
// other programs affects both alike.
void Compare(const char* what, int rounds, const std::function<double()>& measured,
             const std::function<double()>& baseline)
{
    double best = 1e300;
    double bestBaseline = 1e300;
    for (int round = 0; round < rounds; ++round) {
        const double a = measured();
        const double b = baseline();
        if (a < 0 || b < 0) {
            std::printf("%s: a run failed\n", what);
            return;
        }
        best = std::min(best, a);
        bestBaseline = std::min(bestBaseline, b);
    }
    std::printf("%-34s morvex %9.2f ms   GNU units %9.2f ms   ratio %5.2f\n", what, best, bestBaseline,
                best / bestBaseline);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString units = QStandardPaths::findExecutable(QStringLiteral("units"));
    if (units.isEmpty()) {
        std::printf("GNU units is not on the PATH\n");
        return 1;
    }
    const QString morvex = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("morvex"));

    std::mt19937 random(14);
    std::uniform_real_distribution<double> value(0.0, 1e6);
    QByteArray values;
    QByteArray pairs;
    for (int i = 0; i < kValues; ++i) {
        const QByteArray text = QByteArray::number(value(random), 'g', 10);
        values += text + '\n';
        pairs += text + " ft\nm\n";
    }

    const QStringList morvexStream = {QStringLiteral("convert"), QStringLiteral("Feet (ft)"),
                                      QStringLiteral("Metres (m)")};
    const QStringList unitsStream = {QStringLiteral("-t")};
    Compare(
        "100,000 values on standard input", kStreamRounds, [&] { return RunMs(morvex, morvexStream, values, kValues); },
        [&] { return RunMs(units, unitsStream, pairs, kValues); });

    const QStringList morvexCall = {QStringLiteral("convert"), QStringLiteral("1"), QStringLiteral("Feet (ft)"),
                                    QStringLiteral("Metres (m)")};
    const QStringList unitsCall = {QStringLiteral("-t"), QStringLiteral("1 ft"), QStringLiteral("m")};
    Compare(
        "one call", kCalls, [&] { return RunMs(morvex, morvexCall, {}, 1); },
        [&] { return RunMs(units, unitsCall, {}, 1); });
    return 0;
}
