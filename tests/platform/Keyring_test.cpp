#include "platform/Keyring.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/KeyringBackend.h"
#include "support/TestSupport.h"

namespace {

using testsupport::RunEventLoopFor;
using testsupport::WaitUntil;

bool Mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Holds every call's answer for the test to give, late or never.
class HeldBackend : public KeyringBackend {
  public:
    void Read(const QString&, const QString&, Keyring::Done done) override {
        held.push_back(std::move(done));
    }
    void Write(const QString&, const QString&, const QString&, Keyring::Done done) override {
        held.push_back(std::move(done));
    }
    void Remove(const QString&, const QString&, Keyring::Done done) override {
        held.push_back(std::move(done));
    }
    std::vector<Keyring::Done> held;
};

}  // namespace

TEST(KeyringTest, TheProgramsModuleIsFoundBesideItInTheBuildTree) {
    const std::filesystem::path module = KeyringModulePath();
    EXPECT_TRUE(std::filesystem::is_regular_file(module)) << module;
    EXPECT_EQ(module.parent_path(),
              std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()));
}

// The keyring library arrives with the first call, not with the object: a program that never
// needs a password never maps it. (This test program maps Qt DBus anyway, through Qt GUI; the
// end-to-end check of tolvane-nox looks for it.)
TEST(KeyringTest, TheModuleIsLoadedByTheFirstCallAndNotBefore) {
    // No session bus to find: the keyring answers at once instead of starting one.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tolvane-test-bus");
    Keyring keyring(QStringLiteral("tolvane-test"));
    keyring.Timeout = std::chrono::seconds(3);
    if (Mapped("tolvane-keyring.so")) {
        GTEST_SKIP() << "an earlier test of this process loaded the module";
    }
    EXPECT_FALSE(Mapped("libqt6keychain"));

    int answers = 0;
    Keyring::Result answer;
    keyring.Read(QStringLiteral("nobody@nowhere.test"), [&](const Keyring::Result& result) {
        ++answers;
        answer = result;
    });
    EXPECT_TRUE(Mapped("tolvane-keyring.so"));
    EXPECT_TRUE(Mapped("libqt6keychain"));
    ASSERT_TRUE(WaitUntil([&] { return answers > 0; }, 5000));
    RunEventLoopFor(100);
    EXPECT_EQ(answers, 1);
    EXPECT_NE(answer.status, Keyring::Status::Ok);
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

// A headless machine has no session bus: the keyring is unavailable at once, and the keyring
// and D-Bus libraries stay unmapped. A bus the D-Bus library could find (here the user's bus
// in the runtime directory) has the module tried.
TEST(KeyringTest, WithoutASessionBusTheModuleIsNotLoaded) {
    if (Mapped("tolvane-keyring.so")) {
        GTEST_SKIP() << "an earlier test of this process loaded the module";
    }
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const std::vector<const char*> names = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY",
                                            "XDG_RUNTIME_DIR"};
    std::vector<std::optional<QByteArray>> saved;
    for (const char* name : names) {
        saved.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                        : std::nullopt);
        qunsetenv(name);
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const auto readOnce = [] {
        Keyring keyring(QStringLiteral("tolvane-test"));
        keyring.Timeout = std::chrono::seconds(3);
        std::optional<Keyring::Result> answer;
        keyring.Read(QStringLiteral("nobody@nowhere.test"),
                     [&](const Keyring::Result& result) { answer = result; });
        EXPECT_TRUE(WaitUntil([&] { return answer.has_value(); }, 5000));
        return answer.value_or(Keyring::Result{Keyring::Status::Ok, {}, {}});
    };

    const Keyring::Result none = readOnce();
    EXPECT_EQ(none.status, Keyring::Status::Unavailable);
    EXPECT_TRUE(none.reason.contains(QStringLiteral("session bus"))) << none.reason.toStdString();
    EXPECT_FALSE(Mapped("tolvane-keyring.so"));
    EXPECT_FALSE(Mapped("libqt6keychain"));

    std::ofstream(QFile::encodeName(runtime.filePath(QStringLiteral("bus"))).toStdString());
    EXPECT_NE(readOnce().status, Keyring::Status::Ok);
    EXPECT_TRUE(Mapped("tolvane-keyring.so"));

    for (std::size_t i = 0; i < names.size(); ++i) {
        if (saved[i]) {
            qputenv(names[i], *saved[i]);
        } else {
            qunsetenv(names[i]);
        }
    }
}

TEST(KeyringTest, AModuleThatCannotBeLoadedIsAnUnavailableKeyringWithTheLoadersReason) {
    QTemporaryDir dir;
    const std::filesystem::path notALibrary =
        dir.filePath(QStringLiteral("tolvane-keyring.so")).toStdString();
    std::ofstream(notALibrary) << "not a shared object\n";
    struct Case {
        const char* name;
        std::filesystem::path module;
    };
    const Case cases[] = {
        {"missing", "/nonexistent/tolvane/tolvane-keyring.so"},
        {"not a library", notALibrary},
        // A real library, but not a keyring module: it has no entry point.
        {"no entry", "/lib/x86_64-linux-gnu/libz.so.1"},
    };
    for (const Case& c : cases) {
        Keyring keyring(QStringLiteral("tolvane-test"), c.module);
        int answers = 0;
        Keyring::Result answer;
        keyring.Write(QStringLiteral("k"), QStringLiteral("secret"), [&](const Keyring::Result& r) {
            ++answers;
            answer = r;
        });
        EXPECT_EQ(answers, 0) << c.name << ": answered inside the call";
        ASSERT_TRUE(WaitUntil([&] { return answers > 0; }, 2000)) << c.name;
        RunEventLoopFor(20);
        EXPECT_EQ(answers, 1) << c.name;
        EXPECT_EQ(answer.status, Keyring::Status::Unavailable) << c.name;
        EXPECT_TRUE(answer.reason.contains(QString::fromStdString(c.module.filename().string())))
            << c.name << ": " << answer.reason.toStdString();
    }
}

TEST(KeyringTest, AKeyringThatDoesNotAnswerTimesOutOnceAndItsLateAnswerIsIgnored) {
    auto backend = std::make_shared<HeldBackend>();
    Keyring keyring(QStringLiteral("tolvane-test"), backend);
    keyring.Timeout = std::chrono::milliseconds(50);
    std::vector<Keyring::Status> answers;
    keyring.Read(QStringLiteral("k"),
                 [&](const Keyring::Result& r) { answers.push_back(r.status); });
    ASSERT_TRUE(WaitUntil([&] { return !answers.empty(); }, 2000));
    EXPECT_EQ(answers, std::vector<Keyring::Status>{Keyring::Status::TimedOut});
    ASSERT_EQ(backend->held.size(), 1u);
    backend->held.front()(Keyring::Result{Keyring::Status::Ok, QStringLiteral("late"), {}});
    RunEventLoopFor(20);
    EXPECT_EQ(answers.size(), 1u);

    // An answer in time is the one reported, and the deadline then stays silent.
    answers.clear();
    keyring.Remove(QStringLiteral("k"),
                   [&](const Keyring::Result& r) { answers.push_back(r.status); });
    ASSERT_EQ(backend->held.size(), 2u);
    backend->held.back()(Keyring::Result{Keyring::Status::NotFound, {}, QStringLiteral("none")});
    RunEventLoopFor(120);
    EXPECT_EQ(answers, std::vector<Keyring::Status>{Keyring::Status::NotFound});
}
