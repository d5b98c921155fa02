#pragma once
// A fresh directory per test, removed afterwards; the current directory, which
// loads and saves change, is put back.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "settings/CBrennickDoc.h"
#include "tests/support/TestFiles.h"

namespace testutil {

using testsupport::ReadFile;
using testsupport::WriteFile;

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        cwd = std::filesystem::current_path();
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
    }
    void TearDown() override { std::filesystem::current_path(cwd); }
    std::string Path(const std::string& name) const { return (dir / name).string(); }

    testsupport::TempDir scratch{"brennick-settings"};
    std::filesystem::path dir;
    std::filesystem::path cwd;
};

// The same, with a document whose application settings live in that directory.
class DocTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        doc = std::make_unique<CBrennickDoc>(Path("Brennick.ini"));
    }
    void TearDown() override {
        doc.reset();
        TempDirTest::TearDown();
    }
    std::unique_ptr<CBrennickDoc> doc;
};

}  // namespace testutil
