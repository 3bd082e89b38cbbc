/*
 * Checks the two prefix parsers, one for decimals and one for 32-bit integers. Each reads the
 * longest valid number at the start of a text and ignores what follows, giving 0 when there is
 * none. The decimal parser also reports where it stopped, and its result must not depend on the
 * locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "core/base/decimal.h"

namespace {

TEST(DecimalPrefix, Table) {
    struct Case {
        const char* text;
        double value;
        int consumed;
    };
    // The consumed count includes leading blanks, so \"  42abc\" gives 2 + 2 = 4. An exponent
    // without digits is handed back: \"1e+\" reads as 1 and consumes one character. Hexadecimal is
    // not read, so \"0x10\" stops after its first zero. When nothing is read the end stays at the
    // start of the text.
    const Case cases[] = {
        {"0x10", 0.0, 1},
        {"1e3", 1000.0, 3},
        {"inf", 0.0, 0},
        {"nan", 0.0, 0},
        {"-2.5", -2.5, 4},
        {"+.5", 0.5, 3},
        {"5.", 5.0, 2},
        {"  42abc", 42.0, 4},
        {"1e", 1.0, 1},
        {"1e+", 1.0, 1},
        {"2E-2", 0.02, 4},
        {".", 0.0, 0},
        {"-", 0.0, 0},
        {"", 0.0, 0},
        {"3,5", 3.0, 1},
        {"0.1", 0.1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* end = nullptr;
        EXPECT_DOUBLE_EQ(ParseDecimalPrefix(c.text, &end), c.value);
        EXPECT_EQ(end - c.text, c.consumed);
    }
    EXPECT_EQ(ParseDecimalPrefix(nullptr), 0.0);
}

TEST(DecimalPrefix, OutOfRange) {
    EXPECT_EQ(ParseDecimalPrefix("1e999"), HUGE_VAL);
    EXPECT_EQ(ParseDecimalPrefix("-1e999"), -HUGE_VAL);
    EXPECT_EQ(ParseDecimalPrefix("1e-999"), 0.0);
    EXPECT_EQ(ParseDecimalPrefix("0.000001e-400"), 0.0);
}

TEST(DecimalPrefix, IgnoresTheLocale) {
    // A locale with a decimal comma must not change what "1.5" reads.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
    EXPECT_DOUBLE_EQ(ParseDecimalPrefix("1.5"), 1.5);
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(IntPrefix, ReadsAsAtoiAndHoldsAtTheLimits) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Values beyond 32 bits stop at the nearest limit instead of wrapping: 2147483648 gives
    // 2147483647.
    const Case cases[] = {
        {"42", 42},          {"  -7 rest", -7},       {"+3", 3},
        {"1.9", 1},          {"1e3", 1},              {"abc", 0},
        {"", 0},             {"-", 0},                {"2147483647", 2147483647},
        {"2147483648", 2147483647}, {"-2147483648", INT32_MIN}, {"-99999999999999999999", INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseIntPrefix(c.text), c.value) << c.text;
    EXPECT_EQ(ParseIntPrefix(nullptr), 0);
}

}  // namespace
