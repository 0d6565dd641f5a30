// GzipStream.h: standard streams over one gzip file (zlib's gz* functions), for the light-map cache.
#pragma once

#include <zlib.h>

#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

// A stream buffer over one gzip file, open for reading or for writing, never both.
class GzipStreamBuffer : public std::streambuf
{
public:
    GzipStreamBuffer();
    ~GzipStreamBuffer() override;
    GzipStreamBuffer(const GzipStreamBuffer&) = delete;
    GzipStreamBuffer& operator=(const GzipStreamBuffer&) = delete;

    // Refused when already open, for appending or positioning at the end, and for input and
    // output together. Returns this buffer, or null when refused or the file cannot be opened.
    GzipStreamBuffer* open(const std::string& path, std::ios_base::openmode mode);
    // Flushes and closes; null when nothing was open or the data did not reach the file.
    GzipStreamBuffer* close();
    bool is_open() const { return file != nullptr; }

protected:
    int_type underflow() override;
    int_type overflow(int_type ch) override;
    int sync() override;
    std::streamsize xsgetn(char* s, std::streamsize n) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    static const int bufferSize = 303;
    static const int putbackSize = 4;
    // Writes out the put area; false when the file takes less.
    bool FlushPutArea();
    [[noreturn]] static void ReadFailed();
    // Keeps the last characters read in front of the get area for putting back.
    void KeepPutback(const char* end, std::streamsize available);

    gzFile file = nullptr;
    std::ios_base::openmode mode{};
    bool writeFailed = false;
    char buffer[bufferSize];
};

// Holds the buffer, opens the file when constructed and closes it when destroyed.
class GzipStreamBase : virtual public std::ios
{
public:
    GzipStreamBase() { init(&buffer); }
    GzipStreamBase(const std::string& path, std::ios_base::openmode mode);
    ~GzipStreamBase() override { buffer.close(); }

    void open(const std::string& path, std::ios_base::openmode mode);
    // Closes the file; a failure to write everything sets the bad state.
    void close();
    bool is_open() const { return buffer.is_open(); }
    GzipStreamBuffer* rdbuf() { return &buffer; }

protected:
    // The stream's own initialisation resets the state: the derived streams repeat a failed open.
    void MarkFailedOpen()
    {
        if (!buffer.is_open())
            setstate(std::ios_base::badbit);
    }

    GzipStreamBuffer buffer;
};

class GzipInputStream : public GzipStreamBase, public std::istream
{
public:
    explicit GzipInputStream(const std::string& path, std::ios_base::openmode mode = std::ios_base::in)
        : GzipStreamBase(path, mode), std::istream(&buffer)
    {
        MarkFailedOpen();
    }
};

class GzipOutputStream : public GzipStreamBase, public std::ostream
{
public:
    explicit GzipOutputStream(const std::string& path, std::ios_base::openmode mode = std::ios_base::out)
        : GzipStreamBase(path, mode), std::ostream(&buffer)
    {
        MarkFailedOpen();
    }
};
