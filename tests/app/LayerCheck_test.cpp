/*
 * Runs the check-layers script as a separate process and judges it by its exit code and output.
 * One test points it at the program's own source folder. The others build small source trees in
 * temporary folders, so each rule is tried on a few lines known to keep or break it. A tree that
 * keeps the rules must give 0. One that breaks them must give exactly 1 and a message naming the
 * place or the circle.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct CheckResult {
    // A script that crashes keeps -1, which is neither verdict, so a crash cannot pass for a
    // refusal.
    int exitCode = -1;
    QString output;
};

CheckResult RunCheck(const QString& srcDir) {
    QProcess check;
    // Both output streams end up in one text, so the tests find a message whichever stream the
    // script wrote it to.
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(QStringLiteral(TOLVANE_SOURCE_DIR "/scripts/check-layers"), {srcDir});
    check.waitForFinished(60000);
    return {check.exitStatus() == QProcess::NormalExit ? check.exitCode() : -1,
            QString::fromUtf8(check.readAll())};
}

// The check over a source folder of two headers and |file|, whose third line is |line|: it
// passes, or it fails naming that line.
void ExpectVerdict(const char* file, const std::string& line, bool allowed) {
    // Each call gets its own folder, deleted on return, so no file of one case can influence the
    // next. A failed ASSERT leaves only this function, and the caller's loop goes on with its next
    // case.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path src = dir.path().toStdString();
    // These two exist so that includes of them lead to a real file: "../report/StatusReport.h"
    // written in emule/A.cpp resolves to report/StatusReport.h.
    for (const char* header : {"report/StatusReport.h", "emule/B.h"}) {
        std::filesystem::create_directories((src / header).parent_path());
        // The unnamed stream closes at the end of the statement, so the contents are on disk
        // before the script starts.
        std::ofstream(src / header) << "#pragma once\n";
    }
    std::filesystem::create_directories((src / file).parent_path());
    std::ofstream(src / file) << "// a file\n#include <vector>\n" << line << "\nint x;\n";
    const CheckResult result = RunCheck(dir.path());
    EXPECT_EQ(result.exitCode, allowed ? 0 : 1) << file << ": " << line;
    if (!allowed) {
        // For mail/A.cpp the output must contain "mail/A.cpp:3:". Text may stand before it, such
        // as the path of the temporary folder.
        EXPECT_TRUE(result.output.contains(QString("%1:3:").arg(file)))
            << result.output.toStdString();
    }
}

}  // namespace

TEST(LayerCheck, TheSourcesIncludeOnlyDownwards) {
    const CheckResult result = RunCheck(QStringLiteral(TOLVANE_SOURCE_DIR "/src"));
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
}

TEST(LayerCheck, AnIncludeUpOrSidewaysFailsAndIsNamed) {
    const struct {
        const char* file;
        const char* include;
        // The verdict depends on both ends: app/core/Settings.h is allowed from app/gui but not
        // from mail, and app/gui/Form1.h from app/main.cpp but not from app/core.
        bool allowed;
    } cases[] = {
        {"report/A.cpp", "platform/ByteReader.h", true},
        {"app/gui/A.cpp", "app/core/Settings.h", true},
        {"app/main.cpp", "app/gui/Form1.h", true},
        {"emule/A.cpp", "emule/B.h", true},
        {"mail/A.cpp", "texts/InterfaceTexts.h", true},
        {"platform/A.cpp", "texts/InterfaceTexts.h", false},
        {"mail/A.cpp", "app/core/Settings.h", false},
        {"report/A.h", "mail/MailDispatch.h", false},  // siblings
        {"app/core/A.cpp", "app/gui/Form1.h", false},
        {"emule/A.cpp", "../report/StatusReport.h", false},  // relative to the file
    };
    for (const auto& c : cases) {
        ExpectVerdict(c.file, std::string("#include \"") + c.include + "\"", c.allowed);
    }
}

TEST(LayerCheck, ASystemConditionOutsideThePlatformLayerFailsAndIsNamed) {
    const struct {
        const char* file;
        // The whole line as written to the file. These files are only read by the script, not
        // compiled, so an #elif without its #if will do.
        const char* condition;
        bool allowed;
    } cases[] = {
        {"mail/A.cpp", "#ifdef _WIN32", false},
        {"app/gui/A.cpp", "#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)", false},
        {"report/A.h", "#  ifndef __linux__", false},
        {"app/core/A.cpp", "#elif defined(__unix__)", false},
        {"emule/A.cpp", "#if __MINGW64__", false},
        {"platform/A.cpp", "#ifdef _WIN32", true},
        {"mail/A.cpp", "#if defined(__SSE2__)", true},  // the processor's, not the system's
        {"mail/A.cpp", "#ifdef WIN32_LEAN", true},      // a longer name is another macro
        {"mail/A.cpp", "// #ifdef _WIN32 in a comment", true},
    };
    for (const auto& c : cases) {
        ExpectVerdict(c.file, c.condition, c.allowed);
    }
}

// Components of one folder that use each other in a circle fail, named in order; a header that
// only names another's types (a backend's interface) is no use of it.
TEST(LayerCheck, ACircleOfComponentsInAFolderFailsAndIsNamed) {
    const struct {
        // In the first case each .cpp includes the next one's header, and the circle closes
        // because a .cpp and a .h of one name count as one component. The second is a chain, Mode
        // to Form to Language, whose last file includes only its own header.
        std::vector<std::pair<const char*, const char*>> files;  // file, the header it includes
        const char* circle;                                      // empty: allowed
    } cases[] = {
        {{{"app/gui/Form.cpp", "app/gui/Language.h"},
          {"app/gui/Language.cpp", "app/gui/Mode.h"},
          {"app/gui/Mode.cpp", "app/gui/Form.h"}},
         "app/gui/Form -> app/gui/Language -> app/gui/Mode -> app/gui/Form"},
        {{{"app/gui/Mode.cpp", "app/gui/Form.h"},
          {"app/gui/Form.cpp", "app/gui/Language.h"},
          {"app/gui/Language.cpp", "app/gui/Language.h"}},
         ""},
        {{{"platform/Keyring.cpp", "platform/Backend.h"},
          {"platform/Backend.h", "platform/Keyring.h"}},
         ""},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::filesystem::path src = dir.path().toStdString();
        for (const auto& [file, include] : c.files) {
            std::filesystem::create_directories((src / file).parent_path());
            // Appending keeps what an earlier pair wrote: in the last case Backend.h is first
            // created as a bare header and then gets its own include.
            std::ofstream(src / file, std::ios::app) << "#include \"" << include << "\"\n";
            const std::filesystem::path header = src / include;
            // Opening an existing header here would empty it and lose its includes. Its folder is
            // not created either, so a header in another folder than its file needs an earlier
            // pair that made that folder.
            if (!std::filesystem::exists(header)) {
                std::ofstream(header) << "#pragma once\n";
            }
        }
        const CheckResult result = RunCheck(dir.path());
        const bool allowed = std::string(c.circle).empty();
        EXPECT_EQ(result.exitCode, allowed ? 0 : 1) << result.output.toStdString();
        if (!allowed) {
            EXPECT_TRUE(result.output.contains(QString::fromLatin1(c.circle)))
                << result.output.toStdString();
        }
    }
}
