// OptionParser: options, variables, plain words, sections and "${...}" expressions.
#include "app/OptionParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
OptionParser Make(std::vector<std::string> args)
{
    args.insert(args.begin(), "prog");
    return OptionParser(args);
}
}

TEST(OptionParser, SearchMatchesWholeArgumentsInEitherForm)
{
    OptionParser p = Make({"x", "/config"});
    EXPECT_TRUE(p.Search({"-config", "/config"}));
    OptionParser q = Make({"-configure"});
    EXPECT_FALSE(q.Search({"-config", "/config"}));
    EXPECT_FALSE(q.Search(std::initializer_list<std::string>{}));
}

TEST(OptionParser, SearchWrapsToTheStart)
{
    OptionParser p = Make({"-a", "-b", "-c"});
    EXPECT_TRUE(p.Search("-c"));
    EXPECT_TRUE(p.Search("-a"));
    p.SetSearchWraps(false);
    EXPECT_TRUE(p.Search("-c"));
    EXPECT_FALSE(p.Search("-a"));
}

TEST(OptionParser, IntVariables)
{
    struct Case { const char* arg; int expected; };
    const Case cases[] = {{"-port=5454", 5454}, {"-port=12.9", 12}, {"-port=-12.9", -12},
                          {"-port=x", 77},      {"-port=", 77},     {"-port=1e300", 77},
                          {"-port=nan", 77}};
    for (const Case& c : cases)
    {
        OptionParser p = Make({"a", c.arg});
        EXPECT_EQ(p.GetIntVariable("-port", 77), c.expected) << c.arg;
    }
    OptionParser p = Make({"-port", "5000"});
    EXPECT_EQ(p.FindVariable("-port"), nullptr);
}

