#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A write that could not be carried out; the message names the file, or the key when the
// write itself was refused. The message is this layer's (English, for logs and tests); the
// kind, the file and the detail let a layer with the interface texts word it for the user.
class IniWriteError : public std::runtime_error {
  public:
    enum class Kind {
        Refused,     // the value or key cannot be written as such; Detail() says why
        Unreadable,  // the file exists but cannot be read, so rewriting it would lose it
        ReadOnly,    // its write bits are all clear
        SaveFailed,  // the system refused the save; Detail() holds its words
    };
    explicit IniWriteError(const std::string& message, Kind kind = Kind::Refused,
                           std::filesystem::path path = {}, QString detail = {})
        : std::runtime_error(message),
          kind_(kind),
          path_(std::move(path)),
          detail_(std::move(detail)) {}
    Kind WhatKind() const { return kind_; }
    const std::filesystem::path& Path() const { return path_; }  // empty: no file yet
    const QString& Detail() const { return detail_; }

  private:
    Kind kind_;
    std::filesystem::path path_;
    QString detail_;
};

// One reading of a profile file: several values read from it see the same content and cost
// one read of the file. The read rules are IniFile's.
class IniContent {
  public:
    IniContent() = default;  // an unreadable or missing file: every read gives its default

    // The content of a file made of these bytes.
    static IniContent FromBytes(std::string bytes);
    // The bytes read (empty for an unreadable or missing file).
    const std::string& Bytes() const { return bytes_; }

    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    std::string ReadBytes(const QString& section, const QString& key,
                          const std::string& defaultValue) const;

  private:
    friend class IniFile;
    bool readable_ = false;
    std::string bytes_;
};

using IniValues = std::vector<std::pair<QString, QString>>;

// The bytes of a profile file after writing these keys of one section into it, in this order
// (the write rules are IniFile's; nothing is read or written on disk). A write whose key
// already reads as that value leaves its line as it is.
//
// Throws IniWriteError naming the key when a write could not be read back as written: a
// section or key name that is empty, has blanks at its ends or holds a line break; a section
// name holding "]"; a key holding "=" or starting with "["; a value with blanks at its ends,
// enclosed in quotes, longer than 2047 characters or holding a line break; a name or value
// the file's encoding cannot hold. The bytes are then left as they were.
std::string ApplyIniWrites(std::string_view bytes, const QString& section, const IniValues& values);

// Profile-file access with the behaviour both config.ini and eMule's settings rely on:
// sections and keys match without regard to case; a read returns the value after "=" of the
// first matching line of the first matching section, trimmed, with one pair of enclosing
// quotes removed and at most 2047 characters long, or the caller's default when the file,
// section or key is missing; a write changes only the one line concerned (or adds the key at
// the end of its section, the section at the end of the file, or creates the file).
//
// The file is never damaged: its encoding (UTF-16LE with BOM, UTF-8 with BOM, or plain 8-bit
// bytes), its line ends and every other byte are kept, and a write replaces the file
// atomically (temporary file + rename, permissions kept). A write that changes nothing leaves
// the file untouched (same inode, same modification time). Each call opens the file anew.
//
// Plain 8-bit files: values are read one by one, as UTF-8 when their bytes are valid UTF-8,
// else as Windows-1252. A value is written in Windows-1252 when the file already holds bytes
// that are not valid UTF-8 (eMule's ANSI files), else in UTF-8 (both read back the same way).
class IniFile {
  public:
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& FileName() const { return path_; }

    // The file as it is now, for several reads (a missing file reads as all defaults).
    IniContent Read() const;

    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) const;

    // The value's raw bytes as they stand in an 8-bit file (UTF-8 for UTF-16 files), for
    // values whose bytes matter more than their characters (paths in a code page).
    std::string ReadBytes(const QString& section, const QString& key,
                          const std::string& defaultValue) const;

    // Throws IniWriteError (naming the file, and the key when ApplyIniWrites refused it) when
    // the file cannot be written; the file is then left as it was.
    void WriteString(const QString& section, const QString& key, const QString& value);
    // Several keys of one section in one rewrite of the file, in this order.
    void WriteStrings(const QString& section, const IniValues& values);
    // Deletes the key's lines from the section (the rest of the file as it was); nothing is
    // written when the key is not there.
    void RemoveKey(const QString& section, const QString& key);

  private:
    void Rewrite(const std::function<std::string(const std::string&)>& change);

    std::filesystem::path path_;
};
