/*
 * Evaluates a line of arithmetic text in one pass, computing each value while the text is parsed,
 * with no tree in between. Evaluate builds a parser on a lower-cased copy of the text; its methods
 * call each other from loosest to tightest binding, each starting on an already loaded token and
 * leaving the first one it can't use. Names resolve through the caller's locals, then a variable
 * table shared by the whole process and guarded by its mutex, then built-in constants. Errors
 * unwind as an exception that Evaluate turns into a code, but assignments made before the error
 * stay in the table.
 */
#include "base/evaluator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "base/leading_number.h"

namespace kv {

namespace {

struct EvalVariable {
    char name[Evaluator::kMaxNameLength + 1] = {};  // empty: a free entry
    double value = 0.0;
};

// The process-wide variable table. Each access holds the lock only for a
// scan of the 50 entries.
struct EvalVariableTable {
    std::mutex lock;
    std::array<EvalVariable, Evaluator::kMaxVariables> entries;
};

EvalVariableTable& EvalVariables() {
    static EvalVariableTable table;
    return table;
}

// Setting, clearing and reading all cut names this way, so names that agree in their first
// kMaxNameLength characters are one variable.
std::string_view EvalCutName(std::string_view name) { return name.substr(0, Evaluator::kMaxNameLength); }

// The caller must hold table.lock and may use the returned pointer only while holding it. The
// mutex is not recursive, so locking here as well would deadlock.
EvalVariable* EvalFindLocked(EvalVariableTable& table, std::string_view name) {
    for (EvalVariable& v : table.entries)
        if (v.name[0] != '\0' && name == v.name) return &v;
    return nullptr;
}

// The function reads as many values as arguments says; Call supplies an array of three, so no
// entry may need more.
struct EvalFunction {
    const char* name;
    int arguments;
    double (*function)(const double* a);
};

// Names here must be lower case and no longer than kMaxNameLength, or no token can match them.
// Angles are in radians, so "sin(rad(90))" gives 1. A domain error such as "sqrt(-1)" is no
// failure: the NaN becomes the result. sgn gives 1 for zero.
const EvalFunction kEvalFunctions[] = {
    {"sin", 1, [](const double* a) { return std::sin(a[0]); }},
    {"cos", 1, [](const double* a) { return std::cos(a[0]); }},
    {"tan", 1, [](const double* a) { return std::tan(a[0]); }},
    {"asin", 1, [](const double* a) { return std::asin(a[0]); }},
    {"acos", 1, [](const double* a) { return std::acos(a[0]); }},
    {"atan", 1, [](const double* a) { return std::atan(a[0]); }},
    {"sinh", 1, [](const double* a) { return std::sinh(a[0]); }},
    {"cosh", 1, [](const double* a) { return std::cosh(a[0]); }},
    {"tanh", 1, [](const double* a) { return std::tanh(a[0]); }},
    {"exp", 1, [](const double* a) { return std::exp(a[0]); }},
    {"log", 1, [](const double* a) { return std::log(a[0]); }},
    {"log10", 1, [](const double* a) { return std::log10(a[0]); }},
    {"sqrt", 1, [](const double* a) { return std::sqrt(a[0]); }},
    {"floor", 1, [](const double* a) { return std::floor(a[0]); }},
    {"ceil", 1, [](const double* a) { return std::ceil(a[0]); }},
    {"abs", 1, [](const double* a) { return std::fabs(a[0]); }},
    {"hypot", 2, [](const double* a) { return std::hypot(a[0], a[1]); }},
    {"deg", 1, [](const double* a) { return a[0] * 57.29577951308232; }},
    {"rad", 1, [](const double* a) { return a[0] * 0.017453292519943295; }},
    {"sgn", 1, [](const double* a) { return a[0] >= 0.0 ? 1.0 : -1.0; }},
    {"min", 2, [](const double* a) { return a[0] < a[1] ? a[0] : a[1]; }},
    {"max", 2, [](const double* a) { return a[0] > a[1] ? a[0] : a[1]; }},
};

// An error ends the evaluation: thrown inside the parser, caught by
// Evaluate, never beyond it.
struct EvalFailure {
    int code;
};

// The state of one evaluation.
class EvalParser {
public:
    enum Kind { NONE, NAME, DELIMITER, NUMBER };

