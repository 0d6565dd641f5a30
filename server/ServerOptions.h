// The dedicated server's command line as the operator meets it: help, unknown options and
// the folder it must run from.
#pragma once

#include <string>
#include <vector>

class OptionParser;

// The usage line and one line of description per option, the default port included.
std::string ServerHelpText(const std::string& program);
// One warning line for each argument the server does not know (it is otherwise ignored).
std::vector<std::string> UnknownOptionWarnings(const OptionParser& options);
// Empty when the working directory holds "resources.cfg"; otherwise the one line saying
// where to run the server from.
std::string RunDirectoryProblem();
