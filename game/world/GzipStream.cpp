// GzipStream.cpp: stream buffer over zlib's gzip file functions.
#include "world/GzipStream.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <limits>

// Reads or writes one gzip file through a single 303-byte buffer, which can serve both areas
// because a file is open in one direction only. Reading fills the buffer behind 4 bytes reserved
// for putting characters back; writing collects 302 characters and leaves the last byte for the
// one that overflow brings. Large transfers bypass the buffer. A failed write is remembered until
// close, which reports it, and the stream classes turn that into the bad state.
GzipStreamBuffer::GzipStreamBuffer()
{
    setg(buffer + putbackSize, buffer + putbackSize, buffer + putbackSize);
    setp(buffer, buffer + bufferSize - 1);
}

GzipStreamBuffer::~GzipStreamBuffer()
{
    close();
}

GzipStreamBuffer* GzipStreamBuffer::open(const std::string& path, std::ios_base::openmode requested)
{
    if (file)
        return nullptr;
    if (requested & (std::ios_base::ate | std::ios_base::app))
        return nullptr;
    const bool in = (requested & std::ios_base::in) != 0;
    const bool out = (requested & std::ios_base::out) != 0;
    // Refuses both directions together, and also neither.
    if (in == out)
        return nullptr;
    // Reads take regular files only: a FIFO or device named like a cache file must not stall the
    // reader. Writes never go through a link under the name.
    const int fd = in ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                      : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    struct stat info;
    // The type is checked on the open descriptor, not the path, so the file checked is the file
    // read. O_NONBLOCK was needed only to keep the open from waiting and is taken off again.
    if (in && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
               ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0))
    {
        ::close(fd);
        return nullptr;
    }
    // On success zlib owns the descriptor and gzclose closes it; on failure it is still ours to
    // close.
    file = gzdopen(fd, in ? "rb" : "wb");
    if (!file)
    {
        ::close(fd);
        return nullptr;
    }
    mode = requested;
    writeFailed = false;
    setg(buffer + putbackSize, buffer + putbackSize, buffer + putbackSize);
    setp(buffer, buffer + bufferSize - 1);
    return this;
}

GzipStreamBuffer* GzipStreamBuffer::close()
{
    if (!file)
        return nullptr;
    // The put area must reach zlib before gzclose. The file is closed even if this fails, so that
    // the handle is released.
    const bool flushed = sync() == 0;
    const int closed = gzclose(file);
    file = nullptr;
    // writeFailed also counts earlier failures that a later flush would not show.
    const bool ok = flushed && !writeFailed && closed == Z_OK;
    writeFailed = false;
    return ok ? this : nullptr;
}

bool GzipStreamBuffer::FlushPutArea()
{
    const std::streamsize n = pptr() - pbase();
    if (n > 0 && gzwrite(file, pbase(), static_cast<unsigned>(n)) != static_cast<int>(n))
    {
        writeFailed = true;
        return false;
    }
    setp(buffer, buffer + bufferSize - 1);
    return true;
}

void GzipStreamBuffer::KeepPutback(const char* end, std::streamsize available)
{
    // With 2 characters available, both go to buffer[2] and buffer[3], right before the get area;
    // with 1000, only the last 4 are kept.
    const std::streamsize keep = std::min<std::streamsize>(available, putbackSize);
    std::memmove(buffer + putbackSize - keep, end - keep, static_cast<size_t>(keep));
}

void GzipStreamBuffer::ReadFailed()
{
    // Damaged data (a bad check sum or a broken stream) is not an end of file: the stream that
    // reads through this buffer catches the exception and takes the bad state.
    throw std::ios_base::failure("damaged gzip data");
}

GzipStreamBuffer::int_type GzipStreamBuffer::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (!file || !(mode & std::ios_base::in))
        return traits_type::eof();
    // After a full read of 299 characters has been used up, the last 4 move to the front before
    // gzread overwrites them. After a short read source and target can overlap, hence memmove.
    const std::streamsize kept = std::min<std::streamsize>(gptr() - eback(), putbackSize);
    std::memmove(buffer + putbackSize - kept, gptr() - kept, static_cast<size_t>(kept));
    const int got = gzread(file, buffer + putbackSize, bufferSize - putbackSize);
    if (got < 0)
        ReadFailed();
    if (got == 0)
        return traits_type::eof();
    setg(buffer + putbackSize - kept, buffer + putbackSize, buffer + putbackSize + got);
    return traits_type::to_int_type(*gptr());
}

