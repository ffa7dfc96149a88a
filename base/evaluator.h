#pragma once
// Formula texts turned into numbers: the formula wave shaper's curve is a
// formula in x. A small recursive-descent parser over + - * / % ^, unary
// signs, parentheses, 22 functions, the constants pi and e, named variables
// and environment variables (a name starting with "_" reads the environment
// variable of the rest of the name). Text is lower-cased first, so names are
// case-insensitive. Errors end the evaluation at once and come back as a
// code (ErrorMessage gives its text).
//
// Threads: every evaluation has its own parse state, so evaluations may run
// on any thread at the same time. The table of assigned variables is shared
// by the whole process (a formula that assigns a name makes it visible to
// every other formula); each access to it takes a short lock, so no
// evaluation belongs on the audio thread.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kv {

class Evaluator {
public:
    enum ErrorCode {
        E_OK = 0,
        E_SYNTAX = 1,
        E_UNBALANCED = 2,
        E_DIVISION_BY_ZERO = 3,
        E_UNKNOWN_VARIABLE = 4,
        E_MAX_VARIABLES = 5,
        E_UNKNOWN_FUNCTION = 6,
        E_ARGUMENT_COUNT = 7,
        E_MISSING_ARGUMENT = 8,
        E_EMPTY = 9,
    };
    // Entries of the process-wide variable table.
    static constexpr int kMaxVariables = 50;
    // Names are kept (and looked up) under their first 15 characters.
    static constexpr std::size_t kMaxNameLength = 15;
    // Characters of a text that are read; the rest is ignored.
    static constexpr std::size_t kMaxTextLength = 299;

    // A name bound for one evaluation only (the shaper's "x"); it hides the
    // variable table and the constants.
    struct Local {
        std::string_view name;
        double value;
    };

    // Clears every entry of the process-wide variable table: a new evaluator
    // starts from no variables (and so do all others).
    Evaluator();
    virtual ~Evaluator() = default;

    // Stores the name (cut to 15 characters) with the value, replacing an
    // entry of that name; false when all 50 entries are taken or the name
    // is empty.
    static bool SetVariable(std::string_view name, double value);
    // Frees the entry of that name; false when there is none.
    static bool ClearVariable(std::string_view name);
    // A name's value: "_name" from the environment variable "name" (false
    // when it is not set), other names from the variable table, then the
    // constants "pi" and "e".
    static bool GetValue(std::string_view name, double& value);

    // Evaluates the text: 0 on success, else an ErrorCode. result is set to
    // 0 first and keeps the value the evaluation had reached when it failed.
    // assigned is 1 after an assignment ("name = ...") or a removal
    // ("name =" alone), else 0. Tokens after a complete statement are
    // ignored ("5 6" is 5).
    int Evaluate(std::string_view text, double& result, int& assigned, std::span<const Local> locals = {});

    // The message of a code; "" for 0 or an unknown code.
    static const char* ErrorMessage(int code);
    // Of the last failed evaluation: the offset of the failing character in
    // the (cut) text, and the token read there (for a wrong argument count,
    // the function's name).
    std::size_t ErrorOffset() const { return m_error_offset; }
    const std::string& ErrorToken() const { return m_error_token; }

private:
    std::size_t m_error_offset = 0;
    std::string m_error_token;
};

}  // namespace kv
