#include "examinerwindow.h"

#include "roomexport.h"

#include "core/platform.h"
#include "exam/records.h"
#include "room/roomdb.h"
#include "ui/dialogs.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace examiner {

const QString kWindowTitle = QStringLiteral("Tolvane考场监控");

namespace {

const QString kConsoleAlone = QStringLiteral("考场监控无法连接考场服务器。请改好连接文件后重新打开本程序。");

QTableView* makeTable(QWidget* parent, const QString& objectName, const QString& accessibleName)
{
    auto* view = new QTableView(parent);
    view->setObjectName(objectName);
    view->setAccessibleName(accessibleName);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->verticalHeader()->hide();
    return view;
}

QPushButton* makeButton(QWidget* parent, const QString& objectName, const QString& text, const QString& accessibleName)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(accessibleName);
    return button;
}

QLabel* makeLabel(QWidget* parent, const QString& objectName, const QString& accessibleName)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setAccessibleName(accessibleName);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

} // namespace

ExaminerWindow::ExaminerWindow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ExaminerWindow"));
    setWindowTitle(kWindowTitle);
    setAccessibleName(kWindowTitle);

    m_status = makeLabel(this, QStringLiteral("statusLine"), QStringLiteral("连接状态"));
    m_stationsView = makeTable(this, QStringLiteral("stationsView"), QStringLiteral("考位"));
    m_summary = makeLabel(this, QStringLiteral("summaryLine"), QStringLiteral("考试概况"));

    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("成绩分布"));
    chart->legend()->hide();
    auto* series = new QBarSeries(chart);
    m_bands = new QBarSet(QStringLiteral("人数"), series);
    for (int i = 0; i < room::Console::scoreBands().size(); ++i)
        m_bands->append(0);
    series->append(m_bands);
    chart->addSeries(series);
    auto* categories = new QBarCategoryAxis(chart);
    categories->append(room::Console::scoreBands());
    chart->addAxis(categories, Qt::AlignBottom);
    series->attachAxis(categories);
    auto* counts = new QValueAxis(chart);
    counts->setLabelFormat(QStringLiteral("%d"));
    counts->setRange(0, 1);
    counts->setTickCount(2);
    chart->addAxis(counts, Qt::AlignLeft);
    series->attachAxis(counts);
    m_chartView = new QChartView(chart, this);
    m_chartView->setObjectName(QStringLiteral("scoreChart"));
    m_chartView->setAccessibleName(QStringLiteral("成绩分布图"));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    // The bands' labels and a few bars need some lines of text's height at any scale.
    m_chartView->setMinimumHeight(fontMetrics().height() * 10);

    m_recordsView = makeTable(this, QStringLiteral("recordsView"), QStringLiteral("考试记录"));
    m_delete = makeButton(this, QStringLiteral("deleteButton"), QStringLiteral("删除记录"), QStringLiteral("删除记录"));
    m_exportCsv = makeButton(this, QStringLiteral("exportCsvButton"), QStringLiteral("导出CSV"), QStringLiteral("导出为CSV文件"));
    m_exportXlsx = makeButton(this, QStringLiteral("exportXlsxButton"), QStringLiteral("导出Excel"), QStringLiteral("导出为Excel工作簿"));
    m_print = makeButton(this, QStringLiteral("printButton"), QStringLiteral("打印"), QStringLiteral("打印考试记录"));

    auto* stationsTitle = new QLabel(QStringLiteral("考位"), this);
    stationsTitle->setBuddy(m_stationsView);
    auto* recordsTitle = new QLabel(QStringLiteral("考试记录"), this);
    recordsTitle->setBuddy(m_recordsView);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    buttons->addWidget(m_exportCsv);
    buttons->addWidget(m_exportXlsx);
    buttons->addWidget(m_print);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(stationsTitle);
    layout->addWidget(m_stationsView, 3);
    layout->addWidget(m_summary);
    layout->addWidget(m_chartView, 2);
    layout->addWidget(recordsTitle);
    layout->addWidget(m_recordsView, 3);
    layout->addLayout(buttons);

    connect(m_delete, &QPushButton::clicked, this, &ExaminerWindow::deleteSelectedRecord);
    connect(m_exportCsv, &QPushButton::clicked, this, &ExaminerWindow::exportCsv);
    connect(m_exportXlsx, &QPushButton::clicked, this, &ExaminerWindow::exportXlsx);
    connect(m_print, &QPushButton::clicked, this, &ExaminerWindow::print);

    const room::RoomConfig config = room::readRoomConfig();
    QString problem;
    if (!config.present) {
        problem = QStringLiteral("找不到考场连接文件 docdata\\Tolvane考场.conf。") + kConsoleAlone;
    } else if (!config.error.isEmpty()) {
        problem = config.error;
        if (problem.endsWith(room::kStationAlone))
            problem.chop(room::kStationAlone.size());
        problem += kConsoleAlone;
    }
    if (!problem.isEmpty()) {
        m_stationsView->setModel(&m_noStations);
        m_recordsView->setModel(&m_noRecords);
        m_status->setText(problem);
        // Said once the window is on the screen, so the message has a window to stand over.
        QTimer::singleShot(0, this, [this, problem] { report(problem); });
    } else {
        m_console = std::make_unique<room::Console>(config.conninfo);
        m_stationsView->setModel(m_console->stations());
        m_recordsView->setModel(m_console->records());
        m_status->setText(QStringLiteral("正在连接考场服务器……"));
        connect(m_console.get(), &room::Console::changed, this, &ExaminerWindow::refreshSummary);
        connect(m_console.get(), &room::Console::connectedChanged, this, [this](bool connected) {
            m_status->setText(connected ? QStringLiteral("已连接考场服务器。")
                                        : QStringLiteral("与考场服务器的连接中断，正在重新连接……"));
            refreshSummary();
        });
        connect(m_console.get(), &room::Console::problem, this, [this](const QString& text) {
            m_status->setText(text);
            report(text);
        });
        m_console->start();
    }
    refreshSummary();
}

