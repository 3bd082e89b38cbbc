/*
 * Reads numbers from the start of a text without the C locale. ParseDecimalPrefix scans by hand to
 * find where the number ends, then lets from_chars convert exactly that span. DecimalOrder is
 * asked only when from_chars finds the value out of range, to choose between infinity and 0.
 * ParseIntPrefix is separate and clamps as it goes.
 */
#include "core/base/decimal.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "core/base/text_chars.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The power of ten of the leading digit plus one: positive for a value of at
// least 1, so an out-of-range value is told apart as overflow or underflow.
long DecimalOrder(const char* p, const char* end) {
    // For "123.4" the order is 3, for "0.001" it is -2: zeros before the first other digit count
    // only after the point, and downwards. An exponent is added at the end, so "0.001e400" gives
    // 398.
    long order = 0;
    bool seenNonZero = false;
    bool afterPoint = false;
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            afterPoint = true;
        } else if (!seenNonZero && *p == '0') {
            if (afterPoint) --order;
        } else {
            if (!seenNonZero) seenNonZero = true;
            if (!afterPoint) ++order;
        }
    }
    if (!seenNonZero) return 0;
    if (p < end) {
        ++p;
        bool negative = false;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        long exponent = 0;
        for (; p < end; ++p) {
            // Further digits are skipped once the exponent has reached 100000, so it stays below
            // 1000000 and cannot overflow.
            if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
        }
        order += negative ? -exponent : exponent;
    }
    return order;
}

}  // namespace

double ParseDecimalPrefix(const char* text, const char** end) {
    // Set at once, so each early return reports that no number was found, even after blanks or a
    // sign were passed.
    if (end) *end = text;
    if (!text) return 0.0;
    const char* p = text;
    while (txt_IsBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    const char* const digitsStart = p;
    std::size_t digits = 0;
    while (IsDigit(*p)) {
        ++p;
        ++digits;
    }
    if (*p == '.') {
        const char* afterPoint = p + 1;
        std::size_t fraction = 0;
        while (IsDigit(afterPoint[fraction])) ++fraction;
        // A point needs a digit on one side: "5." and ".5" are numbers, "." alone is not.
        if (digits > 0 || fraction > 0) {
            p = afterPoint + fraction;
            digits += fraction;
        }
    }
    if (digits == 0) return 0.0;
    if (*p == 'e' || *p == 'E') {
        // The exponent is taken only when a digit follows: "2e+" reads as 2 and end points at the
        // 'e'.
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (IsDigit(*q)) {
            while (IsDigit(*q)) ++q;
            p = q;
        }
    }
    // The span holds only digits, '.', and an exponent, so from_chars (which
    // never looks at the locale) reads exactly what was scanned.
    double value = 0.0;
    const auto result = std::from_chars(digitsStart, p, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        value = DecimalOrder(digitsStart, p) > 0 ? HUGE_VAL : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    if (end) *end = p;
    return negative ? -value : value;
}

std::int32_t ParseIntPrefix(const char* text) {
    if (!text) return 0;
    while (txt_IsBlank(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    std::int64_t value = 0;
    // One more than INT32_MAX, the size of the lowest negative value. Holding the value there
    // keeps the 64-bit product from overflowing, and "-2147483648" still reads exactly; the
    // positive side is cut to INT32_MAX afterwards.
    constexpr std::int64_t kLimit = static_cast<std::int64_t>(INT32_MAX) + 1;
    for (; IsDigit(*text); ++text) {
        value = value * 10 + (*text - '0');
        if (value > kLimit) value = kLimit;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<std::int32_t>(value);
}
