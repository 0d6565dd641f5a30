// Typed configuration reads and atomic configuration writes.
#include "app/CustomConfigFile.h"

#include <OgreException.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool CustomConfigFile::Load(const std::string& path)
{
    try
    {
        load(path, "\t:=", true);
        return true;
    }
    catch (const Ogre::Exception&)
    {
        return false;
    }
}

const std::string* CustomConfigFile::FindFirst(const std::string& key, const std::string& section) const
{
    const SettingsBySection_& sections = getSettingsBySection();
    const auto s = sections.find(section);
    if (s == sections.end())
        return nullptr;
    // A key may repeat: the first value in file order is the one read.
    const auto k = s->second.lower_bound(key);
    if (k == s->second.end() || k->first != key)
        return nullptr;
    return &k->second;
}

int CustomConfigFile::GetInt(const std::string& key, const std::string& section, int defaultValue) const
{
    const std::string* text = FindFirst(key, section);
    int value;
    return text && ParseConfigInt(*text, value) ? value : defaultValue;
}

float CustomConfigFile::GetFloat(const std::string& key, const std::string& section, float defaultValue) const
{
    const std::string* text = FindFirst(key, section);
    float value;
    return text && ParseConfigFloat(*text, value) ? value : defaultValue;
}

bool CustomConfigFile::GetBool(const std::string& key, const std::string& section, bool defaultValue) const
{
    const std::string* text = FindFirst(key, section);
    bool value;
    return text && ParseConfigBool(*text, value) ? value : defaultValue;
}

std::string CustomConfigFile::GetString(const std::string& key, const std::string& section,
                                        const std::string& defaultValue) const
{
    const std::string* text = FindFirst(key, section);
    return text ? *text : defaultValue;
}

namespace
{
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
}

bool ParseConfigInt(const std::string& text, int& out)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        return false;
    long long value = 0;
    for (; i < text.size(); ++i)
    {
        if (!IsDigit(text[i]))
            return false;
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return false;
    out = static_cast<int>(value);
    return true;
}

bool ParseConfigFloat(const std::string& text, float& out)
{
    // Sign, digits with an optional fraction, optional exponent; nothing else.
    if (text.empty() || ScanDecimalNumber(text, 0) != text.size())
        return false;
    errno = 0;
    const float value = std::strtof(text.c_str(), nullptr);
    if (errno == ERANGE || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

size_t ScanDecimalNumber(const std::string& text, size_t start)
{
    size_t i = start;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.')
    {
        ++i;
        while (i < text.size() && IsDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return start;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && IsDigit(text[j]))
        {
            while (j < text.size() && IsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

bool ParseConfigBool(const std::string& text, bool& out)
{
    int value;
    if (!ParseConfigInt(text, value) || (value != 0 && value != 1))
        return false;
    out = value == 1;
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& content)
{
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(&temp[0]);   // created with mode 0600
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    size_t written = 0;
    while (ok && written < content.size())
    {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            written += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}
