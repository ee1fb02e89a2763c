/*
 * Builds a fresh directory tree for each test and replaces the network lookups with constants, so
 * reported addresses don't depend on the host. SetUp points settings_ at the tree; a test then
 * writes its files, runs steps_ and checks facts_, which carries over between calls within one
 * test.
 */
#pragma once

// What the tests of the report's steps share: an eMule directory of their own, a cycle's
// settings and steps with the machine's facts fixed, and helpers to look at what came out.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/core/PollingCycle.h"

namespace reportsteps {

inline std::string Contents(const std::filesystem::path& path) {
    // Binary mode keeps CRLF endings for byte-exact comparison; a file that cannot be opened reads
    // as empty.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

inline std::set<std::filesystem::path> Tree(const std::filesystem::path& dir) {
    std::set<std::filesystem::path> entries;
    // Collects paths only, so a rewritten file goes unnoticed; throws if dir is missing.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        entries.insert(entry.path());
    }
    return entries;
}

inline bool Mentions(const std::vector<QString>& warnings, const std::string& text) {
    return std::any_of(warnings.begin(), warnings.end(), [&](const QString& warning) {
        return warning.contains(QString::fromStdString(text));
    });
}

inline std::string Joined(const std::vector<QString>& warnings) {
    std::string text;
    for (const QString& warning : warnings) {
        text += warning.toStdString() + "\n";
    }
    return text;
}

class ReportStepsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body.
        ASSERT_TRUE(dir_.isValid());
        emuleDir_ = std::filesystem::path(dir_.path().toStdString()) / "eMule";
        std::filesystem::create_directories(emuleDir_ / "Temp");
        settings_.emuleDir = QString::fromStdString(emuleDir_.string()) + "/";
        steps_.NetworkFacts.InterfaceAddresses = [] {
            // Two addresses show which one is picked: tests expect LocalIp to be the first,
            // 192.0.2.7.
            return std::vector<std::string>{"192.0.2.7", "198.51.100.9"};
        };
        steps_.NetworkFacts.DnsServers = [] {
            return std::optional<std::vector<std::string>>({"192.0.2.53"});
        };
    }
    QTemporaryDir dir_;
    std::filesystem::path emuleDir_;
    Settings settings_;
    ReportSteps steps_;
    CycleFacts facts_;
};

}  // namespace reportsteps