TEST(OptionParser, VariableRecords)
{
    OptionParser p = Make({"name=", "list= a  b\tc ", "list=d"});
    const OptionParser::Variable* name = p.FindVariable("name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text, "");
    EXPECT_TRUE(name->elements.empty());
    const OptionParser::Variable* list = p.FindVariable("list");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text, "d");   // replaced by the later assignment
    EXPECT_EQ(list->elements, std::vector<std::string>{"d"});
    OptionParser q = Make({"list= a  b\tc "});
    EXPECT_EQ(q.FindVariable("list")->elements, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(OptionParser, PlainArgumentsSkipOptionsAndEmptyArguments)
{
    OptionParser p = Make({"-red", "bob", "", "-easy", "alice"});
    EXPECT_EQ(p.NextPlainArgument(), "bob");
    EXPECT_EQ(p.NextPlainArgument(), "alice");
    EXPECT_EQ(p.NextPlainArgument(), "");
    EXPECT_EQ(p.NextPlainArgument(), "");
    EXPECT_EQ(p.GetArguments().size(), 5u);   // the empty one is dropped
}

TEST(OptionParser, Sections)
{
    OptionParser p = Make({"[a/b]", "x=1", "[./c]", "y=2", "[../../d]", "z=3", "[e]", "w=4"});
    EXPECT_NE(p.FindVariable("a/b/x"), nullptr);
    EXPECT_NE(p.FindVariable("a/b/c/y"), nullptr);
    EXPECT_NE(p.FindVariable("a/d/z"), nullptr);
    EXPECT_NE(p.FindVariable("e/w"), nullptr);
    EXPECT_EQ(p.GetSections(), (std::vector<std::string>{"a/b/", "a/b/c/", "a/d/", "e/"}));
}

TEST(OptionParser, Expressions)
{
    OptionParser p = Make({"v=hello world", "n=3"});
    struct Case { const char* text; const char* expected; };
    const Case cases[] = {
        {"${+ 1 2}", "3.000000e+00"},
        {"${:a b}", "a b"},
        {"${v}", "hello world"},
        {"<${n}>", "<3>"},
        {"${& x ${n} y}", "x3y"},
        {"${<-> o 0 foo}", "f00"},
        {"${== b a b c}", "2"},
        {"${> 5 9 7 3}", "3"},
        {"${== z a b}", "0"},
        {"${? 1 yes no}", "yes"},
        {"${? 0 yes no}", "no"},
        {"${?? 2 a b c}", "b"},
        {"${@: abcdef 2 3}", "cde"},
        {"${@: abc 9}", "<<1st index out of range>>"},
        {"${@: abc 1 9}", "<<2nd index out of range>>"},
        {"${@ v 1}", "world"},
        {"${@ v 5}", "<<1st index out of range>>"},
        {"${+ 1}", "<< ${ }: missing arguments>>"},
        {"${nope}", "<<${ } variable 'nope' undefined>>"},
        {"a}b", "a}b"},
        {"x${", "x${"},           // too close to the end to open an expression
        {"x${:abc", "x"},         // open at the end: dropped
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.Expand(c.text), c.expected) << c.text;
}

TEST(OptionParser, MalformedExpressionsNeverCrash)
{
    // A self-referring variable re-expanded by "!" must end, and nothing may read out of bounds.
    OptionParser p = Make({"x=${:$}{! ${x}}", "y=${:$}{& ${y} ${y}}"});
    const char* corpus[] = {
        "${", "${}", "${{", "}}${", "$${", "${${${", "${}}}", "${ }", "${!}", "${! ${x}}",
        "${! ${! ${y}}}", "${@}", "${@:}", "${@: }", "${@ x}", "${@ x -1}", "${@ x 1e99}",
        "${@: a -5 -5}", "${?}", "${??}", "${?? 99999999999 a}", "${<->}", "${<->  a}",
        "${<->  b c}", "${/ 1 0}", "${^ 10 1e9}", "${== }", "${- - -}", "$", "{", "}", "${x",
        "${:}", "${&}", "${${}}", "${${:}}", "${\t}", "${\n\n}",
    };
    for (const char* text : corpus)
    {
        const std::string out = p.Expand(text);
        EXPECT_LE(out.size(), size_t(1) << 20) << text;
    }
    // The same texts as arguments and section labels.
    std::vector<std::string> args{"prog"};
    for (const char* text : corpus)
    {
        args.push_back(text);
        args.push_back(std::string("[") + text + "]");
        args.push_back(std::string("v=") + text);
    }
    OptionParser q(args);
    EXPECT_GE(q.GetArguments().size(), 1u);
}

// Catches expansions that ask for gigabytes from a few kilobytes of arguments (an uncaught allocation
// failure ended the program), and bounds that only some operators honour.
TEST(OptionParser, EveryExpansionIsBoundedAndRefusedInPlace)
{
    const std::string big(60000, 'a');
    const std::string tooLong = "<< ${ }: expansion too long>>";
    OptionParser p = Make({"a=" + big, "b=" + big, "c=" + std::string(600000, 'c'), "d=abc"});
    const struct
    {
        const char* text;
        const char* expected;   // null: the refusal
    } cases[] = {
        {"${<-> a ${b} ${a}}", nullptr},         // 60,000 x 60,000 bytes asked for
        {"${<-> ${a} ${b} ${a}}", ""},           // whole-text replacement: 60,000 bytes, allowed
        {"${& ${c} ${c}}", nullptr},             // 1.2 MB
        {"${& ${c} ${b}}", ""},                  // 660,000 bytes, allowed
        {"${<-> b xy ${d}}", "axyc"},
        {"${<-> aa b aaaaa}", "bba"},
        {"${?? 1 ${& ${c} ${c}} x}", nullptr},
    };
    for (const auto& c : cases)
    {
        const std::string out = p.Expand(c.text);
        if (!c.expected)
            EXPECT_TRUE(out == tooLong) << c.text << " gave " << out.size() << " bytes";
        else if (*c.expected)
            EXPECT_EQ(out, c.expected) << c.text;
        else
            EXPECT_TRUE(out != tooLong && out.size() >= 60000) << c.text;
    }
    // Nested steps that each stay under the bound but together produce too much.
    std::string many = "${&";
    for (int i = 0; i < 40; ++i)
        many += " ${?? 1 ${c} x}";
    EXPECT_TRUE(p.Expand(many + "}") == tooLong);

    // The same through the command line: the argument holds the refusal and parsing goes on.
    OptionParser q = Make({"a=" + big, "b=" + big, "${<-> a ${b} ${a}}", "-port=5454"});
    EXPECT_EQ(q.GetArguments()[3], tooLong);
    EXPECT_EQ(q.GetIntVariable("-port", 0), 5454);
}

// Catches many arguments, labels or variables making parsing quadratic or memory unbounded.
TEST(OptionParser, ManyArgumentsStayLinear)
{
    std::vector<std::string> args;
    for (int i = 0; i < 100000; ++i)
    {
        args.push_back("[./s" + std::to_string(i % 1000) + "]");
        args.push_back("v" + std::to_string(i) + "=${<-> x ${:yyyyyyyyyyyyyyyy} xxxxxxxxxxxxxxxx}");
    }
    OptionParser p = Make(args);
    ASSERT_NE(p.FindVariable("s0/v0"), nullptr);
    EXPECT_EQ(p.FindVariable("s0/v0")->text, std::string(256, 'y'));
    // The sections grow with every "./" label until a section would outgrow an expansion.
    EXPECT_LE(p.GetSections().back().size(), size_t(1) << 20);
    size_t kept = 0;
    for (const std::string& a : p.GetArguments())
        kept += a.size();
    EXPECT_LE(kept, size_t(80) << 20);
}
