#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

// How a request for the submission server's password ended: the password (UTF-8), none
// stored, or the reason it could not be read (a file others can read, a keyring that refused).
struct SecretResult {
    std::optional<std::string> password;
    QString error;  // set when reading failed; then no password
};

// Where the submission password comes from. The dispatch asks for it before it connects, so
// a source that cannot give it ends the attempt before anything goes on the wire. Fetch may
// answer inline or later from the event loop, but always exactly once, and never hangs.
class SecretSource {
  public:
    virtual ~SecretSource() = default;
    virtual void Fetch(const std::string& user, const std::string& server,
                       std::function<void(SecretResult)> done) = 0;
};
