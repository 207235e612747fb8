#pragma once
// The shared file helpers of the test fixtures, with a write that fails the running test.

#include "tests/CatalogueBytes.h"

#include <QTest>

namespace Bytes {

// For a fixture that cannot go on without its file but returns a value: a failed write fails
// the running test, as a QVERIFY would.
inline void WriteFileOrFail(const QString& path, const QByteArray& bytes)
{
    if (!WriteFile(path, bytes))
        QTest::qFail(qPrintable(QStringLiteral("cannot write ") + path), __FILE__, __LINE__);
}

} // namespace Bytes