ExaminerWindow::~ExaminerWindow()
{
    // The views let go of the console's models before the console goes.
    m_stationsView->setModel(nullptr);
    m_recordsView->setModel(nullptr);
}

void ExaminerWindow::report(const QString& text)
{
    platform::message(this, text, QMessageBox::Ok, QMessageBox::Warning, kWindowTitle);
}

void ExaminerWindow::refreshSummary()
{
    const room::RoomSummary summary = m_console ? m_console->summary() : room::RoomSummary{};
    m_summary->setText(summary.text());
    const QList<int> counts = m_console ? m_console->scoreCounts() : QList<int>{};
    int highest = 1;
    for (int i = 0; i < m_bands->count(); ++i) {
        const int n = counts.value(i);
        highest = std::max(highest, n);
        if (m_bands->at(i) != n)
            m_bands->replace(i, n);
    }
    const auto axes = m_chartView->chart()->axes(Qt::Vertical);
    if (!axes.isEmpty()) {
        auto* axis = static_cast<QValueAxis*>(axes.first());
        axis->setRange(0, highest);
        axis->setTickCount(std::min(highest, 10) + 1);
    }
}

void ExaminerWindow::deleteSelectedRecord()
{
    const QModelIndexList rows = m_recordsView->selectionModel() ? m_recordsView->selectionModel()->selectedRows()
                                                                 : QModelIndexList{};
    if (!m_console || rows.isEmpty()) {
        report(QStringLiteral("请先在考试记录中选择要删除的记录。"));
        return;
    }
    const int row = rows.first().row();
    const QList<room::RoomRecord>& records = m_console->records()->records();
    if (row < 0 || row >= records.size())
        return;
    const room::RoomRecord record = records.at(row);
    const QStringList texts = room::RecordsModel::texts(record);
    const QString question = QStringLiteral("确实要删除考位 %1 上考生 %2（%3）的这条考试记录吗？删除后无法恢复。")
                                 .arg(record.station, texts.value(3), texts.value(2));
    if (platform::message(this, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question, kWindowTitle)
        != QMessageBox::Yes)
        return;
    QString error;
    if (!m_console->deleteRecord(record.uid, &error))
        report(QStringLiteral("考试记录无法删除：") + error);
}

QString ExaminerWindow::chooseTarget(const QString& suffix, const QString& filter)
{
    const QString proposed = QDir::home().filePath(
        QStringLiteral("考场记录%1.%2").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")), suffix));
    QString chosen = platform::saveFileName(this, QStringLiteral("导出考试记录"), proposed, filter);
    if (chosen.isEmpty())
        return {};
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += u'.' + suffix;
    if (QFileInfo::exists(chosen)
        && platform::message(this, exam::kExportOverwriteQuestion, QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::Question, kWindowTitle)
            != QMessageBox::Yes)
        return {};
    return chosen;
}

void ExaminerWindow::exportCsv()
{
    const QString target = chooseTarget(QStringLiteral("csv"), QStringLiteral("CSV 文件 (*.csv)"));
    if (target.isEmpty())
        return;
    const core::WriteResult result = writeRecordsCsv(target, m_console ? m_console->records()->records() : QList<room::RoomRecord>{});
    report(result.ok ? exam::exportDoneText(target) : exam::exportFailureText(target, result));
}

void ExaminerWindow::exportXlsx()
{
    const QString target = chooseTarget(QStringLiteral("xlsx"), QStringLiteral("Excel 工作簿 (*.xlsx)"));
    if (target.isEmpty())
        return;
    const core::WriteResult result = writeRecordsXlsx(target, m_console ? m_console->records()->records() : QList<room::RoomRecord>{});
    report(result.ok ? exam::exportDoneText(target) : exam::exportFailureText(target, result));
}

void ExaminerWindow::printTo(QPrinter* printer)
{
    printRecords(printer, m_summary->text(), m_console ? m_console->records()->records() : QList<room::RoomRecord>{});
}

void ExaminerWindow::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印考试记录"));
    if (dialog.exec() == QDialog::Accepted)
        printTo(&printer);
}

} // namespace examiner
