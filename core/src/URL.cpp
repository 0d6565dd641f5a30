// URL parsing and rebuilding.
#include "ZEL/Core/URL.h"

#include "ZEL/Core/Log.h"
#include "ZEL/Core/StringUtilities.h"
#include "ScanInt.h"

#include <string>
#include <vector>

namespace ZEL {
namespace Core {

namespace {

// Splits an address into its components and joins them again on demand. SetURL keeps the given
// text and fills the fields from it; the setters change a field and only raise the rebuild flag.
// GetURL then has ConstructURL compose new text when the flag is set, so a run of changes costs
// one rebuild. Comparison goes through GetURL too and sees pending changes.
const size_t NONE = std::string::npos;

String ToString(const std::string& text)
{
  return String(text.data(), text.data() + text.size());
}

// The text for warnings, with the password's characters shown as asterisks.
String Masked(const std::string& text, size_t passwordStart, size_t passwordLength)
{
  std::string masked = text;
  if (passwordLength > 0)
    masked.replace(passwordStart, passwordLength, passwordLength, '*');
  return ToString(masked);
}

// Removes "dir/.." pairs: each whole "/.." segment goes together with the segment before it,
// as long as a "/" stands before that one. True when anything was removed.
bool CollapseParentDirectories(std::string& path)
{
  bool collapsed = false;
  while (path.size() >= 3)
  {
    size_t dots = path.find("/..");
    // Passes over names that merely begin with two dots, such as "/..x"; only a whole segment
    // counts.
    while (dots != NONE && dots + 3 < path.size() && path[dots + 3] != '/')
      dots = path.find("/..", dots + 1);
    // At position 0 nothing precedes the segment, and dots - 1 below would wrap round to a search
    // of the whole string.
    if (dots == NONE || dots == 0)
      break;
    size_t slash = path.rfind('/', dots - 1);
    if (slash == NONE)
      break;
    // For "a/b/../c/" dots is 3 and slash is 1, so 5 characters go and "a/c/" remains. Each pass
    // shortens the path, so the loop ends.
    path.erase(slash, dots + 3 - slash);
    collapsed = true;
  }
  return collapsed;
}

}

URL::URL() : port(0), rebuild(false)
{
}

URL::URL(const String& text) : port(0), rebuild(false)
{
  SetURL(text);
}

URL::URL(const char* text) : port(0), rebuild(false)
{
  SetURL(String(text));
}

// Returns false for a malformed protocol separator or port. The fields read up to that point stay
// set and the later ones stay cleared, while url holds the full text in either case.
bool URL::SetURL(const String& text)
{
  url = text;
  rebuild = false;
  protocol.Clear();
  login.Clear();
  password.Clear();
  host.Clear();
  path.Clear();
  fileName.Clear();
  extension.Clear();
  port = 0;
  // A new address brings its own query.
  parameters.clear();

  if (text.Empty())
    return true;

  const std::string source(text.CString(), text.Length());
  std::string pathPart;

  size_t colon = source.find(':');
  if (colon == NONE)
  {
    // Text without a colon is taken as a file path, with no host and port 0.
    protocol = "file";
    pathPart = source;
  }
  else
  {
    protocol = ToString(source.substr(0, colon));
    if (source.compare(colon, 3, "://") != 0)
    {
      Log::Message("zel.core", Log::LT_WARNING,
                   "Malformed protocol identifier found in URL %s; expected %s://, found %s%s.\n",
                   text.CString(), protocol.CString(), protocol.CString(),
                   source.substr(colon, 3).c_str());
      return false;
    }
    size_t rest = colon + 3;

    // The user part ends at an at sign within the authority, before any path or query.
    size_t authorityEnd = source.find_first_of("/?", rest);
    size_t at = source.find('@', rest);
    size_t passwordStart = 0, passwordLength = 0;
    if (at != NONE && (authorityEnd == NONE || at < authorityEnd))
    {
      std::string user = source.substr(rest, at - rest);
      // Splits at the first colon, so a password may itself contain colons: "user:a:b" gives login
      // "user" and password "a:b".
      size_t separator = user.find(':');
      if (separator == NONE)
        login = ToString(user);
      else
      {
        login = ToString(user.substr(0, separator));
        password = ToString(user.substr(separator + 1));
        passwordStart = rest + separator + 1;
        passwordLength = user.size() - separator - 1;
      }
      rest = at + 1;
    }

    size_t hostEnd = source.find_first_of("/?", rest);
    size_t portColon = source.find(':', rest);
    // A colon beyond the end of the host belongs to the path or query and does not introduce a
    // port.
    if (portColon == NONE || (hostEnd != NONE && portColon > hostEnd))
    {
      // -1 records that the address named no port; ConstructURL writes only ports above 0.
      port = -1;
      host = ToString(source.substr(rest, hostEnd == NONE ? NONE : hostEnd - rest));
    }
    else
    {
      if (!ScanInt(source.c_str() + portColon + 1, port))
      {
        port = 0;
        Log::Message("zel.core", Log::LT_WARNING, "Malformed port number found in URL %s.\n",
                     Masked(source, passwordStart, passwordLength).CString());
        return false;
      }
      host = ToString(source.substr(rest, portColon - rest));
    }
    if (hostEnd == NONE)
      return true;
    // A "/" is dropped; a "?" starts the query.
    pathPart = source.substr(source[hostEnd] == '/' ? hostEnd + 1 : hostEnd);
  }

  size_t query = pathPart.find('?');
  if (query != NONE)
  {
    std::vector<String> items;
    StringUtilities::ExpandString(items, ToString(pathPart.substr(query + 1)), '&');
    for (const String& item : items)
    {
      // Doubled or trailing "&" signs produce empty items, which are skipped.
      if (item.Empty())
        continue;
      std::vector<String> pieces;
      StringUtilities::ExpandString(pieces, item, '=');
      // Only a plain key and value pair stores a value; other items keep their first piece as a
      // key with an empty value. A repeated key keeps its last value.
      if (pieces.size() == 2)
        parameters[pieces[0]] = pieces[1];
      else if (!pieces.empty())
        parameters[pieces[0]] = String();
    }
    // The query must go before the splits below, or a slash or dot inside it would be taken for
    // part of the path or file name.
    pathPart.erase(query);
  }

  std::string filePart = pathPart;
  size_t slash = pathPart.rfind('/');
  std::string directory;
  if (slash != NONE)
  {
    // The directory keeps its trailing slash: "dir/sub/page.html" gives "dir/sub/" and
    // "page.html". GetPathedFileName relies on this when it joins them.
    directory = pathPart.substr(0, slash + 1);
    filePart = pathPart.substr(slash + 1);
  }
  // Once the directory has been shortened, url no longer matches the fields and has to be composed
  // again.
  if (CollapseParentDirectories(directory))
    rebuild = true;
  path = ToString(directory);

  // Only the last dot separates the extension: "archive.tar.gz" gives "archive.tar" and "gz".
  size_t dot = filePart.rfind('.');
  if (dot == NONE)
    fileName = ToString(filePart);
  else
  {
    fileName = ToString(filePart.substr(0, dot));
    extension = ToString(filePart.substr(dot + 1));
  }
  return true;
}

const String& URL::GetURL() const
{
  if (rebuild)
    ConstructURL();
  return url;
}

const String& URL::GetProtocol() const
{
  return protocol;
}

const String& URL::GetLogin() const
{
  return login;
}

const String& URL::GetPassword() const
{
  return password;
}

const String& URL::GetHost() const
{
  return host;
}

const String& URL::GetPath() const
{
  return path;
}

const String& URL::GetFileName() const
{
  return fileName;
}

const String& URL::GetExtension() const
{
  return extension;
}

int URL::GetPort() const
{
  return port;
}

const URL::Parameters& URL::GetParameters() const
{
  return parameters;
}

// Like the other component setters, stores the value unchecked and returns true; the address text
// is recomposed at the next GetURL.
bool URL::SetProtocol(const String& value)
{
  protocol = value;
  rebuild = true;
  return true;
}

bool URL::SetLogin(const String& value)
{
  login = value;
  rebuild = true;
  return true;
}

bool URL::SetPassword(const String& value)
{
  password = value;
  rebuild = true;
  return true;
}

bool URL::SetHost(const String& value)
{
  host = value;
  rebuild = true;
  return true;
}

// The value should end in a slash unless it is empty, since the file name is appended directly:
// "docs" and "page" would join as "docspage".
bool URL::SetPath(const String& value)
{
  path = value;
  rebuild = true;
  return true;
}

bool URL::SetFileName(const String& value)
{
  fileName = value;
  rebuild = true;
  return true;
}

bool URL::SetExtension(const String& value)
{
  extension = value;
  rebuild = true;
  return true;
}

bool URL::SetPort(int value)
{
  port = value;
  rebuild = true;
  return true;
}

// Adds a slash only where the prefix lacks one: "a" and "a/" both turn "b/" into "a/b/". An empty
// prefix leaves the path as it is.
bool URL::PrefixPath(const String& prefix)
{
  if (!prefix.Empty() && prefix[prefix.Length() - 1] != '/')
    path = prefix + "/" + path;
  else
    path = prefix + path;
  rebuild = true;
  return true;
}

String URL::GetPathedFileName() const
{
  String result = path + fileName;
  if (!extension.Empty())
    result += "." + extension;
  return result;
}

// Writes the equals sign even for an empty value, so a query given as "x" comes back as "x=".
String URL::GetQueryString() const
{
  String query;
  for (const auto& parameter : parameters)
  {
    if (!query.Empty())
      query += "&";
    query += parameter.first;
    query += "=";
    query += parameter.second;
  }
  return query;
}

void URL::SetParameter(const String& key, const String& value)
{
  parameters[key] = value;
  rebuild = true;
}

void URL::SetParameters(const Parameters& values)
{
  parameters = values;
  rebuild = true;
}

void URL::ClearParameters()
{
  parameters.clear();
  rebuild = true;
}

// The order follows the address text, so a URL used as a key in an ordered container must not be
// changed while it is there.
bool URL::operator<(const URL& other) const
{
  return GetURL() < other.GetURL();
}

void URL::ConstructURL() const
{
  String text;
  if (!protocol.Empty())
    text += protocol + "://";
  if (!login.Empty())
  {
    text += login;
    // A password is written only along with a login.
    if (!password.Empty())
      text += ":" + password;
    text += "@";
  }
  text += host;
  // Puts back the slash that SetURL dropped after the host. With no protocol, login or host the
  // result starts directly with the path and stays relative.
  if (!text.Empty())
  {
    if (port > 0)
      text += String(32, ":%d/", port);
    else
      text += "/";
  }
  text += GetPathedFileName();
  if (!parameters.empty())
    text += "?" + GetQueryString();
  url = text;
  rebuild = false;
}

}
}