    // Only the text is folded to lower case, not the names in locals, so a local whose name has a
    // capital letter is not found. The span is borrowed and must outlive the parser.
    EvalParser(std::string_view text, std::span<const Evaluator::Local> locals) : m_locals(locals) {
        text = text.substr(0, Evaluator::kMaxTextLength);
        m_text.reserve(text.size());
        for (char c : text) m_text.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }

    int Run(double& result, int& assigned) {
        Next();
        if (m_kind == NONE) throw EvalFailure{Evaluator::E_EMPTY};
        assigned = Statement(result) ? 1 : 0;
        return Evaluator::E_OK;
    }

    // By the time of an error the position is already past the current token, hence the step back
    // by one. In "2 $" the '$' at index 2 moves m_pos to 3 and the offset is 2. After other
    // tokens, skipped blanks can move it further right.
    std::size_t Offset() const { return m_pos > 0 ? m_pos - 1 : 0; }
    std::string m_token;

private:
    static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsDelimiter(char c) {
        switch (c) {
            case '+': case '-': case '*': case '/': case '%': case '^':
            case '(': case ')': case ',': case '=': return true;
            default: return false;
        }
    }

    void SkipBlanks() {
        while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
    }
    // Next has already skipped the blanks after the current token, so "x =5" and "sin (1)" are
    // recognised by looking at one character.
    char Peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    bool IsToken(char delimiter) const {
        return m_kind == DELIMITER && m_token.size() == 1 && m_token[0] == delimiter;
    }

    // Reads the next token; blanks before and after it are skipped.
    void Next() {
        m_token.clear();
        m_kind = NONE;
        SkipBlanks();
        if (m_pos >= m_text.size()) return;
        const char c = m_text[m_pos];
        if (IsDelimiter(c)) {
            m_kind = DELIMITER;
            m_token.push_back(c);
            ++m_pos;
        } else if (IsLetter(c)) {
            m_kind = NAME;
            while (m_pos < m_text.size() && (IsLetter(m_text[m_pos]) || IsDigit(m_text[m_pos]))) {
                // A long name is consumed whole and only its stored part is cut; otherwise the
                // rest would come back as a second token.
                if (m_token.size() < Evaluator::kMaxNameLength) m_token.push_back(m_text[m_pos]);
                ++m_pos;
            }
        } else if (IsDigit(c) || c == '.') {
            m_kind = NUMBER;
            // Signs and exponents are not part of a number: SignedPrimary handles the sign, and in
            // "1e5" the token ends before the 'e'.
            while (m_pos < m_text.size() && (IsDigit(m_text[m_pos]) || m_text[m_pos] == '.'))
                m_token.push_back(m_text[m_pos++]);
        } else {
            m_token.push_back(c);
            ++m_pos;
            throw EvalFailure{Evaluator::E_SYNTAX};
        }
        SkipBlanks();
    }

    // A statement: an assignment "name = sum", a removal "name =", or a
    // sum. True for the first two.
    bool Statement(double& r) {
        if (m_kind == NAME && Peek() == '=') {
            // Copied because the next call to Next overwrites m_token.
            const std::string name = m_token;
            Next();  // "="
            Next();
            // Removal needs "name =" to be the end of the text. r is left alone, and as every
            // caller starts it at 0, the result is 0.
            if (m_kind == NONE) {
                Evaluator::ClearVariable(name);
                return true;
            }
            // The right side is computed before the variable is stored, so "x=x+1" reads the old
            // x. It is a sum, not a statement, so a chained assignment needs parentheses:
            // "a=(b=3)".
            Sum(r);
            if (!Evaluator::SetVariable(name, r)) throw EvalFailure{Evaluator::E_MAX_VARIABLES};
            return true;
        }
        Sum(r);
        return false;
    }

