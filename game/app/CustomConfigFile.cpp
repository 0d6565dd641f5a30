// Typed configuration reads and atomic configuration writes.
#include "app/CustomConfigFile.h"

#include "app/FileAccess.h"

#include <OgreDataStream.h>
#include <OgreException.h>
#include <OgreLogManager.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The text goes to the default log when there is one, and to stderr when there is none or its
// debug output is off. A log with debug output on skips the stderr line.
void ConfigWarning(const std::string& text)
{
    Ogre::LogManager* logs = Ogre::LogManager::getSingletonPtr();
    Ogre::Log* log = logs ? logs->getDefaultLog() : nullptr;
    if (log)
        log->logMessage(text, Ogre::LML_WARNING);
    // A log that keeps to its file (the dedicated server's) leaves the terminal to us.
    if (!log || !log->isDebugOutputEnabled())
        std::fprintf(stderr, "%s\n", text.c_str());
}

// False means that the file was refused by ReadRegularFile or that the parser threw; the getters
// then fall back on the defaults their callers pass.
bool CustomConfigFile::Load(const std::string& file)
{
    // Kept before anything can fail, because WarnUnconverted names this path in its messages.
    path = file;
    std::string text;
    const std::string problem = ReadRegularFile(file, maxBytes, text);
    if (!problem.empty())
    {
        // A missing file is the ordinary first start: its caller makes one, without a word.
        if (PathExists(file))
            ConfigWarning("Warning: " + file + " " + problem + ": using the defaults.");
        return false;
    }
    try
    {
        // The stream reads the buffer of text in place and does not free it, so text must outlive
        // the stream.
        Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(file, &text[0], text.size(), false, true));
        load(stream, "\t:=", true);
        return true;
    }
    catch (const Ogre::Exception&)
    {
        return false;
    }
}

void CustomConfigFile::WarnUnconverted(const std::string& key, const std::string& section, const std::string& value,
                                       const std::string& defaultText) const
{
    // Only the first 64 characters are shown, so that an overlong value cannot flood the log.
    std::string shown = value.substr(0, 64);
    if (value.size() > 64)
        shown += "...";
    ConfigWarning("Warning: " + path + ": [" + section + "] " + key + "=" + shown + " is not valid; using " +
                  defaultText + ".");
}

// The pointer refers to the stored settings, so it holds only until they are changed or loaded
// again. Null means that the section or the key is absent.
const std::string* CustomConfigFile::FindFirst(const std::string& key, const std::string& section) const
{
    const SettingsBySection_& sections = getSettingsBySection();
    const auto s = sections.find(section);
    if (s == sections.end())
        return nullptr;
    // A key may repeat: the first value in file order is the one read.
    const auto k = s->second.lower_bound(key);
    // lower_bound stops at the first key not less than the wanted one: looking for "b" where only
    // "a" and "c" exist lands on "c".
    if (k == s->second.end() || k->first != key)
        return nullptr;
    return &k->second;
}

// An absent key gives the default silently; a value that is present but does not parse gives it
// with a warning.
int CustomConfigFile::GetInt(const std::string& key, const std::string& section, int defaultValue) const
{
    const std::string* text = FindFirst(key, section);
    int value;
    if (!text)
        return defaultValue;
    if (ParseConfigInt(*text, value))
        return value;
    WarnUnconverted(key, section, *text, std::to_string(defaultValue));
    return defaultValue;
}

float CustomConfigFile::GetFloat(const std::string& key, const std::string& section, float defaultValue) const
{
    const std::string* text = FindFirst(key, section);
    float value;
    if (!text)
        return defaultValue;
    if (ParseConfigFloat(*text, value))
        return value;
    // A stream prints 0.5 as "0.5", where std::to_string would give "0.500000".
    std::ostringstream shown;
    shown << defaultValue;
    WarnUnconverted(key, section, *text, shown.str());
    return defaultValue;
}

bool CustomConfigFile::GetBool(const std::string& key, const std::string& section, bool defaultValue) const
{
    const std::string* text = FindFirst(key, section);
    bool value;
    if (!text)
        return defaultValue;
    if (ParseConfigBool(*text, value))
        return value;
    WarnUnconverted(key, section, *text, defaultValue ? "1" : "0");
    return defaultValue;
}

// A key with an empty value returns that empty text, not the default.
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

// Takes an optional sign and decimal digits, with no spaces. On failure out is left untouched.
bool ParseConfigInt(const std::string& text, int& out)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Refuses empty text and a lone sign.
    if (i == text.size())
        return false;
    long long value = 0;
    for (; i < text.size(); ++i)
    {
        if (!IsDigit(text[i]))
            return false;
        value = value * 10 + (text[i] - '0');
        // Checked at each digit so that a long run cannot overflow value. The extra 1 lets
        // "-2147483648" through; a positive 2147483648 also passes here and is refused by the
        // range check below.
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
    // strtof sets errno only on an error, so an old ERANGE would refuse a good number.
    errno = 0;
    const float value = std::strtof(text.c_str(), nullptr);
    if (errno == ERANGE || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

// Returns the index just past the number, or start when there is none.
size_t ScanDecimalNumber(const std::string& text, size_t start)
{
    size_t i = start;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Counted on both sides of the point: ".5" and "5." are numbers, "." is not.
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
        // The exponent is taken only if a digit follows: from 0, "2e+5" gives 4 but "2e" gives 1,
        // leaving the "e" unread.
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

// Going through ParseConfigInt, "+1" and "01" count as true, while "2" and "true" are refused.
bool ParseConfigBool(const std::string& text, bool& out)
{
    int value;
    if (!ParseConfigInt(text, value) || (value != 0 && value != 1))
        return false;
    out = value == 1;
    return true;
}

// The content goes to a temporary file beside the target, which rename then puts in place in one
// step. Until then the old file stays whole, and a failure leaves it as it was.
bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned mode)
{
    std::string temp = path + ".XXXXXX";
    const int fd = mkostemp(&temp[0], O_CLOEXEC);   // created with mode 0600
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, static_cast<mode_t>(mode) & 0777) == 0;
    size_t written = 0;
    while (ok && written < content.size())
    {
        // write may take only part of the content, so the loop goes on from what was written.
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            written += static_cast<size_t>(n);
    }
    // Flushed before the rename, so that the final name does not come to stand for data still
    // unwritten after a crash.
    ok = ok && fsync(fd) == 0;
    // close stands first so that it runs even after an earlier failure.
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}
