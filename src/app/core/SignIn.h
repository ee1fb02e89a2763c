#pragma once

#include <filesystem>

class QCoreApplication;

// --sign-in: connects the OAuth 2 account config.ini names. With a device authorization
// endpoint it prints the address and the code to enter in any browser and polls until the user
// has answered; without one (Google), it prints the address of the browser sign-in and waits
// for the browser on a loopback port. The refresh token goes to the keyring (else a 0600
// config.ini). Returns the exit status.
int RunSignIn(QCoreApplication& app, const std::filesystem::path& configIni);
