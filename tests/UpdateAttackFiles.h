#pragma once

// What a hostile update server publishes, shared by the attack tests of the tool's check
// (TestUpdateAttacks) and of the wizard (TestUpdateForm), so both run the same attacks.

#include <QByteArray>
#include <QString>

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

// The test server's route for an attack made by the server itself rather than by a file it
// publishes (base: the server's address); empty for the other attacks.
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
    return QString();
}

} // namespace AttackFiles
