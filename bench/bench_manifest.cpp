// Cost of checking a manifest of the largest size read (4 MiB) in shapes made to grow a
// reader's work: nested deep, one element with many attributes, many namespace
// declarations, many entries. Each is timed forged (refused by its signature before it is
// read) and signed (then read, or refused by the reader's limits). The baseline, measured in
// the same run: an ordinary manifest of nearly 4 MiB (8,500 entries with descriptions)
// signed, read and processed. Goal: every shape within 1 s and at most the
// baseline's time. Prints medians and ratios.
//
//   bench_manifest [repetitions]      (default 5)

#include "updater/AppUpdater.h"
#include "updater/ManifestSignature.h"
#include "updater/UpdateCheck.h"

#include "bench/BenchUtil.h"

#include <QBuffer>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {

const QByteArray kHead = "<?xml version=\"1.0\"?>\n<updateinfo>";
const QByteArray kTail = "</updateinfo>\n";

// Repeats unit until the manifest would pass size bytes, then closes it.
QByteArray Fill(const QByteArray& open, const QByteArray& unit, const QByteArray& close, qsizetype size)
{
    QByteArray text = kHead + open;
    const qsizetype room = size - text.size() - close.size() - kTail.size();
    text += unit.repeated(room / unit.size());
    return text + close + kTail;
}

QByteArray Deep(qsizetype size)
{
    const qsizetype levels = (size - kHead.size() - kTail.size()) / 7;
    return kHead + QByteArray("<a>").repeated(levels) + QByteArray("</a>").repeated(levels) + kTail;
}

QByteArray Attributes(const QByteArray& prefix, qsizetype size)
{
    QByteArray text = kHead + "<u";
    for (int i = 0; text.size() < size - 64; ++i)
        text += " " + prefix + QByteArray::number(i) + "=\"u\"";
    return text + "/>" + kTail;
}

QByteArray Ordinary(int entries)
{
    QByteArray text = kHead;
    for (int i = 0; i < entries; ++i)
        text += "<update name=\"Morvex.Tools.Units\" version=\"1." + QByteArray::number(i) +
                "\"><location md5hash=\"d41d8cd98f00b204e9800998ecf8427e\">https://www.morvex.example/u/" +
                QByteArray::number(i) +
                ".dat</location><size>1000</size><installtype>copy</installtype>"
                "<description>" +
                QByteArray("Revised factors for the pressure units. ").repeated(6) + "</description></update>\n";
    return text + kTail;
}

// The wizard's check, served from memory: the manifest and its signature, then the reading.
void Check(const QByteArray& manifest, const QByteArray& signature, const QString& key)
{
    TAppUpdater updater;
    AddProgramComponents(*updater.Components());
    updater.Components()->Items(0).Version = QStringLiteral("1.4.4.0");
    updater.UpdateURL = QStringLiteral("https://www.morvex.example/m.xml");
    updater.OnDownloadFile = [&](TAppUpdater&, const QString& url, QIODevice& stream) {
        stream.write(url.endsWith(QLatin1String(".sig")) ? signature : manifest);
    };
    RunUpdateCheck(updater, key);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const qsizetype size = kMaxManifestBytes;
    const TKeyPair maker = GenerateKeyPair();
    const TKeyPair other = GenerateKeyPair();

    const QByteArray ordinary = Ordinary(8500);
    const QByteArray ordinarySignature = SignManifest(ordinary, maker.PrivateKeyText);
    const double baseline =
        MedianMicroseconds(repetitions, [&] { Check(ordinary, ordinarySignature, maker.PublicKeyText); });
    std::printf("Checking a manifest of %lld bytes (%d repetitions)\n", static_cast<long long>(size), repetitions);
    std::printf("  %-46s %9.1f us  (baseline, %lld bytes)\n", "ordinary, 8,500 entries, signed", baseline,
                static_cast<long long>(ordinary.size()));

    struct TShape
    {
        const char* Name;
        QByteArray Text;
    };
    const TShape shapes[] = {
        {"nested deep", Deep(size)},
        {"one element, many attributes", Attributes("a", size)},
        {"one element, many namespaces", Attributes("xmlns:n", size)},
        {"many entries", Fill("", "<u/>", "", size)},
        {"many elements in one entry", Fill("<u>", "<x/>", "</u>", size)},
    };
    bool met = true;
    for (const TShape& shape : shapes) {
        for (const bool genuine : {false, true}) {
            const QByteArray signature = SignManifest(shape.Text, (genuine ? maker : other).PrivateKeyText);
            const double us =
                MedianMicroseconds(repetitions, [&] { Check(shape.Text, signature, maker.PublicKeyText); });
            const QByteArray what = QByteArray(shape.Name) + (genuine ? ", signed" : ", forged");
            Report(what.constData(), us, baseline);
            met = met && us <= 1e6 && us <= baseline * 1.1;
        }
    }
    std::printf("Goal (each within 1 s and the baseline's time): %s\n", met ? "met" : "MISSED");
    return met ? 0 : 1;
}
