#include "core/Clock.h"

#include <QElapsedTimer>

namespace {

struct TTestClock
{
    std::optional<QDateTime> Now;
    std::optional<quint32> Ticks;
};

TTestClock& TestClock()
{
    static TTestClock clock;
    return clock;
}

} // namespace

namespace Clock {

QDateTime CurrentDateTime()
{
    if (const auto& now = TestClock().Now)
        return *now;
    return QDateTime::currentDateTime();
}

quint32 TickCount()
{
    if (const auto& ticks = TestClock().Ticks)
        return *ticks;
    // Milliseconds on the system's monotonic clock, which started long before the program
    // (at boot), like the system's tick counter: counted from the program's own start, the
    // first half second would look like a moment right after the last refresh at tick 0.
    QElapsedTimer now;
    now.start();
    // The low 32 bits, as a tick counter has them.
    return static_cast<quint32>(static_cast<quint64>(now.msecsSinceReference()));
}

void SetTestDateTime(const QDateTime& now)
{
    TestClock().Now = now;
}

void SetTestTickCount(quint32 ticks)
{
    TestClock().Ticks = ticks;
}

void AdvanceTestTickCount(quint32 milliseconds)
{
    TestClock().Ticks = TestClock().Ticks.value_or(0) + milliseconds;
}

void ResetTestClock()
{
    TestClock() = {};
}

} // namespace Clock
