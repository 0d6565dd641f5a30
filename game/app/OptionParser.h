// Parser of argument lists: options, name=value variables and plain words.
#pragma once

#include <initializer_list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Built once from an argument vector (the command line, or the words of a console
// command). Arguments may carry "[section]" labels and "${...}" expressions, which
// are expanded while parsing.
class OptionParser
{
public:
    struct Variable
    {
        std::string name;                  // section included
        std::vector<std::string> elements; // the value split at separator runs
        std::string text;                  // the value unchanged
    };

    // argc is at least 1: element 0 (the program or command name) is stored unparsed.
    // fieldSeparator null keeps " \t\n".
    OptionParser(int argc, const char* const* argv, const char* fieldSeparator = nullptr);
    explicit OptionParser(const std::vector<std::string>& args, const char* fieldSeparator = nullptr);

    // Whether prefix + option equals a whole stored argument; moves the cursor to it.
    bool Search(const std::string& option);
    // True at the first of the options that is found, in the given order.
    bool Search(std::initializer_list<std::string> options);

    const Variable* FindVariable(const std::string& name) const;
    // The variable's text read as a number and truncated toward zero; the default when
    // missing, not a number, or outside the int range.
    int GetIntVariable(const std::string& name, int defaultValue) const;
    // The next plain argument (not starting with "-"), or "" when none is left.
    std::string NextPlainArgument();

    // Expands the "${...}" expressions of a text with this parser's variables. Every step is
    // bounded in time and size; a text that would need more gives the refusal
    // "<< ${ }: expansion too long>>" in place of its expansion, never an exception.
    std::string Expand(const std::string& text) const;

    const std::vector<std::string>& GetArguments() const { return arguments; }
    const std::vector<std::string>& GetSections() const { return sections; }
    void SetPrefix(const std::string& value) { prefix = value; }
    void SetSearchWraps(bool value) { searchWraps = value; }

private:
    void Parse(const std::vector<std::string>& args);
    void ApplySectionLabel(const std::string& label);
    void SetVariable(const std::string& name, const std::string& text);
    std::vector<std::string> SplitElements(const std::string& text) const;

    // ExpandBounded with its result counted against the budget of the whole expansion.
    std::string ExpandAt(const std::string& text, int depth) const;
    std::string ExpandBounded(const std::string& text, int depth) const;
    std::string Evaluate(const std::string& expression, int depth) const;
    std::vector<std::string> ExpressionArguments(const std::string& text, int depth) const;
    const Variable* LookupVariable(const std::string& name) const;
    // The variable of exactly that name (section included), or null.
    const Variable* Named(const std::string& fullName) const;

    std::string prefix;
    std::string section;
    std::vector<std::string> sectionStack;
    std::vector<std::string> sections;
    std::vector<std::string> arguments;
    unsigned cursor = 0;
    bool searchWraps = true;
    int plainCursor = -1;
    std::vector<unsigned> plainArguments;
    std::vector<Variable> variables;
    std::unordered_map<std::string, size_t> variableIndex;   // name -> position in variables
    std::unordered_set<std::string> knownSections;
    std::string fieldSeparator = " \t\n";
    mutable long evaluations = 0;   // expression budget of one expansion
    mutable size_t produced = 0;    // bytes produced by the steps of one expansion
    mutable size_t parsed = 0;      // bytes produced and kept by this parser in all
};
