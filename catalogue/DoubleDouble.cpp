#include "catalogue/DoubleDouble.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

// The error-free transformations below only work as written: this file is compiled with
// floating-point contraction off (catalogue/CMakeLists.txt).

namespace {

// s + e == a + b exactly, s the rounded sum (Knuth).
TDoubleDouble TwoSum(double a, double b)
{
    const double s = a + b;
    if (!std::isfinite(s))
        return {s, 0};
    const double bb = s - a;
    const double e = (a - (s - bb)) + (b - bb);
    return {s, e};
}

// The same when |a| >= |b| (Dekker).
TDoubleDouble QuickTwoSum(double a, double b)
{
    const double s = a + b;
    if (!std::isfinite(s))
        return {s, 0};
    return {s, b - (s - a)};
}

// Halves of a double that multiply without rounding: Hi holds the upper 26 bits of the
// significand, Lo the rest (Veltkamp).
TDoubleDouble Split(double a)
{
    constexpr double splitter = 0x1p27 + 1;
    // Beyond 2^995 the splitter's product would overflow: split a scaled copy.
    constexpr double large = 0x1p995;
    if (std::fabs(a) > large) {
        const double scaled = a * 0x1p-28;
        const double t = splitter * scaled;
        const double hi = t - (t - scaled);
        return {hi * 0x1p28, (scaled - hi) * 0x1p28};
    }
    const double t = splitter * a;
    const double hi = t - (t - a);
    return {hi, a - hi};
}

// p + e == a * b exactly, p the rounded product (Dekker). Not std::fma: MinGW-w64's fma
// is not a fused multiply-add and gets the low part wrong for about one product in twenty
// (measured under Wine), exactly the platform difference this type is here to remove.
TDoubleDouble TwoProd(double a, double b)
{
    const double p = a * b;
    if (!std::isfinite(p))
        return {p, 0};
    const TDoubleDouble x = Split(a);
    const TDoubleDouble y = Split(b);
    const double e = ((x.Hi * y.Hi - p) + x.Hi * y.Lo + x.Lo * y.Hi) + x.Lo * y.Lo;
    return {p, e};
}

TDoubleDouble Finite(TDoubleDouble a)
{
    return std::isfinite(a.Hi) ? a : TDoubleDouble(a.Hi);
}

TDoubleDouble MulDouble(TDoubleDouble a, double b)
{
    TDoubleDouble p = TwoProd(a.Hi, b);
    if (!std::isfinite(p.Hi))
        return p;
    p.Lo += a.Lo * b;
    return Finite(QuickTwoSum(p.Hi, p.Lo));
}

// Times 2^n, exact unless the result leaves the range of normal numbers.
TDoubleDouble Scale(TDoubleDouble a, int n)
{
    return {std::ldexp(a.Hi, n), std::ldexp(a.Lo, n)};
}

// Significant digits kept from a literal: 36 digits put the dropped rest below 10^-35 of
// the value, a thousandth of the double-double's own resolution.
constexpr int kKeptDigits = 36;
// Digits of one exact chunk: 10^15 < 2^53.
constexpr int kChunkDigits = 15;
// A decimal exponent beyond this makes any literal overflow or vanish; the cap keeps the
// count from overflowing on absurd input.
constexpr int kExponentCap = 100000;

TDoubleDouble PowerOfTen(int n)
{
    // Up to 10^22 the power is an exact double.
    constexpr double exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (n < int(std::size(exact)))
        return exact[n];
    return DoubleDouble::PowInt(10.0, n);
}

// The natural logarithm of a positive finite double to nearly double precision, from the
// basic operations alone (the libraries' std::log differ in the last bit): with x = m 2^e,
// m within a factor of the square root of 2 from 1, log m = 2 atanh((m - 1) / (m + 1)).
double LogEstimate(double x)
{
    int e = 0;
    double m = std::frexp(x, &e);
    if (m < 0x1.6a09e667f3bcdp-1) { // 1 / sqrt(2)
        m *= 2;
        --e;
    }
    const double s = (m - 1) / (m + 1); // |s| < 0.172
    const double s2 = s * s;
    double sum = 0;
    double power = s;
    for (int k = 1; k < 40; k += 2) {
        sum += power / k;
        power *= s2;
    }
    return 2 * sum + e * DoubleDouble::Ln2.Hi;
}

} // namespace

