// The Windows side's own sources of facts: the system's time zone, Qt's profile folders, the
// IP Helper API and the console.
#include <gtest/gtest.h>
#include <windows.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <QUuid>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Keyring.h"
#include "platform/NativePath.h"
#include "platform/SessionStart.h"
#include "platform/StopSignals.h"
#include "platform/SystemNetwork.h"
#include "platform/TimeZone.h"
#include "platform/UserFolders.h"
#include "support/TestSupport.h"

namespace {

// Qt's reading of the same zone, through its own Windows back end (the zone's registry rules).
long long QtOffset(std::time_t when) {
    return QTimeZone::systemTimeZone().offsetFromUtc(
        QDateTime::fromSecsSinceEpoch(static_cast<qint64>(when), QTimeZone::utc()));
}

}  // namespace

// Winter and summer of two years: the system's rules for each, as Qt reads them too.
TEST(PlatformWin, TheTimeZoneOffsetIsTheSystemsForThatDay) {
    for (const std::time_t when : {1700000000, 1690000000, 1600000000, 1580000000}) {
        SCOPED_TRACE(when);
        const long long offset = LocalOffsetFromUtc(when).count();
        EXPECT_EQ(offset % 900, 0);
        EXPECT_LE(offset, 14 * 3600);
        EXPECT_GE(offset, -12 * 3600);
        EXPECT_EQ(offset, QtOffset(when));
    }
}

// Settings roam with the profile, state stays on the machine: two folders, both the program's.
TEST(PlatformWin, SettingsAndStateHaveTheirOwnProfileFolders) {
    const std::filesystem::path config = UserConfigFolder();
    const std::filesystem::path state = UserStateFolder();
    EXPECT_TRUE(config.is_absolute()) << config;
    EXPECT_TRUE(state.is_absolute()) << state;
    EXPECT_NE(config, state);
    EXPECT_EQ(PathToQString(config.parent_path()).toLower().endsWith("roaming"), true) << config;
    EXPECT_EQ(PathToQString(state.parent_path()).toLower().endsWith("local"), true) << state;
}

// The spec's own source: GetNetworkParams answers, and every server it names is dotted IPv4.
TEST(PlatformWin, TheDnsServersComeFromTheIpHelper) {
    const std::optional<std::vector<std::string>> servers = SystemDnsServers();
    ASSERT_TRUE(servers);
    for (const std::string& server : *servers) {
        EXPECT_TRUE(IsDottedIpv4(server)) << server;
    }
}

// A directory in the file's place is told as POSIX tells it, and the directory stays.
TEST(PlatformWin, ADirectoryInTheFilesPlaceIsToldAsSuch) {
    QTemporaryDir dir;
    const std::filesystem::path taken = NativePath(dir.path()) / L"taken";
    std::filesystem::create_directories(taken / L"inside");
    std::filesystem::path failed;
    EXPECT_EQ(WriteFileAtomically(taken, "x", FileSync::Durable, failed), EISDIR);
    EXPECT_EQ(failed, taken);
    EXPECT_TRUE(std::filesystem::is_directory(taken / L"inside"));
}

// The program's keyring module is the DLL beside it, and through it the Credential Manager
// keeps, gives back and forgets a secret.
TEST(PlatformWin, TheKeyringModuleBesideTheProgramReachesTheCredentialManager) {
    EXPECT_EQ(KeyringModulePath(),
              NativePath(QCoreApplication::applicationDirPath()) / L"tolvane-keyring.dll");
    Keyring keyring(QStringLiteral("tolvane-test-") + QUuid::createUuid().toString());
    const QString key = QStringLiteral("smtp.example.org user");
    std::optional<Keyring::Result> answer;
    const auto ask = [&](auto call) {
        answer.reset();
        call([&answer](const Keyring::Result& result) { answer = result; });
        EXPECT_TRUE(testsupport::WaitUntil([&answer] { return answer.has_value(); }, 15000));
        return answer.value_or(Keyring::Result{});
    };
    EXPECT_EQ(ask([&](Keyring::Done done) {
                  keyring.Write(key, QStringLiteral("s\u00e9cret"), done);
              }).status,
              Keyring::Status::Ok);
    const Keyring::Result read = ask([&](Keyring::Done done) { keyring.Read(key, done); });
    EXPECT_EQ(read.status, Keyring::Status::Ok) << read.reason.toStdString();
    EXPECT_EQ(read.secret, QStringLiteral("s\u00e9cret"));
    EXPECT_EQ(ask([&](Keyring::Done done) { keyring.Remove(key, done); }).status,
              Keyring::Status::Ok);
    EXPECT_EQ(ask([&](Keyring::Done done) { keyring.Read(key, done); }).status,
              Keyring::Status::NotFound);
}

namespace {

// The hidden window of this process that hears the session's end.
HWND SessionWindow() {
    for (HWND window = ::FindWindowExW(nullptr, nullptr, L"TolvaneSessionEnd", nullptr);
         window != nullptr;
         window = ::FindWindowExW(nullptr, window, L"TolvaneSessionEnd", nullptr)) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        if (process == ::GetCurrentProcessId()) {
            return window;
        }
    }
    return nullptr;
}

}  // namespace

// Logoff and shutdown stop the program as SIGTERM does, and WM_ENDSESSION returns only when
// the program has quit (here a fifth of a second later, as an attempt finishing would), never
// before; a cancelled end of session stops nothing.
TEST(PlatformWin, TheSessionsEndStopsLikeSigtermAndWaitsForTheQuit) {
    StopSignals watcher;
    std::vector<int> stops;
    watcher.OnStop = [&stops](int number) {
        stops.push_back(number);
        QTimer::singleShot(200, [] { QCoreApplication::exit(0); });
    };
    const HWND window = SessionWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    ::SendMessageW(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
    // A stop is handed on through the loop: given the chance to come, none does.
    testsupport::RunEventLoopFor(50);
    EXPECT_TRUE(stops.empty());

    QElapsedTimer clock;
    clock.start();
    ::SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_EQ(stops, std::vector<int>{SIGTERM});
    EXPECT_GE(clock.elapsed(), 150);
    EXPECT_LT(clock.elapsed(), 4000);
    // The quit that ended the session's wait also leaves this thread refusing to run any event
    // loop, which every later test of this process needs: an application loop that ends at once
    // clears that.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// "Iniciar con la sesión" on Windows: the user's Run value, the program quoted and started in
// the tray, and removed again (twice is no error).
TEST(PlatformWin, StartingWithTheSessionIsTheUsersRunValue) {
    const QString program = QStringLiteral("C:/Program Files/Tolvane é/tolvane.exe");
    ASSERT_EQ(WriteSessionStart(program), std::nullopt);
    EXPECT_TRUE(SessionStartEnabled());
    wchar_t value[512] = {};
    DWORD size = sizeof(value);
    ASSERT_EQ(
        ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                       L"Tolvane", RRF_RT_REG_SZ, nullptr, value, &size),
        ERROR_SUCCESS);
    EXPECT_EQ(QString::fromWCharArray(value),
              QStringLiteral("\"C:\\Program Files\\Tolvane é\\tolvane.exe\" --tray"));
    EXPECT_TRUE(SessionStartPlace().endsWith(QStringLiteral("\\CurrentVersion\\Run\\Tolvane")));
    EXPECT_EQ(RemoveSessionStart(), std::nullopt);
    EXPECT_FALSE(SessionStartEnabled());
    EXPECT_EQ(RemoveSessionStart(), std::nullopt);
}
