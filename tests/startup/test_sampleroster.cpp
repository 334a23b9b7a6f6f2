// The sample roster workbook shipped in docdata: copied under the roster's name, as the manual
// tells the examiner to do, it signs in its candidates.
#include "core/gridtable.h"
#include "startup/roster.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SampleRoster, ReadsAsARosterOnceCopiedUnderTheRostersName)
{
    const QString sample = QStringLiteral(TOLVANE_HELP_DIR "/docdata/备考档案样例.xlsx");
    ASSERT_TRUE(QFile::exists(sample));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString roster = dir.filePath(QStringLiteral("Tolvane备考档案.XLS"));
    ASSERT_TRUE(QFile::copy(sample, roster));

    core::GridTable fg;
    startup::setupFG(fg);
    ASSERT_TRUE(startup::readRoster(roster, fg));
    ASSERT_EQ(fg.rows(), 4); // the header row and three candidates
    struct Row {
        const char* access;
        const char* id;
        const char* name;
        const char* vehicle;
    };
    const Row rows[] = {{"305512", "110101199001010012", "张晓明", "C1车型"},
                        {"418873", "320102198805120021", "李芳", "C2车型"},
                        {"562290", "44030419950723003X", "王建国", "B2车型"}};
    for (int r = 1; r <= 3; ++r) {
        const Row& want = rows[r - 1];
        EXPECT_EQ(fg.textMatrix(r, startup::RAccessCode), QString::fromUtf8(want.access)) << r;
        EXPECT_EQ(fg.textMatrix(r, startup::RIdCode), QString::fromUtf8(want.id)) << r;
        EXPECT_EQ(fg.textMatrix(r, startup::RName), QString::fromUtf8(want.name)) << r;
        EXPECT_EQ(fg.textMatrix(r, startup::RVehicleClass), QString::fromUtf8(want.vehicle)) << r;
    }
}
