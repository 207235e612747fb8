/*
 * Converts between local date-times, the stored day-count text and calendar-day intervals for the
 * update reminder. IsDue chains them: ReadDays parses the stored text, DaysSinceEpoch gives now as
 * a day count, ElapsedDays subtracts whole days and IntervalDays gives the threshold; DaysText
 * writes a day count back in the form ReadDays reads.
 */
#include "core/UpdateReminder.h"

#include <QDate>

#include <charconv>
#include <cmath>
#include <string>

namespace {

const QDate kEpoch(1899, 12, 30);
constexpr double kMillisecondsPerDay = 86400000.0;
// Far beyond any date, and well inside what a 64-bit day count holds.
constexpr double kLargestDays = 1e15;

} // namespace

namespace UpdateReminder {

int IntervalDays(int frequency)
{
    // Every frequency other than 2, including 1, gives 30 days; IsDue answers for 0 before calling
    // this.
    return frequency == 2 ? 60 : 30;
}

double DaysSinceEpoch(const QDateTime& local)
{
    const qint64 days = kEpoch.daysTo(local.date());
    // Noon on 31 December 1899 gives 1 + 43200000 / 86400000 = 1.5.
    return static_cast<double>(days) + local.time().msecsSinceStartOfDay() / kMillisecondsPerDay;
}

double ReadDays(const QString& text, QChar decimalSeparator)
{
    const QString trimmed = text.trimmed();
    std::string ascii;
    ascii.reserve(static_cast<size_t>(trimmed.size()));
    for (const QChar c : trimmed) {
        if (c == decimalSeparator)
            ascii.push_back('.');
        else if ((c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'e' || c == u'E')
            ascii.push_back(static_cast<char>(c.unicode()));
        else
            return 0; // a "." under a "," locale, letters, thousands separators
    }
    // from_chars takes a leading '-' but not a '+', so the plus sign is dropped here.
    if (!ascii.empty() && ascii.front() == '+')
        ascii.erase(0, 1);
    double value = 0;
    const char* end = ascii.data() + ascii.size();
    const auto [stop, error] = std::from_chars(ascii.data(), end, value);
    // Empty text, trailing characters, infinity, NaN or a magnitude of kLargestDays or more all
    // read as 0.
    if (error != std::errc() || stop != end || !std::isfinite(value) || std::fabs(value) >= kLargestDays)
        return 0;
    return value;
}

QString DaysText(double days, QChar decimalSeparator)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, days, std::chars_format::general, 15);
    QString text = error == std::errc() ? QString::fromLatin1(buffer, end - buffer) : QStringLiteral("0");
    text.replace(QLatin1Char('.'), decimalSeparator);
    return text;
}

qint64 ElapsedDays(double now, double last)
{
    // With last 45000.9 and now 45001.1 this gives 45001 - 45000 = 1, though less than a day has
    // passed.
    return static_cast<qint64>(std::trunc(now)) - static_cast<qint64>(std::trunc(last));
}

bool IsDue(int frequency, const QString& lastText, const QDateTime& now, QChar decimalSeparator)
{
    if (frequency == 0)
        return false;
    const double last = ReadDays(lastText, decimalSeparator);
    // Text that reads as 0 counts from 30 December 1899, so the reminder is due at once.
    return ElapsedDays(DaysSinceEpoch(now), last) >= IntervalDays(frequency);
}

} // namespace UpdateReminder
