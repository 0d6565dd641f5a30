// Resource addresses held both as text and as their parts.
#pragma once

#include "ZEL/Core/Platform.h"
#include "ZEL/Core/String.h"

#include <map>

namespace ZEL {
namespace Core {

// A URL: protocol, login, password, host, port, path, file name, extension and query
// parameters. Parsing fills the parts and keeps the text; changing a part marks the text
// stale, and the next GetURL rebuilds it. A text without a protocol is a "file" path.
class ZELCORE_API URL {
public:
  typedef std::map<String, String> Parameters;

  URL();
  URL(const String& text);
  URL(const char* text);

  // Parses the text; false (and a warning) on a malformed protocol or port.
  bool SetURL(const String& text);
  // The text, rebuilt from the parts first when a part changed.
  const String& GetURL() const;

  const String& GetProtocol() const;
  const String& GetLogin() const;
  const String& GetPassword() const;
  const String& GetHost() const;
  const String& GetPath() const;
  const String& GetFileName() const;
  const String& GetExtension() const;
  // 0 when never set, -1 after parsing a host without a port; 0 or less means no port.
  int GetPort() const;
  const Parameters& GetParameters() const;

  // The setters store the value unchanged and mark the text stale.
  bool SetProtocol(const String& protocol);
  bool SetLogin(const String& login);
  bool SetPassword(const String& password);
  bool SetHost(const String& host);
  bool SetPath(const String& path);
  bool SetFileName(const String& fileName);
  bool SetExtension(const String& extension);
  bool SetPort(int port);
  // Puts the prefix (and a "/" when it lacks one) before the path.
  bool PrefixPath(const String& prefix);

  // Path, file name and, when there is one, "." and the extension.
  String GetPathedFileName() const;
  // key=value pairs in key order joined by "&", unescaped.
  String GetQueryString() const;

  void SetParameter(const String& key, const String& value);
  void SetParameters(const Parameters& parameters);
  void ClearParameters();

  // Compares the (rebuilt) texts.
  bool operator<(const URL& other) const;

private:
  void ConstructURL() const;

  mutable String url;
  String protocol;
  String login;
  String password;
  String host;
  String path;
  String fileName;
  String extension;
  Parameters parameters;
  int port;
  mutable bool rebuild;
};

}
}