TDoubleDouble operator-(TDoubleDouble a)
{
    return {-a.Hi, -a.Lo};
}

TDoubleDouble operator+(TDoubleDouble a, TDoubleDouble b)
{
    // Both parts are added with their errors kept (the accurate sum of the QD library), so
    // that a difference of close numbers keeps its low bits.
    TDoubleDouble s = TwoSum(a.Hi, b.Hi);
    if (!std::isfinite(s.Hi))
        return s;
    const TDoubleDouble t = TwoSum(a.Lo, b.Lo);
    s.Lo += t.Hi;
    s = QuickTwoSum(s.Hi, s.Lo);
    s.Lo += t.Lo;
    return Finite(QuickTwoSum(s.Hi, s.Lo));
}

TDoubleDouble operator-(TDoubleDouble a, TDoubleDouble b)
{
    return a + -b;
}

TDoubleDouble operator*(TDoubleDouble a, TDoubleDouble b)
{
    TDoubleDouble p = TwoProd(a.Hi, b.Hi);
    if (!std::isfinite(p.Hi))
        return p;
    p.Lo += a.Hi * b.Lo + a.Lo * b.Hi;
    return Finite(QuickTwoSum(p.Hi, p.Lo));
}

TDoubleDouble operator/(TDoubleDouble a, TDoubleDouble b)
{
    // Long division: three quotient digits of a double each, every remainder exact enough.
    const double q1 = a.Hi / b.Hi;
    if (!std::isfinite(q1) || q1 == 0)
        return q1;
    TDoubleDouble r = a - MulDouble(b, q1);
    const double q2 = r.Hi / b.Hi;
    r = r - MulDouble(b, q2);
    const double q3 = r.Hi / b.Hi;
    return Finite(QuickTwoSum(q1, q2) + q3);
}

