#pragma once

// The arithmetic of the update-check reminder, without the window: the moment of the last
// reminder as the settings keep it (a number of days since 30 December 1899, the time of
// day as its fraction, written in the user's number format), and whether the chosen
// interval has passed since then in calendar days.

#include <QChar>
#include <QDateTime>
#include <QString>

namespace UpdateReminder {

inline const QString Question = QStringLiteral(
    "You last checked for updates to Morvex Tools a while ago.\rWould you like to check for updates now?");

// The value LastUpdateCheck has when it is missing.
inline const QString NeverChecked = QStringLiteral("0");

// 30 days for every month (1), 60 days for every two months (2).
int IntervalDays(int frequency);

// The local date and time as days since 30 December 1899, the time of day as the fraction.
double DaysSinceEpoch(const QDateTime& local);

// The stored text as a number of days, read with the given decimal separator; 0 when the
// text is no number (another separator, for one) or lies beyond any calendar.
double ReadDays(const QString& text, QChar decimalSeparator);
// Days as the settings keep them: at most 15 significant digits, no thousands separators,
// the given decimal separator.
QString DaysText(double days, QChar decimalSeparator);

// Calendar days from the last reminder to now: the whole parts subtracted, times of day
// ignored. Negative when the last reminder lies in the future.
qint64 ElapsedDays(double now, double last);

// Whether the reminder asks: never for frequency 0; otherwise when at least the interval
// has passed since lastText.
bool IsDue(int frequency, const QString& lastText, const QDateTime& now, QChar decimalSeparator);

} // namespace UpdateReminder
