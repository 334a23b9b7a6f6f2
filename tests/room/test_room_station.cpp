// A station of an exam room as the candidate uses it: the program's own start-up and main window on
// an application folder whose docdata/Tolvane考场.conf names the test's server: a candidate of the
// roster signed in for the exam, answered with keys on the answer sheet and handed in with 交卷. The
// progress and the record reach the room's server; with the server away the result still shows and
// the record waits in the outbox file until a later start of the station sends it, once.
#include "programrun.h"
#include "serverfoldertest.h"

#include "core/questiontables.h"
#include "core/textcodec.h"
#include "core/textfile.h"
#include "room/roomdb.h"
#include "room/station.h"
#include "ui/dialogs.h"
#include "ui/textgrid.h"
#include "xlsxwriter.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

const QString kDatabase = QStringLiteral("room_station");

xlsxwriter::XlsxRows roomRoster()
{
    xlsxwriter::XlsxRows rows = xlsxwriter::rosterRows(3);
    rows[2][3] = QStringLiteral("王五");
    rows[3][3] = QStringLiteral("赵六");
    rows[4][3] = QStringLiteral("钱七");
    return rows;
}

class StationWindowTest : public testsupport::ServerFolderTest {
protected:
    testsupport::BankOptions bankOptions() const override { return {300}; }

    void SetUp() override
    {
        testsupport::ServerFolderTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        platform::testing::setFakeNow(QDateTime(QDate(2024, 5, 1), QTime(9, 0, 0)));
        ASSERT_TRUE(s_server->createRoom(kDatabase)) << s_server->failure().toStdString();
        // The room's tables, as the examiner's console makes them before the stations come.
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = room::openRoomDatabase(name, s_server->conninfo(QStringLiteral("examiner"), kDatabase));
            ASSERT_TRUE(db.isOpen());
            ASSERT_EQ(room::ensureSchema(db).state, room::SchemaState::Ready);
        }
        QSqlDatabase::removeDatabase(name);
        ASSERT_TRUE(s_server->superuser(QStringLiteral("DELETE FROM room_record; DELETE FROM room_progress"), kDatabase));
        ASSERT_TRUE(xlsxwriter::writeXlsx(docdata(QStringLiteral("Tolvane备考档案.XLS")), s_roster));
        ASSERT_TRUE(core::writeFileAtomic(
                        docdata(QStringLiteral("Tolvane考场.conf")),
                        core::encodeGbk(s_server->conninfo(QStringLiteral("station"), kDatabase) + QStringLiteral("\r\n")))
                        .ok);
    }
    void TearDown() override
    {
        m_run.stop();
        if (m_serverStopped)
            s_server->startAgain();
        testsupport::ServerFolderTest::TearDown();
    }

    template <typename T>
    static T* control(QWidget& window, const char* name)
    {
        T* found = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Signed in for the exam as candidate n of the roster (1-based), typing the codes as at the station.
    exam::MainWindow& signInForExam(int n)
    {
        startup::SignInWindow& f = m_run.start();
        EXPECT_TRUE(control<QRadioButton>(f, "Option2")->isChecked()) << "the roster makes it an exam";
        // Each box holds its sample text, which the candidate selects and types over.
        for (const auto& [box, text] : {std::pair{"Text1", idCode(n)}, std::pair{"Text2", QString::number(100000 + n)}}) {
            auto* edit = control<QLineEdit>(f, box);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, text);
            EXPECT_EQ(edit->text(), text);
        }
        exam::MainWindow& w = m_run.signIn(f);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Tolvane考试系统 考试模式"));
        EXPECT_EQ(control<QLineEdit>(w, "Text2")->text(), name(n));
        m_answered = 0;
        return w;
    }
    static QString idCode(int n) { return s_roster[n + 1][2]; }
    static QString name(int n) { return s_roster[n + 1][3]; }
    // Answers the next questions, each with its right letter typed on the answer sheet.
    void answer(exam::MainWindow& w, int count)
    {
        auto* dtk = control<core::TextGrid>(w, "DTK");
        dtk->setFocus();
        for (int k = 0; k < count; ++k) {
            const int q = ++m_answered;
            const QString letter = w.paperTable()->textMatrix(q, core::QAnswer).left(1).toLower();
            QTest::keyClick(dtk, letter.at(0).toLatin1());
            platform::testing::advanceFakeClock(7);
        }
    }
    void handIn(exam::MainWindow& w)
    {
        platform::testing::pushAnswer(QMessageBox::Yes);
        auto* jiaojuan = control<QPushButton>(w, "jiaojuan");
        ASSERT_NE(jiaojuan, nullptr);
        QTest::mouseClick(jiaojuan, Qt::LeftButton);
    }

    // A value the server holds, asked every 100 ms until it is `expected` (or the time is up).
    long long waitForNumber(const QString& sql, long long expected, int limitMs = 15000)
    {
        long long value = -1;
        QElapsedTimer clock;
        clock.start();
        do {
            value = s_server->number(sql, kDatabase);
            if (value == expected)
                break;
            QTest::qWait(100);
        } while (clock.elapsed() < limitMs);
        return value;
    }

    // The server's records: each the ten fields of the records file, as one list.
    QList<QStringList> serverRecords()
    {
        const QString name = QUuid::createUuid().toString();
        QList<QStringList> out;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setConnectOptions(s_server->conninfo(QStringLiteral("postgres"), kDatabase));
            if (db.open()) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("SELECT serial, date_time, id_code, name, vehicle_class, score, correct, answered, "
                                      "total, time_used, station FROM room_record ORDER BY id"));
                while (q.next()) {
                    QStringList row;
                    for (int i = 0; i < 11; ++i)
                        row.append(q.value(i).toString());
                    out.append(row);
                }
            }
        }
        QSqlDatabase::removeDatabase(name);
        return out;
    }

    // The last line of the local records file, split into its quoted fields.
    QStringList lastLocalRecord() const
    {
        const core::ReadResult file = core::readWholeFile(docdata(QStringLiteral("Tolvane考试记录.dat")));
        QStringList lines = core::decodeText(file.bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        if (lines.isEmpty())
            return {};
        const QString line = lines.last();
        if (!line.startsWith(u'"') || !line.endsWith(u'"'))
            return {QStringLiteral("not quoted: ") + line};
        return line.mid(1, line.size() - 2).split(QStringLiteral("\",\""));
    }

    QString outboxPath() const { return room::Station::outboxPathFor(QSysInfo::machineHostName()); }
    QString progressSql(const QString& column) const
    {
        return QStringLiteral("SELECT %1 FROM room_progress WHERE station = '%2'").arg(column, QSysInfo::machineHostName());
    }
    void stopServer()
    {
        m_serverStopped = true;
        s_server->stop();
    }
    void startServer()
    {
        ASSERT_TRUE(s_server->startAgain()) << s_server->failure().toStdString();
        m_serverStopped = false;
    }

    static inline const xlsxwriter::XlsxRows s_roster = roomRoster();
    testsupport::ProgramRun m_run;
    int m_answered = 0;
    bool m_serverStopped = false;
};

