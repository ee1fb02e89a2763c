#pragma once

#include <QString>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A write that could not be carried out; the message names the file.
class IniWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One reading of a profile file: several values read from it see the same content and cost
// one read of the file. The read rules are IniFile's.
class IniContent {
  public:
    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    std::string ReadBytes(const QString& section, const QString& key,
                          const std::string& defaultValue) const;

  private:
    friend class IniFile;
    bool readable_ = false;
    std::string bytes_;
};

// Profile-file access with the behaviour both config.ini and eMule's settings rely on:
// sections and keys match without regard to case; a read returns the value after "=" of the
// first matching line of the first matching section, trimmed, with one pair of enclosing
// quotes removed and at most 2047 characters long, or the caller's default when the file,
// section or key is missing; a write changes only the one line concerned (or adds the key at
// the end of its section, the section at the end of the file, or creates the file).
//
// The file is never damaged: its encoding (UTF-16LE with BOM, UTF-8 with BOM, or plain 8-bit
// bytes), its line ends and every other byte are kept, and a write replaces the file
// atomically (temporary file + rename, permissions kept). Each call opens the file anew.
class IniFile {
  public:
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& FileName() const { return path_; }

    // The file as it is now, for several reads (a missing file reads as all defaults).
    IniContent Read() const;

    // Values of plain 8-bit files are decoded per value: UTF-8 when the bytes are valid UTF-8,
    // else Windows-1252.
    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) const;

    // The value's raw bytes as they stand in an 8-bit file (UTF-8 for UTF-16 files), for
    // values whose bytes matter more than their characters (paths in a code page).
    std::string ReadBytes(const QString& section, const QString& key,
                          const std::string& defaultValue) const;

    // Throws IniWriteError (naming the file) when the file cannot be written.
    void WriteString(const QString& section, const QString& key, const QString& value);
    // Several keys of one section in one rewrite of the file, in this order.
    void WriteStrings(const QString& section,
                      const std::vector<std::pair<QString, QString>>& values);

  private:
    std::filesystem::path path_;
};
