#pragma once
// A temporary application folder holding a generated bank, made the program's application folder
// for one test and removed afterwards. Every seam is scripted and reset around the test.

#include "bankgen.h"
#include "core/platform.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

class AppFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::testing::reset();
        platform::testing::setScripted(true);
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(makeAppFolder(m_dir.path(), bankOptions()));
        platform::testing::setAppFolder(m_dir.path());
    }
    void TearDown() override
    {
        platform::testing::reset();
        platform::testing::setScripted(true);
    }
    virtual BankOptions bankOptions() const { return {}; }
    QString folder() const { return m_dir.path(); }
    QString docdata(const QString& name) const { return m_dir.filePath(QStringLiteral("docdata/") + name); }

private:
    QTemporaryDir m_dir;
};

} // namespace testsupport
