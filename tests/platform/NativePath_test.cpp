#include "platform/NativePath.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <fstream>

namespace fs = std::filesystem;

// Names beyond ASCII and beyond Latin-1 reach the file system and come back unchanged, and the
// file made through one side is the file the other side names.
TEST(NativePath, NamesGoToTheFileSystemAndBackUnchanged) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& name :
         {QStringLiteral("plain.ini"), QStringLiteral("Canción ñ.ini"),
          QStringLiteral("ダウンロード.part.met"), QStringLiteral("emoji \U0001F600.txt")}) {
        SCOPED_TRACE(name.toStdString());
        const QString whole = dir.path() + "/" + name;
        const fs::path path = NativePath(whole);
        EXPECT_EQ(PathToQString(path), whole);
        std::ofstream(path) << "x";
        EXPECT_TRUE(QFile::exists(whole));
        bool listed = false;
        for (const fs::directory_entry& entry : fs::directory_iterator(NativePath(dir.path()))) {
            listed = listed || PathToQString(entry.path().filename()) == name;
        }
        EXPECT_TRUE(listed);
    }
    EXPECT_TRUE(NativePath(QString()).empty());
}
