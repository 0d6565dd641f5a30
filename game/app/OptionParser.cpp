// Argument-list parser with sections and "${...}" expressions.
#include "app/OptionParser.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace
{
// Expansion limits: nesting depth, evaluations and output size per top-level
// expansion, so that self-referring texts end instead of recursing for ever, and
// the bytes produced by all its steps together, so that no text asks for more
// memory than that (an argument's own result is at most kMaxOutput).
const int kMaxDepth = 64;
// Counted in Evaluate across all nesting levels of one Expand call. The depth limit alone would
// not do, since a text that names itself twice at each level doubles the work with every level.
const long kMaxEvaluations = 10000;
const size_t kMaxOutput = 1 << 20;
// Eight times kMaxOutput. A string handed up through several levels is counted again at each one,
// so this bounds the copying as well as the final text.
const size_t kMaxProduced = 8 << 20;
// What one parser may produce and keep in all (expansions, stored arguments, sections):
// past it every further argument is stored as the refusal.
const size_t kMaxParsed = 64 << 20;

// Returned as ordinary text, so callers see it as a value. It holds no '=' and does not start with
// '-', so Parse stores it as a plain argument and defines no variable from it.
const char* const kTooLong = "<< ${ }: expansion too long>>";

const char* const kMissingArguments = "<< ${ }: missing arguments>>";
const char* const kFirstIndexOutOfRange = "<<1st index out of range>>";
const char* const kSecondIndexOutOfRange = "<<2nd index out of range>>";

// compare clamps the length to what the text holds, so a text shorter than head compares unequal
// instead of reading past its end.
bool StartsWith(const std::string& text, const char* head)
{
    return text.compare(0, std::char_traits<char>::length(head), head) == 0;
}

// A fixed set that splits expression arguments; fieldSeparator plays no part here and only affects
// the element lists of variables.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A text of blanks alone makes b meet e, which gives an empty string.
std::string Trim(const std::string& text)
{
    size_t b = 0, e = text.size();
    while (b < e && IsSpace(text[b]))
        ++b;
    while (e > b && IsSpace(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

// The whole text as a number.
bool ReadNumber(const std::string& text, double& out)
{
    // strtod skips leading blanks by itself, and for an empty text its end pointer would equal the
    // text's end and pass the check below as 0; both are refused here.
    if (text.empty() || IsSpace(text[0]))
        return false;
    char* end = nullptr;
    // strtod sets errno only on a range error and never clears it, so a value left by an earlier
    // call would otherwise look like a failure of this one.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // The end pointer must reach the real end of the string, so "12px" fails, as does a text with
    // a zero byte inside. GetIntVariable is more lenient and takes the leading 12.
    if (end != text.c_str() + text.size() || errno == ERANGE)
        return false;
    out = value;
    return true;
}

// The text as an index: a whole number within the int range.
bool ReadIndex(const std::string& text, long& out)
{
    double value;
    // The range is checked before the cast because converting an infinite, NaN or oversized double
    // to an integer is undefined. On failure out keeps its old value, which the "@:" operator
    // relies on.
    if (!ReadNumber(text, value) || !std::isfinite(value) || value < INT_MIN || value > INT_MAX)
        return false;
    out = static_cast<long>(value);
    return true;
}

// Arithmetic results always take the exponent form: 3 becomes "3.000000e+00". The comparison
// operators still match that with "3", since both read as numbers, but "&" would join the long
// form.
std::string FormatReal(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%e", value);
    return buffer;
}

// "%i" reads an int from the variable arguments, so the long has to be narrowed before it is
// passed.
std::string FormatInt(long value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%i", static_cast<int>(value));
    return buffer;
}

// Start positions of the non-overlapping occurrences of a non-empty pattern, left to right, found
// in time linear in both texts (the prefix table of the pattern; no restart at every position).
std::vector<size_t> FindAll(const std::string& text, const std::string& pattern)
{
    // prefix[i] is the length of the longest proper prefix of the pattern that also ends at i:
    // "abab" gives 0, 0, 1, 2. The pattern must not be empty, which the "<->" operator checks
    // before calling.
    std::vector<size_t> prefix(pattern.size(), 0);
    for (size_t i = 1, k = 0; i < pattern.size(); ++i)
    {
        while (k > 0 && pattern[i] != pattern[k])
            k = prefix[k - 1];
        if (pattern[i] == pattern[k])
            ++k;
        prefix[i] = k;
    }
    std::vector<size_t> hits;
    for (size_t i = 0, k = 0; i < text.size(); ++i)
    {
        // On a mismatch k falls back to the next shorter prefix that still fits, so i never moves
        // backwards and the scan stays linear.
        while (k > 0 && text[i] != pattern[k])
            k = prefix[k - 1];
        if (text[i] == pattern[k])
            ++k;
        if (k == pattern.size())
        {
            hits.push_back(i + 1 - k);
            // Restarting from zero rather than from the prefix table keeps hits from overlapping:
            // "aa" in "aaa" is found at 0 only. The replacement loop in Evaluate needs this,
            // because it copies the gaps between hits.
            k = 0;
        }
    }
    return hits;
}

// Position of "${" at i, recognised only when it does not start in the last two characters.
bool OpensExpression(const std::string& text, size_t i)
{
    return i + 2 < text.size() && text[i] == '$' && text[i + 1] == '{';
}

// Empty text and any spelling of zero, such as "0" or "0.0e+00", are false. Other text is true,
// including the word "false".
bool Truthy(const std::string& text)
{
    if (text.empty())
        return false;
    double value;
    if (ReadNumber(text, value))
        return value != 0.0;
    return true;
}
}

OptionParser::OptionParser(int argc, const char* const* argv, const char* separator)
{
    // The separator has to be in place before Parse runs, because SetVariable splits each value as
    // it is stored.
    if (separator)
        fieldSeparator = separator;
    std::vector<std::string> args;
    // A null argv yields no arguments and a null entry becomes an empty one, so std::string is
    // never built from a null pointer.
    for (int i = 0; i < argc && argv; ++i)
        args.push_back(argv[i] ? argv[i] : "");
    Parse(args);
}

OptionParser::OptionParser(const std::vector<std::string>& args, const char* separator)
{
    if (separator)
        fieldSeparator = separator;
    Parse(args);
}

void OptionParser::Parse(const std::vector<std::string>& args)
{
    // Element 0 is stored even for an empty list, so arguments is never empty; Search depends on
    // that when it computes count - 1.
    arguments.push_back(args.empty() ? std::string() : args[0]);
    for (size_t i = 1; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        // Empty arguments are not stored, so a position in arguments can be lower than the index
        // in the caller's list.
        if (arg.empty())
            continue;
        std::string stored;
        if (arg.size() >= 2 && arg.front() == '[' && arg.back() == ']')
        {
            // The label is expanded only to choose the section; the argument itself is kept as
            // written, brackets included. It applies to the arguments after it.
            ApplySectionLabel(Expand(arg.substr(1, arg.size() - 2)));
            stored = arg;
        }
        else
        {
            // Expansion sees only variables set by earlier arguments, so their order matters. In
            // section "video/", "width=640" is stored as "video/width=640" and defines
            // "video/width".
            stored = section + Expand(arg);
        }
        // parsed only grows, so once it passes the limit each later argument ends here as the
        // refusal too.
        parsed += stored.size();
        if (parsed > kMaxParsed)
            stored = kTooLong;
        const unsigned position = static_cast<unsigned>(arguments.size());
        arguments.push_back(stored);
        // The test is on the stored text, section included. Position 0 never gets in, because the
        // loop starts at 1.
        if (stored.empty() || stored[0] != '-')
            plainArguments.push_back(position);
        // Only the first '=' splits, so "a=b=c" sets "a" to "b=c".
        const size_t equals = stored.find('=');
        if (equals != std::string::npos)
            SetVariable(stored.substr(0, equals), stored.substr(equals + 1));
    }
}

void OptionParser::ApplySectionLabel(const std::string& label)
{
    // Past the budget Expand returns the refusal text, which would otherwise become a section
    // name.
    if (parsed > kMaxParsed)
        return;
    // A label that would make the section longer than any expansion leaves it as it was.
    const std::vector<std::string> before = sectionStack;
    const std::string previous = section;
    std::string rest = label;
    // From section "a/b/", "[./c]" leads to "a/b/c/", "[../c]" to "a/c/" and "[c]" to "c/". An
    // empty label clears the stack and returns to no section.
    if (StartsWith(rest, "./"))
    {
        rest = rest.substr(2);
    }
    else if (StartsWith(rest, "../"))
    {
        while (StartsWith(rest, "../"))
        {
            // Surplus "../" steps stop at the top level instead of failing.
            if (!sectionStack.empty())
                sectionStack.pop_back();
            rest = rest.substr(3);
        }
    }
    else
    {
        sectionStack.clear();
    }
    size_t start = 0;
    // The last piece has no slash after it, so slash is set to the size and start then ends one
    // past it, which stops the loop. Empty pieces, as in "a//b", are skipped.
    while (start <= rest.size())
    {
        size_t slash = rest.find('/', start);
        if (slash == std::string::npos)
            slash = rest.size();
        if (slash > start)
            sectionStack.push_back(rest.substr(start, slash - start));
        start = slash + 1;
    }
    // The length, with one slash per piece, is added up before the string is built, so an
    // oversized section is never allocated.
    size_t size = 0;
    for (const std::string& piece : sectionStack)
        size += piece.size() + 1;
    if (size > kMaxOutput)
    {
        sectionStack = before;
        section = previous;
        return;
    }
    section.clear();
    for (const std::string& piece : sectionStack)
        section += piece + "/";
    if (!section.empty())
    {
        // insert reports true only for a new name, so sections lists each section once, in order
        // of first use, and a return to it costs no budget.
        if (knownSections.insert(section).second)
        {
            sections.push_back(section);
            parsed += section.size();
        }
    }
}

std::vector<std::string> OptionParser::SplitElements(const std::string& text) const
{
    std::vector<std::string> elements;
    size_t i = 0;
    while (i < text.size())
    {
        // Runs of separators are skipped before each element, so no element is ever empty: " a  b"
        // gives "a" and "b".
        const size_t begin = text.find_first_not_of(fieldSeparator, i);
        if (begin == std::string::npos)
            break;
        size_t end = text.find_first_of(fieldSeparator, begin);
        if (end == std::string::npos)
            end = text.size();
        elements.push_back(text.substr(begin, end - begin));
        i = end;
    }
    return elements;
}

void OptionParser::SetVariable(const std::string& name, const std::string& text)
{
    const auto known = variableIndex.find(name);
    if (known != variableIndex.end())
    {
        // A repeated name overwrites the value in place and keeps its position. Text and elements
        // are replaced together, since "@" reads one and plain lookups read the other.
        Variable& v = variables[known->second];
        v.text = text;
        v.elements = SplitElements(text);
        return;
    }
    // The index is taken before the push, when size() is exactly the position the new variable
    // will get.
    variableIndex.emplace(name, variables.size());
    variables.push_back(Variable{name, SplitElements(text), text});
}

const OptionParser::Variable* OptionParser::Named(const std::string& fullName) const
{
    const auto known = variableIndex.find(fullName);
    // The pointer refers into the variables vector, which a new variable may reallocate. Only
    // Parse adds variables, so pointers handed out after construction are not moved by later
    // lookups or expansions.
    return known == variableIndex.end() ? nullptr : &variables[known->second];
}

bool OptionParser::Search(const std::string& option)
{
    const std::string term = prefix + option;
    const unsigned count = static_cast<unsigned>(arguments.size());
    unsigned old = cursor;
    // The search begins at the cursor itself, so repeating a successful search finds the same
    // argument again.
    if (old >= count)
        old = count - 1;
    for (unsigned i = old; i < count; ++i)
    {
        if (arguments[i] == term)
        {
            cursor = i;
            return true;
        }
    }
    if (searchWraps)
    {
        // Wrapping covers the positions before the start but leaves out element 0, the program or
        // command name. With five arguments and the cursor at 3 the order is 3, 4, 1, 2; a failed
        // search leaves the cursor alone.
        for (unsigned i = 1; i < old; ++i)
        {
            if (arguments[i] == term)
            {
                cursor = i;
                return true;
            }
        }
    }
    return false;
}

bool OptionParser::Search(std::initializer_list<std::string> options)
{
    // The order of the options decides, not their order among the arguments: each failed search
    // leaves the cursor in place, so the next option starts from the same spot.
    for (const std::string& option : options)
        if (Search(option))
            return true;
    return false;
}

const OptionParser::Variable* OptionParser::FindVariable(const std::string& name) const
{
    // Uses the prefix set by the caller and not the current section, unlike LookupVariable, which
    // serves the expressions.
    return Named(prefix + name);
}

int OptionParser::GetIntVariable(const std::string& name, int defaultValue) const
{
    const Variable* v = FindVariable(name);
    if (!v)
        return defaultValue;
    double value;
    if (std::sscanf(v->text.c_str(), "%lf", &value) != 1)
        return defaultValue;
    // Truncating before the range check lets 2147483647.5 through as 2147483647.
    value = std::trunc(value);
    if (!std::isfinite(value) || value < INT_MIN || value > INT_MAX)
        return defaultValue;
    return static_cast<int>(value);
}

std::string OptionParser::NextPlainArgument()
{
    // plainCursor is the index of the last argument returned, -1 before the first call. It does
    // not advance at the end, so further calls keep returning "".
    const size_t next = static_cast<size_t>(plainCursor + 1);
    if (next >= plainArguments.size())
        return "";
    ++plainCursor;
    return arguments[plainArguments[next]];
}

const OptionParser::Variable* OptionParser::LookupVariable(const std::string& name) const
{
    // A variable of the current section hides a global one of the same name. After parsing,
    // section stays at the last label, so later Expand calls look there first.
    if (!section.empty())
        if (const Variable* v = Named(section + name))
            return v;
    return Named(name);
}

std::string OptionParser::Expand(const std::string& text) const
{
    // parsed also grows with each Expand call made after construction, so the limit holds for the
    // parser's whole life and not for each call.
    if (parsed > kMaxParsed)
        return kTooLong;
    // The counters are mutable members shared by every nested step and reset only here. Nested
    // code must therefore call ExpandAt and never Expand, and one parser cannot expand in two
    // threads at once.
    evaluations = 0;
    produced = 0;
    try
    {
        std::string out = ExpandAt(text, 0);
        parsed += produced;
        // Steps over the budget return "" and leave a partial text behind; this check replaces it
        // with the refusal.
        if (produced > kMaxProduced)
            return kTooLong;
        return out;
    }
    catch (const std::bad_alloc&)
    {
        // The bounds above keep far below this; a machine short of memory still gets a refusal.
        return kTooLong;
    }
}

std::string OptionParser::ExpandAt(const std::string& text, int depth) const
{
    std::string out = ExpandBounded(text, depth);
    produced += out.size();
    if (produced > kMaxProduced)
        return "";
    return out;
}

std::string OptionParser::ExpandBounded(const std::string& text, int depth) const
{
    // Once the budget is spent each pending call returns at once, so the recursion unwinds
    // quickly.
    if (depth > kMaxDepth || produced > kMaxProduced)
        return "";
    std::string out;
    size_t i = 0;
    while (i < text.size() && out.size() < kMaxOutput)
    {
        if (!OpensExpression(text, i))
        {
            out += text[i++];
            continue;
        }
        // Looks for the '}' that closes this "${". Only a nested "${" raises the level, a bare '{'
        // does not. For "${& a ${b}}" the first '}' brings the level from 2 to 1 and the last to
        // 0, so Evaluate gets "& a ${b}".
        int level = 1;
        size_t j = i + 2;
        while (j < text.size())
        {
            if (OpensExpression(text, j))
            {
                ++level;
                j += 2;
                continue;
            }
            if (text[j] == '}' && --level == 0)
                break;
            ++j;
        }
        if (level > 0)
            break;   // left open at the end: dropped
        out += Evaluate(text.substr(i + 2, j - i - 2), depth + 1);
        i = j + 1;
    }
    // The loop checks the size only between steps, so a single evaluated piece can carry the text
    // past the limit; the excess is cut off here.
    if (out.size() > kMaxOutput)
        out.resize(kMaxOutput);
    return out;
}

std::vector<std::string> OptionParser::ExpressionArguments(const std::string& text, int depth) const
{
    std::vector<std::string> args;
    size_t i = 0;
    while (i < text.size())
    {
        while (i < text.size() && IsSpace(text[i]))
            ++i;
        if (i >= text.size())
            break;
        const size_t begin = i;
        int level = 0;
        // Blanks inside a nested "${...}" do not split, so "a ${& b c} d" gives three arguments.
        while (i < text.size() && (level > 0 || !IsSpace(text[i])))
        {
            if (OpensExpression(text, i))
            {
                ++level;
                i += 2;
                continue;
            }
            if (text[i] == '}' && level > 0)
                --level;
            ++i;
        }
        // Words are split first and expanded afterwards, so a value with blanks stays one argument
        // and one that expands to nothing still holds its place.
        args.push_back(ExpandAt(text.substr(begin, i - begin), depth));
    }
    return args;
}

std::string OptionParser::Evaluate(const std::string& expression, int depth) const
{
    // An expression past either limit contributes an empty string, and the text around it is still
    // processed.
    if (depth > kMaxDepth || ++evaluations > kMaxEvaluations)
        return "";

    // Literal text.
    if (StartsWith(expression, ":"))
        return expression.substr(1);

    // Operators by their leading characters; longer ones are tested first.
    static const char* const kOperators[] = {"<->", "==", ">=", "<=", "??", "@:", "&", "+", "-",
                                             "*",   "/",  "^",  ">",  "<",  "?",  "!", "@"};
    std::string op;
    // The first match wins, so "<->" and "<=" must stand before "<", and "@:" before "@". A name
    // that begins with an operator character is therefore read as that operator.
    for (const char* candidate : kOperators)
    {
        if (StartsWith(expression, candidate))
        {
            op = candidate;
            break;
        }
    }
    if (op.empty())
    {
        // The name may itself hold expressions: with n set to 2, "${a${n}}" looks up "a2". The
        // value found is inserted as it is, without another expansion.
        const std::string name = Trim(ExpandAt(expression, depth));
        const Variable* v = LookupVariable(name);
        if (!v)
            return "<<${ } variable '" + name + "' undefined>>";
        return v->text;
    }

    const std::string rest = expression.substr(op.size());
    // The inner call produces a text and the outer one expands that text again, so "${...}" stored
    // in a value is evaluated. The extra depth makes a value that refers to itself run into the
    // limit.
    if (op == "!")
        return ExpandAt(ExpandAt(Trim(rest), depth), depth + 1);

    // All arguments are expanded before the operator acts, so both branches of "?" are evaluated
    // and charged to the budget, even the one not chosen.
    const std::vector<std::string> args = ExpressionArguments(rest, depth);
    if (op == "&")
    {
        size_t size = 0;
        for (const std::string& a : args)
            size += a.size();
        if (size > kMaxOutput)
            return kTooLong;
        std::string out;
        out.reserve(size);
        for (const std::string& a : args)
            out += a;
        return out;
    }
    if (op == "<->")
    {
        // The order is pattern, replacement, text: "<-> a bb cab" gives "cbbb".
        if (args.size() < 3)
            return kMissingArguments;
        const std::string& text = args[2];
        if (args[0].empty())
            return text;
        // The size of the result is known before it is built: a replacement that would grow past
        // the output bound is refused, however few bytes asked for it.
        const std::vector<size_t> hits = FindAll(text, args[0]);
        // Computed in double because the difference of lengths can be negative, which size_t would
        // wrap. For the example above it is 3 + 1 * (2 - 1) = 4.
        const double size = double(text.size()) + double(hits.size()) * (double(args[1].size()) - double(args[0].size()));
        if (size > double(kMaxOutput))
            return kTooLong;
        std::string out;
        out.reserve(static_cast<size_t>(size));
        size_t pos = 0;
        for (const size_t hit : hits)
        {
            out.append(text, pos, hit - pos);
            out += args[1];
            pos = hit + args[0].size();
        }
        out.append(text, pos, std::string::npos);
        return out;
    }
    if (op == "+" || op == "-" || op == "*" || op == "/" || op == "^")
    {
        if (args.size() < 2)
            return kMissingArguments;
        // atof reads a leading number and gives 0 for text without one, so bad input raises no
        // error. The fold runs left to right: "- 10 2 3" is 5, and "^ 2 3 2" is (2^3)^2 = 64.
        double result = std::atof(args[0].c_str());
        for (size_t k = 1; k < args.size(); ++k)
        {
            const double v = std::atof(args[k].c_str());
            if (op == "+") result += v;
            else if (op == "-") result -= v;
            else if (op == "*") result *= v;
            else if (op == "/") result /= v;
            else result = std::pow(result, v);
        }
        return FormatReal(result);
    }
    if (op == "==" || op == ">=" || op == "<=" || op == ">" || op == "<")
    {
        if (args.size() < 2)
            return kMissingArguments;
        double first;
        const bool firstIsNumber = ReadNumber(args[0], first);
        // The first argument is compared with each of the others and the 1-based position of the
        // first match is returned: "> 5 9 3" gives "2". No match gives "0", which Truthy takes as
        // false, so the result can serve as a condition for "?".
        for (size_t k = 1; k < args.size(); ++k)
        {
            int order;
            double other;
            // Numbers are compared by value only when both sides are numbers: "10" is above "9"
            // but, compared as text, below "9a".
            if (firstIsNumber && ReadNumber(args[k], other))
                order = first < other ? -1 : (first > other ? 1 : 0);
            else
                order = args[0].compare(args[k]) < 0 ? -1 : (args[0].compare(args[k]) > 0 ? 1 : 0);
            const bool match = (op == "==" && order == 0) || (op == ">=" && order >= 0) ||
                               (op == "<=" && order <= 0) || (op == ">" && order > 0) ||
                               (op == "<" && order < 0);
            if (match)
                return FormatInt(static_cast<long>(k));
        }
        return "0";
    }
    if (op == "??")
    {
        // 1-based choice among the arguments after the index; nothing when out of range.
        if (args.size() < 2)
            return kMissingArguments;
        long index;
        if (!ReadIndex(args[0], index) || index < 1 || index >= static_cast<long>(args.size()))
            return "";
        return args[static_cast<size_t>(index)];
    }
    if (op == "?")
    {
        if (args.size() < 2)
            return kMissingArguments;
        if (Truthy(args[0]))
            return args[1];
        return args.size() > 2 ? args[2] : "";
    }
    if (op == "@:")
    {
        // Substring: text, 0-based start, optional length.
        if (args.size() < 2)
            return kMissingArguments;
        const std::string& text = args[0];
        long start;
        // A start equal to the size is accepted and gives an empty string.
        if (!ReadIndex(args[1], start) || start < 0 || start > static_cast<long>(text.size()))
            return kFirstIndexOutOfRange;
        // Defaults to the rest of the text and is overwritten only when a third argument reads as
        // an index: "@: hello 1 3" gives "ell", and "@: hello 1" gives "ello".
        long length = static_cast<long>(text.size()) - start;
        if (args.size() > 2 && (!ReadIndex(args[2], length) || length < 0 ||
                                start + length > static_cast<long>(text.size())))
            return kSecondIndexOutOfRange;
        return text.substr(static_cast<size_t>(start), static_cast<size_t>(length));
    }
    // "@": element of a variable's element list, optionally one character of it.
    if (args.size() < 2)
        return kMissingArguments;
    const Variable* v = LookupVariable(args[0]);
    if (!v)
        return "<<${ } variable '" + args[0] + "' undefined>>";
    long index;
    if (!ReadIndex(args[1], index) || index < 0 || index >= static_cast<long>(v->elements.size()))
        return kFirstIndexOutOfRange;
    const std::string& element = v->elements[static_cast<size_t>(index)];
    if (args.size() < 3)
        return element;
    long character;
    if (!ReadIndex(args[2], character) || character < 0 || character >= static_cast<long>(element.size()))
        return kSecondIndexOutOfRange;
    return element.substr(static_cast<size_t>(character), 1);
}
