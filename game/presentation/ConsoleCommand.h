// Entries of the console table: commands that run a handler and parameters that show or
// change one setting of a manager.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CUserInterface;

// A console handler or apply hook: a CUserInterface member taking the argument list
// (args[0] the entry's name, args[1] onward the arguments).
typedef bool (CUserInterface::*ConsoleHandler)(std::vector<std::string>& args);

// A named command. Created by CUserInterface::BuildConsoleCommands and owned by its table.
class CConsoleCommand
{
public:
    // The name is stored in lower case; the handler may be null (the entry then fails).
    CConsoleCommand(const std::string& name, ConsoleHandler handler, bool silent);
    virtual ~CConsoleCommand() = default;

    // Runs the entry with the argument list; every outcome is printed, nothing is returned.
    virtual void Execute(std::vector<std::string>& args);

    void SetAllowedInMultiplayer(bool allowed) { allowedInMultiplayer = allowed; }
    bool IsAllowedInMultiplayer() const { return allowedInMultiplayer; }
    bool IsSilent() const { return silent; }
    bool HasHandler() const { return handler != nullptr; }
    std::string GetName() const { return name; }

protected:
    // Prints the refusal and returns true while a network game exists and the entry is
    // not allowed in one.
    bool RefusedInMultiplayer(const std::string& typedName) const;
    // Calls the handler on the user interface; false without handler or interface.
    bool CallHandler(std::vector<std::string>& args) const;

    std::string name;
    ConsoleHandler handler;
    bool silent;
    bool allowedInMultiplayer = true;
};

// A named value. The handler is the optional apply hook: it stores the value itself and
// returns false to refuse the change.
class CConsoleParameter : public CConsoleCommand
{
public:
    CConsoleParameter(const std::string& name, ConsoleHandler hook);

    void Execute(std::vector<std::string>& args) override;
    // The current value as text; empty when the owner of the value does not exist.
    virtual std::string GetValueText() const = 0;
    virtual void SetValueText(const std::string& text) = 0;
    // Values never shown (passwords) print as five asterisks.
    void SetMasked(bool value) { masked = value; }
    bool IsMasked() const { return masked; }

private:
    std::string Shown(const std::string& value) const;

    bool masked = false;
};

// Parameters bound to a variable of a manager. The variable is found through an accessor
// at every use, so an entry never holds on to a manager that is gone (null: absent).
template<typename T>
class CConsoleParameterValue : public CConsoleParameter
{
public:
    typedef std::function<T*()> Accessor;
    CConsoleParameterValue(const std::string& name, Accessor variable, ConsoleHandler hook)
        : CConsoleParameter(name, hook), variable(std::move(variable))
    {
    }

protected:
    T* Variable() const { return variable ? variable() : nullptr; }

private:
    Accessor variable;
};

class CConsoleParameterInt : public CConsoleParameterValue<int>
{
public:
    using CConsoleParameterValue<int>::CConsoleParameterValue;
    std::string GetValueText() const override;
    void SetValueText(const std::string& text) override;
};

class CConsoleParameterReal : public CConsoleParameterValue<float>
{
public:
    using CConsoleParameterValue<float>::CConsoleParameterValue;
    std::string GetValueText() const override;
    void SetValueText(const std::string& text) override;
};

class CConsoleParameterString : public CConsoleParameterValue<std::string>
{
public:
    using CConsoleParameterValue<std::string>::CConsoleParameterValue;
    std::string GetValueText() const override;
    void SetValueText(const std::string& text) override;
};

class CConsoleParameterBool : public CConsoleParameterValue<bool>
{
public:
    using CConsoleParameterValue<bool>::CConsoleParameterValue;
    std::string GetValueText() const override;
    void SetValueText(const std::string& text) override;
};

// A parameter of the physics, read and written through CPhysics by its number.
class CConsoleParameterPhysx : public CConsoleParameter
{
public:
    CConsoleParameterPhysx(const std::string& name, int parameter, ConsoleHandler hook);
    std::string GetValueText() const override;
    void SetValueText(const std::string& text) override;
    int GetParameterNumber() const { return parameter; }

private:
    int parameter;
};

// Whether every manager a handler may reach exists; handlers run only then.
bool ConsoleManagersExist();

// The console's readings of argument texts.
// The leading decimal integer after white space ("010" is 10), saturated at the int range;
// 0 when there is none.
int ParseConsoleInt(const std::string& text);
// The leading decimal number after white space, limited to the float range; 0 when there
// is none (no "inf", "nan" or hexadecimal forms).
float ParseConsoleReal(const std::string& text);
// True when the text starts, ignoring case, with "true", "yes" or "1".
bool ParseConsoleBool(const std::string& text);
// A real as the console shows it: general notation, 6 significant digits.
std::string ConsoleRealText(float value);
// Whether the text equals the keyword apart from letter case.
bool ConsoleKeywordMatch(const std::string& text, const std::string& keyword);