    void Sum(double& r) {
        Product(r);
        // The loop groups from the left: "10-3-2" is (10-3)-2 = 5.
        while (IsToken('+') || IsToken('-')) {
            const char op = m_token[0];
            Next();
            double right = 0.0;
            Product(right);
            r = op == '+' ? r + right : r - right;
        }
    }

    void Product(double& r) {
        Power(r);
        while (IsToken('*') || IsToken('/') || IsToken('%')) {
            const char op = m_token[0];
            Next();
            double right = 0.0;
            Power(right);
            if (op == '*') {
                r = r * right;
            } else {
                // Covers '%' as well as '/'. The remainder takes the sign of the left operand, so
                // "-7%3" is -1.
                if (right == 0.0) throw EvalFailure{Evaluator::E_DIVISION_BY_ZERO};
                r = op == '/' ? r / right : std::fmod(r, right);
            }
        }
    }

    // An optional sign applied to a primary, then at most one "^" with a
    // signed primary: the sign binds tighter, so -2^2 is 4.
    void Power(double& r) {
        SignedPrimary(r);
        if (IsToken('^')) {
            Next();
            double exponent = 0.0;
            // The exponent may carry its own sign: "2^-1" is 0.5.
            SignedPrimary(exponent);
            r = std::pow(r, exponent);
        }
    }

    void SignedPrimary(double& r) {
        char sign = '\0';
        // Takes one sign only. "3--2" is 5 because Sum consumes the first '-', while "--2" is a
        // syntax error.
        if (IsToken('+') || IsToken('-')) {
            sign = m_token[0];
            Next();
        }
        Primary(r);
        if (sign == '-') r = -r;
    }

    void Primary(double& r) {
        if (IsToken('(')) {
            Next();
            if (IsToken(')')) throw EvalFailure{Evaluator::E_MISSING_ARGUMENT};
            // A full statement is allowed inside parentheses, so an assignment can be used as a
            // value: "2*(x=3)" stores 3 and gives 6.
            Statement(r);
            if (!IsToken(')')) throw EvalFailure{Evaluator::E_UNBALANCED};
            Next();
            return;
        }
        if (m_kind == NUMBER) {
            r = ReadLeadingDecimal(m_token);
            Next();
            return;
        }
        if (m_kind == NAME) {
            // A '(' after the name decides for a function, so a variable may share a function's
            // name without hiding it.
            if (Peek() == '(') return Call(r);
            double value = 0.0;
            if (!Lookup(m_token, value)) throw EvalFailure{Evaluator::E_UNKNOWN_VARIABLE};
            r = value;
            Next();
            return;
        }
        throw EvalFailure{Evaluator::E_SYNTAX};
    }

    // name "(" up to three statements separated by "," then one more token
    // (normally the ")", not checked).
    void Call(double& r) {
        const std::string name = m_token;
        const EvalFunction* function = nullptr;
        for (const EvalFunction& f : kEvalFunctions)
            if (name == f.name) function = &f;
        if (!function) throw EvalFailure{Evaluator::E_UNKNOWN_FUNCTION};
        Next();  // "("
        Next();
        // One slot more than the two arguments the largest functions take, so "min(1,2,3)" is read
        // far enough to be reported as a wrong count.
        double arguments[3] = {};
        int count = 0;
        while (count < 3) {
            if (IsToken(',') || IsToken(')')) throw EvalFailure{Evaluator::E_MISSING_ARGUMENT};
            Statement(arguments[count]);
            ++count;
            if (!IsToken(',') || count == 3) break;
            Next();
        }
        Next();
        if (count != function->arguments) {
            // Puts the function's name back as the error token, since parsing the arguments has
            // replaced it.
            m_token = name;
            throw EvalFailure{Evaluator::E_ARGUMENT_COUNT};
        }
        r = function->function(arguments);
    }

    bool Lookup(const std::string& name, double& value) const {
        // Locals hide table variables and constants, except for names starting with '_', which go
        // straight to GetValue. Assignments write to the table, so a local of the same name still
        // wins when read.
        if (name[0] != '_')
            for (const Evaluator::Local& local : m_locals)
                if (EvalCutName(local.name) == name) {
                    value = local.value;
                    return true;
                }
        return Evaluator::GetValue(name, value);
    }

