// The dedicated server's console input.
#include "server/ServerConsole.h"

#include "presentation/UserInterface.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{
// Buffer size of one read; with the per-call limit below, a steady flood takes 64 full reads per
// Poll, as 64 * 4096 = 256 * 1024.
const size_t kReadSize = 4096;
// Bytes read per call at most, so that a flood of input cannot hold up a frame for long.
const size_t kReadPerPoll = 256 * 1024;
}

CServerConsole::CServerConsole(int fd) : fd(fd)
{
    // F_GETFD fails on a descriptor that is not open. A negative fd is kept, since it already
    // means "not reading".
    if (fd < 0 || fcntl(fd, F_GETFD) != -1)
        return;
    this->fd = -1;
    if (fd == STDIN_FILENO)
    {
        // open() takes the lowest free number, so with 0 closed it returns 0, which stays open on
        // purpose. Any other number is surplus and closed.
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0 && null != STDIN_FILENO)
            close(null);
    }
}

void CServerConsole::Poll()
{
    char buffer[kReadSize];
    size_t total = 0;
    while (fd >= 0 && total < kReadPerPoll)
    {
        pollfd request = {fd, POLLIN, 0};
        // Timeout 0 returns at once, and read() runs only after poll reports something, so an idle
        // console does not hold up the frame.
        const int ready = poll(&request, 1, 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return;
        if (request.revents & POLLNVAL)
        {
            fd = -1;
            return;
        }
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0)
        {
            // End of input: a last line without its newline still counts.
            if (!line.empty() && !discarding)
                EndLine();
            line.clear();
            discarding = false;
            fd = -1;
            return;
        }
        // A read may end in mid-line; Feed keeps the rest in `line` for the next read or the next
        // Poll.
        Feed(buffer, static_cast<size_t>(n));
        total += static_cast<size_t>(n);
    }
}

void CServerConsole::Feed(const char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
    {
        const char c = data[i];
        if (c == '\n')
        {
            if (!discarding)
                EndLine();
            line.clear();
            discarding = false;
        }
        else if (!discarding)
        {
            line += c;
            // A line of exactly 65536 bytes passes, a "\r" included; one more byte drops it.
            if (line.size() > maxLineLength)
            {
                line.clear();
                discarding = true;
            }
        }
    }
}

void CServerConsole::EndLine()
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (CUserInterface* ui = CUserInterface::getSingletonPtr())
        ui->ParseConsoleInput(line);
    line.clear();
}
