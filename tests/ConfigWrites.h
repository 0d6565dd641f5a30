// Watches a directory for the configuration files the game puts in place.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

// The configuration files put in place in a directory, in the order they appear there
// (each is written to a temporary file and renamed over its name).
class ConfigWrites
{
public:
    explicit ConfigWrites(const std::string& directory) : fd(inotify_init1(IN_NONBLOCK))
    {
        inotify_add_watch(fd, directory.c_str(), IN_MOVED_TO);
    }
    ~ConfigWrites() { close(fd); }

    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; (n = read(fd, buffer, sizeof(buffer))) > 0;)
        {
            for (char* p = buffer; p < buffer + n;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                const std::string name = event->len ? event->name : "";
                if (name == "user.cfg" || name == "server.cfg")
                    names.push_back(name);
                p += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int fd;
};