    std::string m_text;
    // The next unread character, past any blanks that follow the current token.
    std::size_t m_pos = 0;
    Kind m_kind = NONE;
    std::span<const Evaluator::Local> m_locals;
};

}  // namespace

// Empties the shared table, so constructing another Evaluator also drops the variables set through
// existing ones.
Evaluator::Evaluator() {
    EvalVariableTable& table = EvalVariables();
    std::lock_guard<std::mutex> hold(table.lock);
    for (EvalVariable& v : table.entries) v = EvalVariable{};
}

bool Evaluator::SetVariable(std::string_view name, double value) {
    name = EvalCutName(name);
    if (name.empty()) return false;
    EvalVariableTable& table = EvalVariables();
    std::lock_guard<std::mutex> hold(table.lock);
    // Freeing the old entry first lets an existing variable be reassigned even when the table is
    // full. Both steps happen under one lock, so no other thread sees the variable missing.
    if (EvalVariable* old = EvalFindLocked(table, name)) old->name[0] = '\0';
    for (EvalVariable& v : table.entries) {
        if (v.name[0] != '\0') continue;
        std::copy(name.begin(), name.end(), v.name);
        v.name[name.size()] = '\0';
        v.value = value;
        return true;
    }
    return false;
}

bool Evaluator::ClearVariable(std::string_view name) {
    name = EvalCutName(name);
    EvalVariableTable& table = EvalVariables();
    std::lock_guard<std::mutex> hold(table.lock);
    // An empty name finds nothing, because the search skips free entries.
    EvalVariable* v = EvalFindLocked(table, name);
    if (!v) return false;
    v->name[0] = '\0';
    return true;
}

bool Evaluator::GetValue(std::string_view name, double& value) {
    name = EvalCutName(name);
    if (name.empty()) return false;
    // A leading '_' names an environment variable, looked up without the '_'; the table is not
    // consulted for it.
    if (name[0] == '_') {
        const std::string variable(name.substr(1));
        const char* text = std::getenv(variable.c_str());
        if (!text) return false;
        value = ReadLeadingDecimal(text);
        return true;
    }
    {
        EvalVariableTable& table = EvalVariables();
        std::lock_guard<std::mutex> hold(table.lock);
        if (const EvalVariable* v = EvalFindLocked(table, name)) {
            value = v->value;
            return true;
        }
    }
    // Tested after the table, so a variable named "pi" hides the constant until it is cleared.
    // value stays untouched when nothing matches.
    if (name == "pi") {
        value = 3.141592653589793;
        return true;
    }
    if (name == "e") {
        value = 2.718281828459045;
        return true;
    }
    return false;
}

int Evaluator::Evaluate(std::string_view text, double& result, int& assigned, std::span<const Local> locals) {
    result = 0.0;
    assigned = 0;
    // Declared outside the try block so that the handler can still read its position and token.
    EvalParser parser(text, locals);
    try {
        return parser.Run(result, assigned);
    } catch (const EvalFailure& failure) {
        // result is not reset here and may hold a partial value: "2/0" leaves 2. The error offset
        // and token change only on failure, so after a success they still describe the previous
        // one.
        assigned = 0;
        m_error_offset = parser.Offset();
        m_error_token = parser.m_token;
        return failure.code;
    }
}

const char* Evaluator::ErrorMessage(int code) {
    // Indexed by error code, so the order must follow the E_ values; a code outside the table
    // gives "".
    static const char* const kMessages[] = {
        "",
        "Syntax error",
        "Unbalanced parenthesis",
        "Division by zero",
        "Unknown variable",
        "Maximum variables exceeded",
        "Unrecognised funtion",
        "Wrong number of arguments to funtion",
        "Missing an argument",
        "Empty expression",
    };
    return code >= 0 && code < static_cast<int>(std::size(kMessages)) ? kMessages[code] : "";
}

}  // namespace kv
