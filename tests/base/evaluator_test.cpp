// Formula texts to numbers: operators and their binding, functions,
// variables shared by every evaluator of the process, environment names,
// the error codes, and evaluations on several threads at once.
#include "base/evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace kv;

namespace {

// One expected evaluation. The value is checked for failing texts too, since an error leaves a
// defined result: "5 *" gives 5 together with code 1.
struct EvalCase {
    const char* text;
    double value;
    int code;
    int assigned;
};

// Evaluates one text and checks the returned code, the result and the assignment flag. Locals
// default to none, so names then resolve through the shared table, the constants or the
// environment.
void ExpectEval(Evaluator& e, const EvalCase& c, std::span<const Evaluator::Local> locals = {}) {
    SCOPED_TRACE(c.text);
    // Neither -123 nor -1 is expected by any case, so an output that Evaluate leaves unwritten
    // makes the check fail.
    double result = -123.0;
    int assigned = -1;
    EXPECT_EQ(e.Evaluate(c.text, result, assigned, locals), c.code);
    // NaN needs its own branch because it compares unequal to everything. Otherwise the tolerance
    // is 1e-12, scaled up by the expected value once that exceeds 1.
    if (std::isnan(c.value))
        EXPECT_TRUE(std::isnan(result));
    else
        EXPECT_NEAR(result, c.value, 1e-12 * std::max(1.0, std::fabs(c.value)));
    EXPECT_EQ(assigned, c.assigned);
}

// Some rows fix behaviour that differs from common notation. The sign binds before the power, so
// "-2^2" is 4. A second power is not applied, so "2^3^2" stops at 8, just as "5 6" stops at 5. An
// exponent is not read, so "1e5" is 1. Division by zero keeps the left operand and returns code 3:
// "7 % 0" gives 7.
TEST(Evaluator, OneTableOfTextsValuesAndCodes) {
    Evaluator e;
    const double nan = std::nan("");
    const EvalCase cases[] = {
        {"1 + 2 * 3", 7, 0, 0},
        {"(1 + 2) * 3", 9, 0, 0},
        {"10 - 4 - 3", 3, 0, 0},
        {"12 / 4 / 3", 1, 0, 0},
        {"-2^2", 4, 0, 0},
        {"2^-1", 0.5, 0, 0},
        {"2^3^2", 8, 0, 0},
        {"-7 % 3", -1, 0, 0},
        {"7.5 % 2", 1.5, 0, 0},
        {"5 6", 5, 0, 0},
        {"1e5", 1, 0, 0},
        {"1.2.3", 1.2, 0, 0},
        {".5", 0.5, 0, 0},
        {"PI", 3.141592653589793, 0, 0},
        {"e", 2.718281828459045, 0, 0},
        {"SIN(Pi/2) + Cos(0)", 2, 0, 0},
        {"sin (0)", 0, 0, 0},
        {"hypot(3, 4)", 5, 0, 0},
        {"max(2, 7)", 7, 0, 0},
        {"min(2, 7)", 2, 0, 0},
        {"sgn(0) + sgn(-3)", 0, 0, 0},
        {"deg(pi)", 180, 0, 0},
        {"rad(180)", 3.141592653589793, 0, 0},
        {"floor(-1.5) + ceil(1.2) + abs(-3)", 3, 0, 0},
        {"log10(1000) + log(e) + exp(0) + sqrt(16)", 9, 0, 0},
        {"sqrt(-1)", nan, 0, 0},
        {"sin(0", 0, 0, 0},
        {"5 * sin(0/pi)", 0, 0, 0},
        {"7 % 0", 7, 3, 0},
        {"1/0", 1, 3, 0},
        {"max(1,2,3)", 0, 7, 0},
        {"max(1,2,3,4)", 0, 7, 0},
        {"sin(1, 2)", 0, 7, 0},
        {"sin()", 0, 8, 0},
        {"max(1,)", 0, 8, 0},
        {"()", 0, 8, 0},
        {"foo(1)", 0, 6, 0},
        {"(1", 1, 2, 0},
        {"$", 0, 1, 0},
        {"5 $", 5, 1, 0},
        {"5 *", 5, 1, 0},
        {"", 0, 9, 0},
        {" \t ", 0, 9, 0},
        {"nosuchname", 0, 4, 0},
        {"\xc3\xa9", 0, 1, 0},
    };
    for (const EvalCase& c : cases) ExpectEval(e, c);
}

// The order of the steps matters, because each line relies on what the earlier ones left in the
// shared table.
TEST(Evaluator, AssignedVariablesAreSharedByEveryEvaluatorOfTheProcess) {
    Evaluator first;
    Evaluator second;  // made before the assignment: a new one clears the table
    ExpectEval(first, {"a = 3", 3, 0, 1});
    ExpectEval(second, {"a*2", 6, 0, 0});
    // Names ignore case, so A finds the variable stored as a.
    ExpectEval(second, {"A + 1", 4, 0, 0});
    // An assignment inside parentheses stores its variable but leaves the flag at 0: b becomes 2
    // and the sum is 2 + 3 = 5.
    ExpectEval(first, {"(b = 2) + a", 5, 0, 0});
    ExpectEval(first, {"b", 2, 0, 0});
    // Assigning nothing removes the variable. The flag is still 1, and the next lookup fails with
    // code 4.
    ExpectEval(first, {"a =", 0, 0, 1});
    ExpectEval(second, {"a", 0, 4, 0});
    // A variable named like a constant hides it.
    ExpectEval(first, {"pi = 3", 3, 0, 1});
    // The hiding applies to the other evaluator as well, and ends once the variable is removed.
    ExpectEval(second, {"pi", 3, 0, 0});
    ExpectEval(first, {"pi =", 0, 0, 1});
    ExpectEval(second, {"pi", 3.141592653589793, 0, 0});

    // A new evaluator starts from an empty table.
    Evaluator third;
    // Here b was still 2 until the third evaluator was made, so code 4 shows that construction
    // cleared it.
    ExpectEval(first, {"b", 0, 4, 0});
}

TEST(Evaluator, NamesAreKeptUnderTheirFirstFifteenLetters) {
    Evaluator e;
    ExpectEval(e, {"abcdefghijklmnopqrst = 5", 5, 0, 1});
    // Both long names begin with the same fifteen letters, a to o, and differ only after them, so
    // this reads the 5 stored above.
    ExpectEval(e, {"abcdefghijklmnoxyz", 5, 0, 0});
    double value = 0.0;
    EXPECT_TRUE(Evaluator::GetValue("abcdefghijklmno", value));
    EXPECT_EQ(value, 5.0);
    // Clearing shortens the name in the same way. It removes the one entry, so the second call
    // finds nothing and returns false.
    EXPECT_TRUE(Evaluator::ClearVariable("abcdefghijklmnoQQ"));
    EXPECT_FALSE(Evaluator::ClearVariable("abcdefghijklmno"));
}

// Fills the table through SetVariable with v0 to v49, each holding its own index, then tries to
// add more by both routes.
TEST(Evaluator, TheTableHoldsFiftyVariables) {
    Evaluator e;
    for (int i = 0; i < Evaluator::kMaxVariables; ++i)
        ASSERT_TRUE(Evaluator::SetVariable("v" + std::to_string(i), i));
    // The expression still yields its value 1, but code 5 and flag 0 report that nothing was
    // stored.
    ExpectEval(e, {"one_more = 1", 1, 5, 0});
    // Replacing a name needs no free entry.
    ExpectEval(e, {"v7 = 70", 70, 0, 1});
    // 70 from the replaced entry plus the untouched 49 gives 119.
    ExpectEval(e, {"v7 + v49", 119, 0, 0});
    EXPECT_FALSE(Evaluator::SetVariable("another", 1.0));
    // The table outlives this test, so making an evaluator empties it for whatever runs next.
    Evaluator clears;
}

TEST(Evaluator, UnderscoreNamesReadTheEnvironmentUnderTheLowerCasedName) {
    Evaluator e;
    ::unsetenv("kvtest");
    // With the environment variable unset the name is unknown, hence code 4.
    ExpectEval(e, {"_KvTest", 0, 4, 0});
    ::setenv("kvtest", "2.5", 1);
    // The underscore is dropped and the rest lower-cased, so _KvTest reads kvtest and 2.5 * 2
    // gives 5.
    ExpectEval(e, {"_KvTest * 2", 5, 0, 0});
    ::setenv("kvtest", "volts", 1);
    // Text that is not a number reads as 0 without an error, unlike an unset name.
    ExpectEval(e, {"_kvtest", 0, 0, 0});
    // An assignment to such a name is stored but never read back.
    ::unsetenv("kvtest");
    ExpectEval(e, {"_kvtest = 9", 9, 0, 1});
    ExpectEval(e, {"_kvtest", 0, 4, 0});
}

// The local x is 2, so "5 * X" gives 10 and also shows that locals ignore case. The next
// evaluation passes no locals and sees the shared 100 again, unchanged.
TEST(Evaluator, LocalsHideTheSharedTableForOneEvaluation) {
    Evaluator e;
    ASSERT_TRUE(Evaluator::SetVariable("x", 100.0));
    const Evaluator::Local x[] = {{"x", 2.0}};
    ExpectEval(e, {"5 * X", 10, 0, 0}, x);
    ExpectEval(e, {"x", 100, 0, 0});
}

TEST(Evaluator, ErrorsNameTheirPlaceAndMessage) {
    Evaluator e;
    double r = 0.0;
    int assigned = 0;
    EXPECT_EQ(e.Evaluate("1 + $", r, assigned), 1);
    // The offset counts from 0, which puts the dollar sign of "1 + $" at 4.
    EXPECT_EQ(e.ErrorOffset(), 4u);
    EXPECT_EQ(e.ErrorToken(), "$");
    EXPECT_EQ(e.Evaluate("max(1)", r, assigned), 7);
    // A wrong number of arguments is reported against the function's name, not against the
    // argument or parenthesis where the count went wrong.
    EXPECT_EQ(e.ErrorToken(), "max");
    EXPECT_STREQ(Evaluator::ErrorMessage(6), "Unrecognised funtion");
    EXPECT_STREQ(Evaluator::ErrorMessage(9), "Empty expression");
    // A code past the last message gives an empty string, not a null pointer.
    EXPECT_STREQ(Evaluator::ErrorMessage(10), "");
}

TEST(Evaluator, LongAndDeepTextsEndWithACode) {
    Evaluator e;
    double r = 0.0;
    int assigned = 0;
    // Only the first 299 characters count: the closing parentheses fall
    // beyond them.
    const std::string deep = std::string(200, '(') + "1" + std::string(200, ')');
    // The first 299 characters hold 200 opening parentheses, the 1 and only 98 closing ones, so
    // 102 stay open and code 2 results.
    EXPECT_EQ(e.Evaluate(deep, r, assigned), 2);
    // At 281 characters this one fits whole, so the nesting itself is evaluated.
    const std::string within = std::string(140, '(') + "1" + std::string(140, ')');
    EXPECT_EQ(e.Evaluate(within, r, assigned), 0);
    EXPECT_EQ(r, 1.0);
    const std::string sum = "1" + std::string(150, '+') + "1";
    EXPECT_EQ(e.Evaluate(sum, r, assigned), 1);
    const std::string digits(400, '9');
    EXPECT_EQ(e.Evaluate(digits, r, assigned), 0);
    // The first 299 nines make a value just under 1e299, which a double can still hold.
    EXPECT_GT(r, 1e298);
}

// The x of each thread goes in as a local because every constructor here empties the shared table.
// The expression is 0 for each x used: with 1005 it is 2010 + 1005 - 3015. These are small whole
// numbers, so the comparison with 0.0 can be exact.
TEST(Evaluator, EvaluationsOnSeveralThreadsDoNotMix) {
    Evaluator e;
    std::vector<std::thread> threads;
    // Each thread writes only its own element, and the counts are read after the joins, so no lock
    // is needed.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &wrong] {
            Evaluator own_parse;  // clears the table: nothing below reads it
            (void)own_parse;
            for (int i = 0; i < 2000; ++i) {
                const double x = t * 1000 + i;
                const Evaluator::Local local[] = {{"x", x}};
                double r = 0.0;
                int assigned = 0;
                Evaluator evaluator_of_thread;
                if (evaluator_of_thread.Evaluate("x * 2 + max(x, -1) - 3*x", r, assigned, local) != 0 || r != 0.0)
                    ++wrong[static_cast<size_t>(t)];
            }
        });
    for (std::thread& th : threads) th.join();
    for (int w : wrong) EXPECT_EQ(w, 0);
}

}  // namespace
