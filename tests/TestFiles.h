#pragma once
// The shared file helpers of the test fixtures, with a write that fails the running test.

#include "tests/CatalogueBytes.h"

#include <QDir>
#include <QTest>

namespace Bytes {

// For a fixture that cannot go on without its file but returns a value: a failed write fails
// the running test, as a QVERIFY would.
inline void WriteFileOrFail(const QString& path, const QByteArray& bytes)
{
    if (!WriteFile(path, bytes))
        QTest::qFail(qPrintable(QStringLiteral("cannot write ") + path), __FILE__, __LINE__);
}

// What a program of the build printed as text, its lines ended by LF alone: on Windows the
// standard streams end them with CR LF.
inline QByteArray PrintedText(QByteArray bytes)
{
#ifdef Q_OS_WIN
    bytes.replace("\r\n", "\n");
#endif
    return bytes;
}

// A program of the build in folder: its name with the system's suffix for programs, which a
// test that looks at the file (exists, executable) needs on Windows.
inline QString ProgramFile(const QString& folder, const QString& name)
{
#ifdef Q_OS_WIN
    return QDir(folder).filePath(name + QStringLiteral(".exe"));
#else
    return QDir(folder).filePath(name);
#endif
}

} // namespace Bytes
