#pragma once
// Stand-ins for a helper program: a script in a test's folder that sends bytes the test wrote and
// then ends the way the case says ("exit 0", "kill -SEGV $$", "exec sleep 3600"), put in the
// helper's place for the program's readers.

#include "core/helperprocess.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace testsupport {

inline void standInForHelper(const QString& helper, const QString& folder, const QByteArray& output, const char* ending)
{
    QFile out(QDir(folder).filePath(QStringLiteral("helper.out")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(output);
    out.close();
    QFile script(QDir(folder).filePath(QStringLiteral("helper.sh")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/bin/sh\ncat '" + QFile::encodeName(out.fileName()) + "'\n" + ending + "\n");
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    core::testing::setHelper(helper, script.fileName());
}

} // namespace testsupport
