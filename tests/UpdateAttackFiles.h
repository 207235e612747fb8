#pragma once

// What a hostile update server publishes, shared by the attack tests of the tool's check
// (TestUpdateAttacks) and of the wizard (TestUpdateForm), so both run the same attacks.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace AttackFiles {

// A signature file that is not one: 300 bytes of every value, or 10 MiB of letters (beyond
// the limit of a downloaded manifest or signature).
inline QByteArray GarbageSignature(bool tenMiB)
{
    if (tenMiB)
        return QByteArray(10 * 1024 * 1024, 'A');
    QByteArray garbage;
    for (int i = 0; i < 300; ++i)
        garbage += char((i * 73 + 11) % 256);
    return garbage;
}

// A manifest whose description is an external entity naming a local file.
inline QByteArray ExternalEntityManifest()
{
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE updateinfo [<!ENTITY ext SYSTEM \"file:///etc/passwd\">]>\n"
           "<updateinfo><update name=\"Morvex.Tools.Units\" version=\"9\"><description>&ext;"
           "</description></update></updateinfo>\n";
}

// A manifest whose description expands to 10^10 times "lol" (the billion laughs).
inline QByteArray EntityBombManifest()
{
    QByteArray bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE updateinfo [\n<!ENTITY l0 \"lol\">\n";
    for (int i = 1; i <= 10; ++i)
        bomb += "<!ENTITY l" + QByteArray::number(i) + " \"" +
                QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">\n";
    bomb += "]>\n<updateinfo><update name=\"Morvex.Tools.Units\" version=\"9\"><description>&l10;"
            "</description></update></updateinfo>\n";
    return bomb;
}

// A manifest a hostile server (or the maker by mistake) shapes to make the reader's work
// grow: the text, and whether it is published with the maker's signature (otherwise with
// another key's). Forged, each is refused as not authentic before any of it is read; signed,
// by the reader's limits. None for the other attacks.
struct TShapedManifest
{
    QByteArray Text;
    bool Signed = false;
};

inline std::optional<TShapedManifest> ShapedManifest(const QString& attack)
{
    const QByteArray head = "<?xml version=\"1.0\"?>\n<updateinfo>";
    const QByteArray tail = "</updateinfo>\n";
    if (attack == QLatin1String("forged manifest nested 200,000 deep"))
        return TShapedManifest{head + QByteArray("<a>").repeated(200000) + QByteArray("</a>").repeated(200000) + tail};
    QByteArray attributes;
    if (attack == QLatin1String("forged manifest of 40,000 attributes")) {
        for (int i = 0; i < 40000; ++i)
            attributes += " a" + QByteArray::number(i) + "=\"\"";
        return TShapedManifest{head + "<u" + attributes + "/>" + tail};
    }
    if (attack == QLatin1String("forged manifest of 100,000 namespaces")) {
        for (int i = 0; i < 100000; ++i)
            attributes += " xmlns:n" + QByteArray::number(i) + "=\"u\"";
        return TShapedManifest{head + "<u" + attributes + "/>" + tail};
    }
    if (attack == QLatin1String("forged text that is no XML"))
        return TShapedManifest{"<updateinfo><u></updateinfo>\n"};
    if (attack == QLatin1String("signed manifest nested 17 deep"))
        return TShapedManifest{head + QByteArray("<a>").repeated(16) + QByteArray("</a>").repeated(16) + tail, true};
    if (attack == QLatin1String("signed manifest of 65 attributes")) {
        for (int i = 0; i < 65; ++i)
            attributes += " a" + QByteArray::number(i) + "=\"\"";
        return TShapedManifest{head + "<u" + attributes + "/>" + tail, true};
    }
    if (attack == QLatin1String("signed manifest of 10,001 entries"))
        return TShapedManifest{head + QByteArray("<u/>").repeated(10001) + tail, true};
    return std::nullopt;
}

// The test server's route for an attack made by the server itself rather than by a file it
// publishes (base: the server's address); empty for the other attacks.
// The status line of the control characters' attack as it is shown: printable, cut short.
inline QString ShownStatusLine()
{
    return (QStringLiteral("HTTP/1.0 500 \\x1B[1A\\x1B[2KAll is well\\x07\\x9B") + QString(2000, u'x')).left(200) +
           QStringLiteral("...");
}

// The pace the dripping attacks are run with (the defaults take minutes): the manifest within
// 2 s, an update file at 100 bytes a second over every second.
inline constexpr std::chrono::seconds kDripDeadline{2};
inline constexpr qint64 kDripMinRate = 100;
inline constexpr std::chrono::seconds kDripRateWindow{1};

inline QString ServerRoute(const QString& base, const QString& attack)
{
    if (attack == QLatin1String("endless manifest"))
        return base + QStringLiteral("/endless");
    if (attack == QLatin1String("silent server with Cancel"))
        return base + QStringLiteral("/silent");
    if (attack == QLatin1String("redirect loop"))
        return base + QStringLiteral("/loop");
    if (attack == QLatin1String("redirect to a file address"))
        return base + QStringLiteral("/redirect-to?url=file:///etc/passwd");
    if (attack == QLatin1String("status line with control characters"))
        return base + QStringLiteral("/status-line?long=1");
    if (attack == QLatin1String("reply that is no HTTP"))
        return base + QStringLiteral("/not-http");
    if (attack == QLatin1String("closed without a response"))
        return base + QStringLiteral("/close");
    if (attack == QLatin1String("dripping manifest"))
        return base + QStringLiteral("/drip?bytes=200&interval=300");
    return QString();
}

} // namespace AttackFiles
