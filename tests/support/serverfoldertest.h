#pragma once
// A suite of tests against one PostgreSQL server of its own, started once for the suite, each test
// in an application folder of its own. Tests skip with the server's reason where PostgreSQL is
// not installed; a server that would not start fails every test.

#include "appfolder.h"
#include "pgserver.h"

#include <gtest/gtest.h>

namespace testsupport {

class ServerFolderTest : public AppFolderTest {
protected:
    static void SetUpTestSuite()
    {
        s_server = new PgServer;
        s_started = s_server->start();
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override
    {
        if (!s_server->skipReason().isEmpty())
            GTEST_SKIP() << s_server->skipReason().toStdString();
        ASSERT_TRUE(s_started) << s_server->failure().toStdString();
        AppFolderTest::SetUp();
    }

    static inline PgServer* s_server = nullptr;
    static inline bool s_started = false;
};

} // namespace testsupport
