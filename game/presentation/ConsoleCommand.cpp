// Console entries: execution of commands and parameters, and the texts of values.
#include "presentation/ConsoleCommand.h"

#include "app/CustomConfigFile.h"
#include "gameplay/Physics.h"
#include "network/Network.h"
#include "presentation/UserInterface.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace
{
// Runs console entries from an argument list whose first element is the name as typed. A command
// calls its handler and reports the result; a parameter prints its value, or changes it and reads
// it back to word the message. Parameter subclasses only convert between their storage and text,
// using the parsers at the end, which turn unusable input into 0 or false instead of failing. Both
// kinds of entry first pass the multiplayer check, and output goes to the user interface's
// console, or nowhere without one.
const char* const kMaskedValue = "*****";

void Print(const std::string& text)
{
    if (CUserInterface* ui = CUserInterface::getSingletonPtr())
        ui->AppendConsole(text, false);
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

std::string Lower(const std::string& text)
{
    // The cast matters: std::tolower is undefined for negative char values, which non-ASCII bytes
    // can be.
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
}

// The name is stored in lower case; messages prefer the spelling the user typed.
CConsoleCommand::CConsoleCommand(const std::string& name, ConsoleHandler handler, bool silent)
    : name(Lower(name)), handler(handler), silent(silent)
{
}

// Prints the refusal itself, even for a silent command, so callers just return. IsConnected is
// true whenever a host exists, so hosting a server counts as multiplayer too.
bool CConsoleCommand::RefusedInMultiplayer(const std::string& typedName) const
{
    const CNetwork* network = CNetwork::getSingletonPtr();
    if (allowedInMultiplayer || !network || !network->IsConnected())
        return false;
    Print(typedName + " not allowed in multiplayer mode!");
    return true;
}

// A missing handler, user interface or manager gives false, which callers report like a handler's
// own failure.
bool CConsoleCommand::CallHandler(std::vector<std::string>& args) const
{
    CUserInterface* ui = CUserInterface::getSingletonPtr();
    return handler && ui && ConsoleManagersExist() && (ui->*handler)(args);
}

void CConsoleCommand::Execute(std::vector<std::string>& args)
{
    // Copied before the call, because the handler receives args by mutable reference.
    const std::string typedName = args.empty() ? name : args[0];
    if (RefusedInMultiplayer(typedName))
        return;
    const bool ok = CallHandler(args);
    if (silent)
        return;
    Print(typedName + (ok ? " executed successfully" : " failed"));
}

CConsoleParameter::CConsoleParameter(const std::string& name, ConsoleHandler hook)
    : CConsoleCommand(name, hook, false)
{
}

std::string CConsoleParameter::Shown(const std::string& value) const
{
    return Quoted(masked ? kMaskedValue : value);
}

void CConsoleParameter::Execute(std::vector<std::string>& args)
{
    const std::string typedName = args.empty() ? name : args[0];
    if (RefusedInMultiplayer(typedName))
        return;
    // The name alone is a query. The multiplayer check has already run, so a refused parameter
    // cannot be read either.
    if (args.size() < 2)
    {
        Print(typedName + " is set to " + Shown(GetValueText()));
        return;
    }
    const std::string oldValue = GetValueText();
    // A hook replaces SetValueText entirely: it must store the value itself, or the text read back
    // below stays the same and the message says "already set".
    if (handler)
    {
        if (!CallHandler(args))
        {
            Print("Unable to change " + typedName + " from " + Shown(oldValue) + " to " + Shown(args[1]));
            return;
        }
    }
    else
    {
        SetValueText(args[1]);
    }
    const std::string newValue = GetValueText();
    // Compares texts, not values: a real that changes only beyond six significant digits counts as
    // already set. Masked parameters compare their true texts but show only the mask.
    if (newValue != oldValue)
        Print(typedName + " changed from " + Shown(oldValue) + " to " + Shown(newValue));
    else
        Print(typedName + " already set to " + Shown(newValue));
}

std::string CConsoleParameterInt::GetValueText() const
{
    const int* value = Variable();
    return value ? std::to_string(*value) : std::string();
}

void CConsoleParameterInt::SetValueText(const std::string& text)
{
    // Without a variable nothing is stored, and both texts stay empty.
    if (int* value = Variable())
        *value = ParseConsoleInt(text);
}

std::string CConsoleParameterReal::GetValueText() const
{
    const float* value = Variable();
    return value ? ConsoleRealText(*value) : std::string();
}

void CConsoleParameterReal::SetValueText(const std::string& text)
{
    if (float* value = Variable())
        *value = ParseConsoleReal(text);
}

std::string CConsoleParameterString::GetValueText() const
{
    const std::string* value = Variable();
    return value ? *value : std::string();
}

void CConsoleParameterString::SetValueText(const std::string& text)
{
    if (std::string* value = Variable())
        *value = text;
}

std::string CConsoleParameterBool::GetValueText() const
{
    const bool* value = Variable();
    if (!value)
        return std::string();
    return *value ? "true" : "false";
}

void CConsoleParameterBool::SetValueText(const std::string& text)
{
    if (bool* value = Variable())
        *value = ParseConsoleBool(text);
}

CConsoleParameterPhysx::CConsoleParameterPhysx(const std::string& name, int parameter, ConsoleHandler hook)
    : CConsoleParameter(name, hook), parameter(parameter)
{
}

std::string CConsoleParameterPhysx::GetValueText() const
{
    const CPhysics* physics = CPhysics::getSingletonPtr();
    return physics ? ConsoleRealText(physics->GetParameter(parameter)) : std::string();
}

void CConsoleParameterPhysx::SetValueText(const std::string& text)
{
    // The physics keeps its value when it refuses the number or the value.
    if (CPhysics* physics = CPhysics::getSingletonPtr())
        physics->SetParameter(parameter, ParseConsoleReal(text));
}

// Reads leading blanks, one optional sign and then digits up to the first other character, so "
// -42abc" gives -42 and text without digits gives 0.
int ParseConsoleInt(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    // INT_MIN is widened before negation, as its magnitude does not fit an int. "-2147483649"
    // therefore stops at 2147483648 and returns INT_MIN, while positive input stops at INT_MAX.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    for (; i < text.size() && IsDigit(text[i]); ++i)
    {
        value = value * 10 + (text[i] - '0');
        if (value > limit)
            value = limit;   // saturated; the remaining digits cannot lower it
    }
    return static_cast<int>(negative ? -value : value);
}

float ParseConsoleReal(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    // An exponent counts only when it has digits ("2e" reads as 2).
    const size_t end = ScanDecimalNumber(text, i);
    // No number at this position reads as 0.
    if (end == i)
        return 0.0f;
    const std::string number = text.substr(i, end - i);
    const double value = std::strtod(number.c_str(), nullptr);
    // Clamps before the narrowing cast, which is undefined for values outside float's range:
    // "1e999" overflows to infinity in strtod and becomes FLT_MAX, "-1e999" becomes -FLT_MAX.
    if (!std::isfinite(value) || value > FLT_MAX)
        return value < 0 ? -FLT_MAX : FLT_MAX;
    if (value < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(value);
}

// Matches prefixes regardless of case, so "TRUE", "yes" and "10" are true; everything else,
// including "on" and empty text, is false.
bool ParseConsoleBool(const std::string& text)
{
    const std::string lower = Lower(text.substr(0, 4));
    return lower.compare(0, 4, "true") == 0 || lower.compare(0, 3, "yes") == 0 || lower.compare(0, 1, "1") == 0;
}

std::string ConsoleRealText(float value)
{
    std::ostringstream out;
    // The classic locale keeps the decimal point a dot and adds no digit grouping, whatever the
    // global locale is.
    out.imbue(std::locale::classic());
    // Six significant digits hide float noise: 0.03f prints as "0.03", while 1234567 prints as
    // "1.23457e+06".
    out.precision(6);
    out << value;
    return out.str();
}

bool ConsoleKeywordMatch(const std::string& text, const std::string& keyword)
{
    return Lower(text) == Lower(keyword);
}
