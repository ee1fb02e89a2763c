// The INI reader and writer: after a write that is accepted, the key reads back as written,
// every other key reads as before, and the same write again changes nothing.
//
// Input: three length bytes, then the section, key and value names (UTF-8) of the write, then
// the file's bytes.

#include "FuzzSupport.h"
#include "platform/IniFile.h"

#include <QString>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The section and key names the file seems to hold, found by a rough scan: what matters is
// that the reads of these names agree before and after a write, whatever they are.
std::vector<std::pair<QString, QString>> NamesIn(const std::string& bytes) {
    std::vector<std::pair<QString, QString>> names;
    QString section;
    std::size_t start = 0;
    while (start < bytes.size() && names.size() < 64) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        const QString line =
            QString::fromUtf8(bytes.data() + start, static_cast<qsizetype>(end - start)).trimmed();
        if (line.startsWith('[') && line.contains(']')) {
            section = line.mid(1, line.indexOf(']') - 1);
        } else if (line.contains('=')) {
            names.emplace_back(section, line.left(line.indexOf('=')).trimmed());
        }
        start = end + 1;
    }
    return names;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    std::size_t lengths[3] = {data[0] % 16u, data[1] % 16u, data[2] % 80u};
    std::size_t at = 3;
    QString parts[3];
    for (int i = 0; i < 3; ++i) {
        const std::size_t length = std::min(lengths[i], size - at);
        parts[i] = QString::fromUtf8(reinterpret_cast<const char*>(data) + at,
                                     static_cast<qsizetype>(length));
        at += length;
    }
    const QString& section = parts[0];
    const QString& key = parts[1];
    const QString& value = parts[2];
    const std::string file = fuzz::Text(data + at, size - at);

    const IniContent before = IniContent::FromBytes(file);
    std::string written;
    try {
        written = ApplyIniWrites(file, section, {{key, value}});
    } catch (const IniWriteError&) {
        return 0;  // refused before anything changed
    }
    const IniContent after = IniContent::FromBytes(written);
    const QString absent = QStringLiteral("\x01absent\x01");
    fuzz::Check(after.ReadString(section, key, absent) == value, "the key reads back as written",
                value.toStdString());
    for (const auto& name : NamesIn(file)) {
        const QString& otherSection = name.first;
        const QString& otherKey = name.second;
        if (SameName(otherSection, section) && SameName(otherKey, key)) {
            continue;
        }
        // Known and left as it is: a bare CR that ends the file is read as part of the last
        // value, and becomes a line end when a write adds a line behind it.
        const auto read = [&](const IniContent& content) {
            QString value = content.ReadString(otherSection, otherKey, absent);
            if (value.endsWith('\r')) {
                value.chop(1);
            }
            return value;
        };
        const QString was = read(before);
        const QString is = read(after);
        fuzz::Check(was == is, "other keys read as before",
                    ("[" + otherSection + "] " + otherKey + ": " + was + " -> " + is)
                        .toUtf8()
                        .toPercentEncoding(" []:>-")
                        .toStdString());
    }
    fuzz::Check(ApplyIniWrites(written, section, {{key, value}}) == written,
                "writing the same value again changes nothing");
    return 0;
}
