// The engine's configuration file with typed reads that fall back to a default.
#pragma once

#include <OgreConfigFile.h>

#include <string>

// Loaded with the separators tab, ':' and '=' and trimmed keys and values.
// Typed reads convert the first value of a key as a whole, in decimal.
class CustomConfigFile : public Ogre::ConfigFile
{
public:
    // Largest configuration file read.
    static const size_t maxBytes = 16 * 1024 * 1024;

    // False when the file cannot be read; never throws and never blocks. Only a regular file is
    // read: anything else under the name (a directory, FIFO or device) gives one warning in the log.
    bool Load(const std::string& path);

    int GetInt(const std::string& key, const std::string& section, int defaultValue) const;
    float GetFloat(const std::string& key, const std::string& section, float defaultValue) const;
    bool GetBool(const std::string& key, const std::string& section, bool defaultValue) const;
    std::string GetString(const std::string& key, const std::string& section,
                          const std::string& defaultValue) const;

private:
    // The first value of the key, or null when the section or key is missing.
    const std::string* FindFirst(const std::string& key, const std::string& section) const;
    // One warning for a value that does not convert, naming the default used instead.
    void WarnUnconverted(const std::string& key, const std::string& section, const std::string& value,
                         const std::string& defaultText) const;

    std::string path;
};

// A warning of the configuration code: the log, and the terminal (standard error when the log
// does not show itself there).
void ConfigWarning(const std::string& text);

// Strict decimal conversions of a whole text (sign allowed, no white space).
bool ParseConfigInt(const std::string& text, int& out);
bool ParseConfigFloat(const std::string& text, float& out);
bool ParseConfigBool(const std::string& text, bool& out);
// End of the decimal number that starts at `start`: sign, digits with an optional fraction
// and an exponent that has digits. `start` when no digit is there.
size_t ScanDecimalNumber(const std::string& text, size_t start);

// Writes the file through a temporary file ("<path>.XXXXXX", mode 0600 unless given another)
// renamed over it, so a crash never leaves half a file, only the owner can read it, and a
// link standing under the name is replaced, never written through. False on any failure.
bool WriteFileAtomically(const std::string& path, const std::string& content, unsigned mode = 0600);
