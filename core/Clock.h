#pragma once

// The program's one source of the time: the local date and time, and the millisecond tick
// count. Everything that decides by the time asks here, so a test can say what "now" is.

#include <QDateTime>

#include <optional>

namespace Clock {

// The local date and time.
QDateTime CurrentDateTime();
// Milliseconds on the system's monotonic clock, which starts long before the program (at
// boot); wraps around after about 49 days.
quint32 TickCount();

// Tests: from now on the clock reads these values until they are changed or reset. The
// tick count, when not set, is the system's.
void SetTestDateTime(const QDateTime& now);
void SetTestTickCount(quint32 ticks);
void AdvanceTestTickCount(quint32 milliseconds);
void ResetTestClock();

} // namespace Clock