TEST_F(StationWindowTest, ProgressWhileAnsweringAndTheHandInsRecordReachTheServer)
{
    exam::MainWindow& w = signInForExam(1);
    answer(w, 3);
    EXPECT_EQ(waitForNumber(progressSql(QStringLiteral("answered")), 3), 3) << "the progress while answering";
    EXPECT_EQ(s_server->number(progressSql(QStringLiteral("count(*)"))
                                   + QStringLiteral(" AND name = '%1' AND id_code = '%2' AND NOT handed_in").arg(name(1), idCode(1)),
                               kDatabase),
              1)
        << "the candidate's name and ID code from the roster";
    answer(w, 4);
    EXPECT_EQ(waitForNumber(progressSql(QStringLiteral("answered")), 7), 7);

    handIn(w);
    EXPECT_TRUE(w.displayText().contains(QStringLiteral("完成题数：7"))) << w.displayText().toStdString();
    const QStringList local = lastLocalRecord();
    ASSERT_EQ(local.size(), 10) << local.join(u'|').toStdString();
    EXPECT_EQ(local[2], idCode(1));

    ASSERT_EQ(waitForNumber(QStringLiteral("SELECT count(*) FROM room_record"), 1), 1);
    EXPECT_EQ(waitForNumber(progressSql(QStringLiteral("handed_in::int")), 1), 1);
    QTest::qWait(1500); // a station that sent it twice would have done so by now
    const QList<QStringList> records = serverRecords();
    ASSERT_EQ(records.size(), 1) << "the record once";
    EXPECT_EQ(records[0].mid(0, 10), local) << "the ten fields of the records file's new line";
    EXPECT_EQ(records[0][10], QSysInfo::machineHostName());
    EXPECT_TRUE(room::Outbox::parse(core::readWholeFile(outboxPath()).bytes).isEmpty());
}

TEST_F(StationWindowTest, ServerAwayAtTheHandInTheResultShowsAndTheRecordWaitsForTheNextStart)
{
    exam::MainWindow& w = signInForExam(2);
    answer(w, 2);
    ASSERT_EQ(waitForNumber(progressSql(QStringLiteral("answered")), 2), 2);
    stopServer();

    handIn(w);
    EXPECT_TRUE(w.displayText().contains(QStringLiteral("完成题数：2"))) << w.displayText().toStdString();
    const QStringList local = lastLocalRecord();
    ASSERT_EQ(local.size(), 10) << local.join(u'|').toStdString();
    EXPECT_EQ(local[3], name(2));
    QList<room::OutboxEntry> waiting;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            waiting = room::Outbox::parse(core::readWholeFile(outboxPath()).bytes);
            return waiting.size() == 1;
        },
        5000))
        << waiting.size() << " records in the outbox";
    EXPECT_EQ(waiting[0].fields, local);
    for (const platform::testing::ShownMessage& m : platform::testing::shownMessages())
        EXPECT_FALSE(m.text.contains(QStringLiteral("考场"))) << "a server away is no problem to show: " << m.text.toStdString();

    // The program closed while the server was away; the server back, the next start sends it.
    m_run.stop();
    startServer();
    signInForExam(3);
    ASSERT_EQ(waitForNumber(QStringLiteral("SELECT count(*) FROM room_record"), 1), 1);
    QTest::qWait(1500);
    const QList<QStringList> records = serverRecords();
    ASSERT_EQ(records.size(), 1) << "the record once";
    EXPECT_EQ(records[0].mid(0, 10), local);
    EXPECT_TRUE(QTest::qWaitFor([&] { return room::Outbox::parse(core::readWholeFile(outboxPath()).bytes).isEmpty(); }, 5000));
}

} // namespace
