// The dedicated server's command-line help and checks.
#include "server/ServerOptions.h"

#include "app/OptionParser.h"
#include "network/Network.h"

#include <filesystem>
#include <system_error>

namespace
{
const char* const kResourcesFile = "resources.cfg";

bool IsKnownOption(const std::string& argument)
{
    // Whole arguments are compared, so "-configure" counts as unknown.
    for (const char* option : {"-help", "/help", "-config", "/config"})
        if (argument == option)
            return true;
    // Looks at the prefix alone: "-port=abc" passes here and gets its warning from
    // ParseServerPort. A bare "-port" is shorter than the prefix, so it does not match.
    return argument.compare(0, 6, "-port=") == 0;
}
}

std::string ServerHelpText(const std::string& program)
{
    // Taken from CNetwork, so the help text follows a changed default.
    const std::string port = std::to_string(CNetwork::defaultPort);
    return "Usage: " + program + " [-port=...] [-config]\n"
           "  -port=N   host on UDP port N (1 to 65535); without it, or with a value that is no\n"
           "            port, the server uses the default port " + port + "\n"
           "  -config   accepted as by the client; the server has no renderer to configure\n"
           "  -help     print this text and exit (also /help)\n"
           "Run it from the folder that holds " + kResourcesFile + " and plugins.cfg.\n";
}

std::vector<std::string> UnknownOptionWarnings(const OptionParser& options)
{
    std::vector<std::string> warnings;
    const std::vector<std::string>& arguments = options.GetArguments();
    // Argument 0 is skipped as the program's name.
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        if (IsKnownOption(arguments[i]))
            continue;
        // "-port 5000" arrives as two arguments and gives two warnings: this one for "-port" and
        // the general one for "5000".
        if (arguments[i] == "-port")
            warnings.push_back("Ignoring option \"-port\": the port goes after '=', as in -port=" +
                               std::to_string(CNetwork::defaultPort) + ".");
        else
            warnings.push_back("Ignoring unknown option \"" + arguments[i] + "\" (see -help).");
    }
    return warnings;
}

std::string RunDirectoryProblem()
{
    std::error_code error;
    // With the error_code overload a failed check returns false instead of throwing, so an
    // unreadable folder is reported like a missing file.
    if (std::filesystem::is_regular_file(kResourcesFile, error))
        return std::string();
    // This call clears `error` when it succeeds, so a failure left by the check above cannot turn
    // the path into ".". That happens only when the working directory itself cannot be determined.
    const std::filesystem::path here = std::filesystem::current_path(error);
    return std::string("No ") + kResourcesFile + " in " + (error ? std::string(".") : here.string()) +
           ": run TarnServer from the folder that holds " + kResourcesFile + " and plugins.cfg.";
}