std::streamsize GzipStreamBuffer::xsgetn(char* s, std::streamsize n)
{
    std::streamsize done = 0;
    // What the get area holds first, then large reads straight from the file.
    const std::streamsize ready = std::min<std::streamsize>(n, egptr() - gptr());
    if (ready > 0)
    {
        std::memcpy(s, gptr(), static_cast<size_t>(ready));
        gbump(static_cast<int>(ready));
        done = ready;
    }
    // Runs only while at least a whole buffer is still wanted. With 200 characters ready, a
    // request for 400 leaves 200 for the loop below, while one for 1000 reads the other 800
    // directly.
    while (done < n && file && (mode & std::ios_base::in) && n - done >= bufferSize)
    {
        // gzread reports its count as an int, so a chunk must stay within that range.
        const std::streamsize chunk = std::min<std::streamsize>(n - done, std::numeric_limits<int>::max() / 2);
        const int got = gzread(file, s + done, static_cast<unsigned>(chunk));
        if (got < 0)
            ReadFailed();
        if (got == 0)
            return done;
        done += got;
        KeepPutback(s + done, done);
        // An empty get area sends the next read to underflow, while up to 4 characters can still
        // be put back.
        setg(buffer + putbackSize - std::min<std::streamsize>(done, putbackSize), buffer + putbackSize,
             buffer + putbackSize);
    }
    while (done < n)
    {
        // underflow does not consume the character it returns, so at least one is ready to copy
        // and the loop advances.
        const int_type c = underflow();
        if (traits_type::eq_int_type(c, traits_type::eof()))
            break;
        const std::streamsize take = std::min<std::streamsize>(n - done, egptr() - gptr());
        std::memcpy(s + done, gptr(), static_cast<size_t>(take));
        gbump(static_cast<int>(take));
        done += take;
    }
    return done;
}

GzipStreamBuffer::int_type GzipStreamBuffer::overflow(int_type ch)
{
    if (!file || !(mode & std::ios_base::out))
        return traits_type::eof();
    // When the put area is full, pptr() stands on the spare last byte; ch goes there and all 303
    // characters leave in one write.
    if (!traits_type::eq_int_type(ch, traits_type::eof()))
    {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    if (!FlushPutArea())
        return traits_type::eof();
    // When ch is eof the call is a plain flush, and success must be reported as something other
    // than eof.
    return traits_type::not_eof(ch);
}

std::streamsize GzipStreamBuffer::xsputn(const char* s, std::streamsize n)
{
    if (!file || !(mode & std::ios_base::out))
        return 0;
    if (n < bufferSize)
        return std::streambuf::xsputn(s, n);
    // Characters already buffered must go out before this block to keep their order.
    if (!FlushPutArea())
        return 0;
    std::streamsize done = 0;
    while (done < n)
    {
        const std::streamsize chunk = std::min<std::streamsize>(n - done, std::numeric_limits<int>::max() / 2);
        if (gzwrite(file, s + done, static_cast<unsigned>(chunk)) != static_cast<int>(chunk))
        {
            writeFailed = true;
            return done;
        }
        done += chunk;
    }
    return done;
}

int GzipStreamBuffer::sync()
{
    if (!file || !(mode & std::ios_base::out))
        return 0;
    // This hands the data to zlib, which may hold it back until gzclose.
    return FlushPutArea() ? 0 : -1;
}

GzipStreamBase::GzipStreamBase(const std::string& path, std::ios_base::openmode mode)
{
    init(&buffer);
    // The result is not used here because the derived constructors test is_open once their own
    // initialisation is done.
    buffer.open(path, mode);
}

void GzipStreamBase::open(const std::string& path, std::ios_base::openmode mode)
{
    if (!buffer.open(path, mode))
        setstate(std::ios_base::badbit);
}

void GzipStreamBase::close()
{
    // Closing when nothing is open also returns null and so sets the bad state.
    if (!buffer.close())
        setstate(std::ios_base::badbit);
}
