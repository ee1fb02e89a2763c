// eMule's own places on Windows, from the session's known-folder variables.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <string>

#include "emule/EmuleFolder.h"
#include "platform/EmuleFolders.h"
#include "platform/NativePath.h"

namespace {

// Sets an environment variable for a test's span, in UTF-16 as the session holds it.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const QString& value)
        : name_(QString::fromLatin1(name).toStdWString()), old_(Read(name_)) {
        _wputenv_s(name_.c_str(), value.toStdWString().c_str());
    }
    ~ScopedVariable() { _wputenv_s(name_.c_str(), old_.c_str()); }  // empty removes it
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    static std::wstring Read(const std::wstring& name) {
        const wchar_t* value = _wgetenv(name.c_str());
        return value != nullptr ? std::wstring(value) : std::wstring();
    }
    std::wstring name_;
    std::wstring old_;
};

}  // namespace

// eMule's own places in its order (per user, all users, the program's folder, then aMule's);
// the per-user folder wins once it holds eMule's settings, a user's name beyond ASCII too.
TEST(EmuleFolderWin, EmulesOwnPlacesAreLookedAtInEmulesOrder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path root = NativePath(dir.path());
    const std::filesystem::path local = root / L"Jos\u00e9" / L"AppData" / L"Local";
    const std::filesystem::path programs = root / L"Program Files (x86)";
    const ScopedVariable vars[] = {
        {"LOCALAPPDATA", PathToQString(local)},
        {"ProgramData", PathToQString(root / L"ProgramData")},
        {"ProgramFiles(x86)", PathToQString(programs)},
        {"ProgramFiles", PathToQString(programs)},
        {"ProgramW6432", PathToQString(root / L"Program Files")},
        {"APPDATA", PathToQString(root / L"Roaming")},
    };
    const std::vector<std::filesystem::path> expected = {
        local / L"eMule", root / L"ProgramData" / L"eMule", programs / L"eMule",
        root / L"Program Files" / L"eMule", root / L"Roaming" / L"aMule"};
    EXPECT_EQ(EmuleDefaultFolders(), expected);
    EXPECT_EQ(ProposedEmuleFolder(), std::nullopt);

    std::filesystem::create_directories(programs / L"eMule" / L"config");
    std::ofstream(programs / L"eMule" / L"config" / L"preferences.ini") << "[eMule]\n";
    EXPECT_EQ(ProposedEmuleFolder(), programs / L"eMule");
    std::filesystem::create_directories(local / L"eMule" / L"config");
    std::ofstream(local / L"eMule" / L"config" / L"preferences.ini") << "[eMule]\n";
    EXPECT_EQ(ProposedEmuleFolder(), local / L"eMule");
}