namespace DoubleDouble {

bool IsInteger(TDoubleDouble a)
{
    return std::isfinite(a.Hi) && a.Hi == std::floor(a.Hi) && a.Lo == std::floor(a.Lo);
}

TDoubleDouble Sqrt(TDoubleDouble a)
{
    if (a.Hi <= 0 || !std::isfinite(a.Hi))
        return std::sqrt(a.Hi);
    // The double root, then two Newton steps x + (a - x^2) / 2x in double-double: the first
    // brings the 53 correct bits to about 106, the second settles the last of them.
    TDoubleDouble x = std::sqrt(a.Hi);
    for (int i = 0; i < 2; ++i)
        x = x + (a - x * x) / Scale(x, 1);
    return x;
}

TDoubleDouble PowInt(TDoubleDouble a, std::int64_t n)
{
    // The magnitude of n, without negating the most negative value.
    std::uint64_t m = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    TDoubleDouble result = 1.0;
    TDoubleDouble square = a;
    while (m != 0) {
        if (m & 1)
            result = result * square;
        m >>= 1;
        if (m != 0)
            square = square * square;
    }
    return n < 0 ? TDoubleDouble(1.0) / result : result;
}

TDoubleDouble Exp(TDoubleDouble a)
{
    if (std::isnan(a.Hi))
        return a;
    if (a.Hi > 709.8)
        return std::numeric_limits<double>::infinity();
    if (a.Hi < -745.2)
        return 0.0;
    // e^a = 2^k * (e^(r / 1024))^1024 with a = k ln 2 + r, |r| <= ln 2 / 2. The series of
    // e^s - 1 for |s| < 0.00034 converges in a dozen terms; squaring e^s - 1 as
    // (e^s - 1)(e^s + 1) keeps its small value's precision through the ten squarings.
    const int k = static_cast<int>(std::nearbyint(a.Hi / Ln2.Hi));
    const TDoubleDouble s = Scale(a - MulDouble(Ln2, k), -10);
    TDoubleDouble sum = s;
    TDoubleDouble term = s;
    for (int i = 2; i < 30; ++i) {
        term = term * s / double(i);
        sum = sum + term;
        if (std::fabs(term.Hi) <= std::fabs(sum.Hi) * 0x1p-110)
            break;
    }
    for (int i = 0; i < 10; ++i)
        sum = sum * (sum + 2.0);
    return Scale(sum + 1.0, k);
}

TDoubleDouble Log(TDoubleDouble a)
{
    if (a.Hi == 0)
        return -std::numeric_limits<double>::infinity();
    if (!(a.Hi > 0) || !std::isfinite(a.Hi))
        return a.Hi > 0 ? a.Hi : std::numeric_limits<double>::quiet_NaN();
    // Newton's steps on e^y = a: y + a e^-y - 1, each doubling the correct bits.
    TDoubleDouble y = LogEstimate(a.Hi);
    for (int i = 0; i < 2; ++i)
        y = y + a * Exp(-y) - 1.0;
    return y;
}

TDoubleDouble Pow(TDoubleDouble a, TDoubleDouble b)
{
    // 2^53 holds every whole exponent that can give a finite result other than 0 or 1.
    constexpr double wholeLimit = 0x1p53;
    if (IsInteger(b) && std::fabs(b.Hi) <= wholeLimit)
        return PowInt(a, static_cast<std::int64_t>(b.Hi) + static_cast<std::int64_t>(b.Lo));
    const TDoubleDouble twice = Scale(b, 1);
    if (IsInteger(twice) && std::fabs(twice.Hi) <= 64)
        return PowInt(Sqrt(a), static_cast<std::int64_t>(twice.Hi));
    const TDoubleDouble fourTimes = Scale(b, 2);
    if (IsInteger(fourTimes) && std::fabs(fourTimes.Hi) <= 64)
        return PowInt(Sqrt(Sqrt(a)), static_cast<std::int64_t>(fourTimes.Hi));
    if (a.Hi == 0)
        return b.Hi > 0 ? 0.0 : std::numeric_limits<double>::infinity();
    return Exp(b * Log(a));
}

TParseResult ParseDecimal(std::string_view text)
{
    // value = digits * 10^exponent, digits the significant digits as an integer.
    char digits[kKeptDigits];
    int count = 0;
    int exponent = 0;
    bool afterPoint = false;
    bool anyDigit = false;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !afterPoint) {
            afterPoint = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        anyDigit = true;
        if (count == 0 && c == '0') {
            // A leading zero only shifts the point.
            if (afterPoint)
                --exponent;
        } else if (count < kKeptDigits) {
            digits[count++] = c;
            if (afterPoint)
                --exponent;
        } else if (!afterPoint) {
            ++exponent;
        }
    }
    if (!anyDigit)
        return {};
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E')
            return {};
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';
        if (i == text.size())
            return {};
        int written = 0;
        for (; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9')
                return {};
            written = std::min(written * 10 + (text[i] - '0'), kExponentCap);
        }
        exponent += negative ? -written : written;
    }
    if (count == 0)
        return {0.0, TParseStatus::Ok};

    // The integer, chunk by chunk: each chunk is an exact double and each step an exact
    // product and sum while the integer stays below 2^106.
    TDoubleDouble value;
    for (int first = 0; first < count; first += kChunkDigits) {
        const int length = std::min(kChunkDigits, count - first);
        double chunk = 0;
        for (int j = first; j < first + length; ++j)
            chunk = chunk * 10 + (digits[j] - '0');
        value = MulDouble(value, PowerOfTen(length).Hi) + chunk;
    }
    if (exponent >= 0) {
        value = value * PowerOfTen(std::min(exponent, 400));
    } else {
        // In two steps where 10^-exponent itself would overflow, so that a long literal
        // near the smallest doubles does not vanish.
        int rest = -exponent;
        if (rest > 300) {
            value = value / PowerOfTen(300);
            rest = std::min(rest - 300, 400);
        }
        value = value / PowerOfTen(rest);
    }
    if (!std::isfinite(value.Hi) || std::fabs(value.Hi) < std::numeric_limits<double>::min())
        return {value, TParseStatus::OutOfRange};
    return {value, TParseStatus::Ok};
}

} // namespace DoubleDouble
