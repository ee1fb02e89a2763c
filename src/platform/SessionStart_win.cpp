/*
 * Keeps the start at logon as one string value in the user's registry, which is the only state.
 * Writing opens the key, sets the quoted command and closes the key; asking and removing name the
 * value directly. Status codes other than success become text through ReasonOf.
 */
#include "platform/SessionStart.h"

#include <windows.h>

#include <QDir>
#include <system_error>

namespace {

// The user's own list of programs started at logon: no administrator needed, and the user sees
// it under Startup apps.
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kValueName[] = L"Tolvane";

// The pointer borrows the string's own buffer, so |text| must outlive its use; wchar_t is 16 bits
// on Windows, as QChar is.
const wchar_t* Wide(const QString& text) {
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

QString ReasonOf(LSTATUS status) {
    return QString::fromLocal8Bit(std::system_category().message(static_cast<int>(status)));
}

}  // namespace

QString SessionStartPlace() {
    return QStringLiteral("HKEY_CURRENT_USER\\") + QString::fromWCharArray(kRunKey) + u'\\' +
           QString::fromWCharArray(kValueName);
}

bool SessionStartEnabled() {
    // No data buffer is passed: the call only tells whether the value exists as REG_SZ, and
    // another type reads as not enabled.
    DWORD size = 0;
    return ::RegGetValueW(HKEY_CURRENT_USER, kRunKey, kValueName, RRF_RT_REG_SZ, nullptr, nullptr,
                          &size) == ERROR_SUCCESS;
}

std::optional<QString> WriteSessionStart(const QString& program) {
    // Quoted: the installation folder usually holds spaces (Program Files).
    const QString command = u'"' + QDir::toNativeSeparators(program) + QStringLiteral("\" --tray");
    HKEY key = nullptr;
    // Opens the key when it exists and creates it otherwise.
    LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE,
                                       nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        return ReasonOf(status);
    }
    // The size is in bytes and includes the closing zero: "C:\a.exe" --tray has 17 characters, so
    // (17 + 1) * 2 = 36.
    const auto bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
    status = ::RegSetValueExW(key, kValueName, 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(Wide(command)), bytes);
    ::RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        return ReasonOf(status);
    }
    return std::nullopt;
}

std::optional<QString> RemoveSessionStart() {
    const LSTATUS status = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kValueName);
    // A value already gone is the wanted end, so it is no failure.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return ReasonOf(status);
    }
    return std::nullopt;
}
