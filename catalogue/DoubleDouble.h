#pragma once

#include <cstdint>
#include <string_view>

// A number held as the unevaluated sum of two doubles, Hi + Lo with |Lo| at most half an
// ulp of Hi: about 106 bits of significand, built from nothing but the IEEE operations +,
// -, *, / and square root, each correctly rounded by every conforming platform. Every
// platform with IEEE doubles therefore computes the same bits, which extended long double
// cannot promise: it is 64 bits of significand with GCC on Linux, but MinGW's library
// reads decimal text into it only to double precision, and with MSVC it is a double. For
// the same reason nothing here calls std::fma (MinGW-w64's is not a true fused
// multiply-add) or the library's logarithm.
//
// The unit source compiler works its factor expressions in this type and rounds once to
// double at the end, so that the shipped units.dat comes out byte for byte the same
// wherever it is built. The operations are accurate to a few units in the last place of
// the double-double (relative error near 2^-104), far below the half ulp of a double that
// the final rounding needs, except for a result that lies within that margin of a tie.
//
// The results are reproducible only while the compiler neither contracts a * b + c into
// one fused operation nor keeps intermediates in wider registers; the source file is
// compiled with contraction off.
struct TDoubleDouble
{
    double Hi = 0;
    double Lo = 0;

    constexpr TDoubleDouble() = default;
    constexpr TDoubleDouble(double value) : Hi(value) {}
    // The parts must already be normalised: Hi is Hi + Lo rounded to double.
    constexpr TDoubleDouble(double hi, double lo) : Hi(hi), Lo(lo) {}

    // The double nearest to Hi + Lo.
    double ToDouble() const { return Hi + Lo; }
};

TDoubleDouble operator-(TDoubleDouble a);
TDoubleDouble operator+(TDoubleDouble a, TDoubleDouble b);
TDoubleDouble operator-(TDoubleDouble a, TDoubleDouble b);
TDoubleDouble operator*(TDoubleDouble a, TDoubleDouble b);
// The caller rules out a zero divisor.
TDoubleDouble operator/(TDoubleDouble a, TDoubleDouble b);

namespace DoubleDouble {

// Irrational constants to the full 106 bits: the double nearest the constant and the double
// nearest the remainder.
inline constexpr TDoubleDouble Pi{0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
inline constexpr TDoubleDouble Ln2{0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};

// Whether the value is a whole number (of any size).
bool IsInteger(TDoubleDouble a);

// The square root of a value that is not negative.
TDoubleDouble Sqrt(TDoubleDouble a);

// a to a whole power by repeated squaring; a negative power is the reciprocal of the
// positive one. The caller rules out 0 to a negative power.
TDoubleDouble PowInt(TDoubleDouble a, std::int64_t n);

// e^a and the natural logarithm of a positive value.
TDoubleDouble Exp(TDoubleDouble a);
TDoubleDouble Log(TDoubleDouble a);

// a^b. A whole b multiplies out; a b that is a whole number of halves or quarters takes
// square roots, so 1000^0.5 and x^0.75 are as close as a root can be; any other b goes by
// Exp(b * Log(a)). The caller rules out 0 to a negative power and a fractional power of a
// negative number.
TDoubleDouble Pow(TDoubleDouble a, TDoubleDouble b);

enum class TParseStatus
{
    Ok,
    Malformed,
    // Too large for a double, or a non-zero number below the smallest normal double, where
    // the low part, and then the high part, lose their bits.
    OutOfRange,
};

struct TParseResult
{
    TDoubleDouble Value;
    TParseStatus Status = TParseStatus::Malformed;
};

// Reads an unsigned decimal literal (digits, an optional point with digits, an optional
// exponent: "12", ".5", "6.02214076e23", "1E-9") to the double-double's own accuracy,
// without long double: the first 36 significant digits make an integer (exact up to 31
// digits), which is multiplied or divided once by the power of ten. Later digits are
// dropped; they cannot move a double.
TParseResult ParseDecimal(std::string_view text);

} // namespace DoubleDouble
