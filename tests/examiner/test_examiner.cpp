// The examiner's console window as the examiner uses it, against a PostgreSQL server of the test's
// own: a station's hand-in reaches its tables, the summary and the chart, and the record is
// exported, printed and deleted through the window's buttons.
#include "appfolder.h"
#include "serverfoldertest.h"

#include "core/textcodec.h"
#include "core/textfile.h"
#include "examiner/examinerwindow.h"
#include "room/roomdb.h"
#include "room/station.h"
#include "ui/dialogs.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChartView>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <quazip.h>
#include <quazipfile.h>

#include <gtest/gtest.h>

using testsupport::PgServer;

namespace {

template <typename T>
T* child(QWidget& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QByteArray zipPart(const QString& path, const QString& part)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(part))
        return {};
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

class ExaminerConfigTest : public testsupport::AppFolderTest {
protected:
    testsupport::BankOptions bankOptions() const override { return {50}; }
};

TEST_F(ExaminerConfigTest, WithoutAUsableConnectionFileTheWindowOpensAndSaysWhy)
{
    struct Case {
        const char* content; // nullptr: no file
        QString said;
    };
    const Case cases[] = {
        {nullptr, QStringLiteral("找不到考场连接文件")},
        {"dbname=tolvane user=examiner", QStringLiteral("没有写明考场服务器")},
        {"hots=10.0.0.2", QStringLiteral("无法读取")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "no file");
        QFile::remove(docdata(QStringLiteral("Tolvane考场.conf")));
        if (c.content) {
            ASSERT_TRUE(core::writeFileAtomic(docdata(QStringLiteral("Tolvane考场.conf")), c.content).ok);
        }
        platform::testing::clearShownMessages();
        examiner::ExaminerWindow window;
        window.show();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Tolvane考场监控"));
        ASSERT_TRUE(QTest::qWaitFor([] { return !platform::testing::shownMessages().isEmpty(); }, 2000));
        const QString text = platform::testing::shownMessages().first().text;
        EXPECT_TRUE(text.contains(c.said)) << text.toStdString();
        EXPECT_FALSE(text.contains(room::kStationAlone)) << "the console is no station";
        EXPECT_EQ(child<QLabel>(window, "statusLine")->text(), text);
        for (const char* name : {"statusLine", "stationsView", "summaryLine", "scoreChart", "recordsView", "deleteButton",
                                 "exportCsvButton", "exportXlsxButton", "printButton"})
            EXPECT_FALSE(child<QWidget>(window, name)->accessibleName().isEmpty()) << name;
        // Its buttons still answer.
        platform::testing::pushSaveFileName({});
        QTest::mouseClick(child<QPushButton>(window, "exportCsvButton"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(window, "deleteButton"), Qt::LeftButton);
    }
}

class ExaminerServerTest : public testsupport::ServerFolderTest {
protected:
    testsupport::BankOptions bankOptions() const override { return {50}; }

    void SetUp() override
    {
        testsupport::ServerFolderTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(s_server->createRoom(QStringLiteral("room_console"))) << s_server->failure().toStdString();
    }
    QString conninfo(const QString& user) const { return s_server->conninfo(user, QStringLiteral("room_console")); }

};

TEST_F(ExaminerServerTest, AHandInShowsAndIsExportedPrintedAndDeleted)
{
    ASSERT_TRUE(core::writeFileAtomic(docdata(QStringLiteral("Tolvane考场.conf")),
                                      core::encodeGbk(conninfo(QStringLiteral("examiner")) + QStringLiteral("\r\n")))
                    .ok);
    examiner::ExaminerWindow window;
    window.show();
    ASSERT_NE(window.console(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.console()->connected(); }, 10000))
        << platform::testing::shownMessages().value(0).text.toStdString();

    room::Station::Options options;
    options.conninfo = conninfo(QStringLiteral("station"));
    options.stationName = QStringLiteral("考位07");
    options.outboxPath = docdata(QStringLiteral("outbox.dat"));
    options.retryMs = 200;
    room::Station station(options);
    // An ID typed as a formula: the CSV must not let a spreadsheet run it.
    const QStringList fields{QStringLiteral("1"),  QStringLiteral("2024-5-1 9:02:03"), QStringLiteral("=HYPERLINK(\"x\")"),
                             QStringLiteral("张三"), QStringLiteral("C1"), QStringLiteral("92%"), QStringLiteral("92"),
                             QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("0:41:5")};
    station.progress({QStringLiteral("张三"), fields[2], QStringLiteral("C1"), 100, QStringLiteral("0:41:5")});
    station.handIn(fields, true);

    auto* records = child<QTableView>(window, "recordsView");
    auto* stations = child<QTableView>(window, "stationsView");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return records->model()->rowCount() == 1 && stations->model()->rowCount() == 1
                && window.console()->summary().handedIn == 1;
        },
        15000));
    EXPECT_EQ(records->model()->index(0, 3).data().toString(), QStringLiteral("张三"));
    EXPECT_EQ(records->model()->index(0, 10).data().toString(), QStringLiteral("考位07"));
    EXPECT_EQ(stations->model()->index(0, room::StationsModel::State).data().toString(), room::kStateHandedIn);
    EXPECT_TRUE(QTest::qWaitFor([&] { return child<QLabel>(window, "summaryLine")->text().contains(QStringLiteral("合格率 100%")); }, 2000))
        << child<QLabel>(window, "summaryLine")->text().toStdString();
    auto* chart = child<QChartView>(window, "scoreChart");
    auto* bands = static_cast<QBarSeries*>(chart->chart()->series().first())->barSets().first();
    EXPECT_EQ(bands->at(4), 1) << "92 is in the band 90-100";
    EXPECT_EQ(bands->at(0), 0);

    // CSV: GBK, the header first, the formula guarded.
    const QString csv = folder() + QStringLiteral("/导出.csv");
    platform::testing::pushSaveFileName(csv);
    QTest::mouseClick(child<QPushButton>(window, "exportCsvButton"), Qt::LeftButton);
    const core::ReadResult written = core::readWholeFile(csv);
    ASSERT_TRUE(written.ok) << platform::testing::shownMessages().last().text.toStdString();
    const QString text = core::decodeText(written.bytes);
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << text.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("\"序号\",\"日期及时间\"")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",\"'=HYPERLINK(＂x＂)\",\"张三\","))) << lines[1].toStdString();
    EXPECT_TRUE(written.bytes.contains(core::encodeGbk(QStringLiteral("张三"))));

    // An existing file is overwritten only when the examiner says so.
    platform::testing::pushSaveFileName(csv);
    platform::testing::pushAnswer(QMessageBox::No);
    ASSERT_TRUE(core::writeFileAtomic(csv, "kept").ok);
    QTest::mouseClick(child<QPushButton>(window, "exportCsvButton"), Qt::LeftButton);
    EXPECT_EQ(core::readWholeFile(csv).bytes, QByteArray("kept"));

    // The workbook holds the record's texts.
    const QString xlsx = folder() + QStringLiteral("/导出.xlsx");
    platform::testing::pushSaveFileName(xlsx);
    QTest::mouseClick(child<QPushButton>(window, "exportXlsxButton"), Qt::LeftButton);
    const QString strings = QString::fromUtf8(zipPart(xlsx, QStringLiteral("xl/sharedStrings.xml")));
    EXPECT_TRUE(strings.contains(QStringLiteral("张三"))) << strings.toStdString();
    EXPECT_TRUE(strings.contains(QStringLiteral("考位07")));

    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder() + QStringLiteral("/printed.pdf"));
    window.printTo(&printer);
    EXPECT_TRUE(core::readWholeFile(printer.outputFileName()).bytes.startsWith("%PDF"));

    // 删除记录: nothing without the examiner's yes.
    records->selectRow(0);
    platform::testing::pushAnswer(QMessageBox::No);
    QTest::mouseClick(child<QPushButton>(window, "deleteButton"), Qt::LeftButton);
    QTest::qWait(300);
    EXPECT_EQ(s_server->number(QStringLiteral("SELECT count(*) FROM room_record"), QStringLiteral("room_console")), 1);
    const QString asked = platform::testing::shownMessages().last().text;
    EXPECT_TRUE(asked.contains(QStringLiteral("张三")) && asked.contains(QStringLiteral("考位07"))) << asked.toStdString();

    platform::testing::pushAnswer(QMessageBox::Yes);
    QTest::mouseClick(child<QPushButton>(window, "deleteButton"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return records->model()->rowCount() == 0; }, 10000));
    EXPECT_EQ(s_server->number(QStringLiteral("SELECT count(*) FROM room_record"), QStringLiteral("room_console")), 0);
}

} // namespace
