#pragma once
// The examiner's console: the room's stations as they answer, the summary and the score bands of
// the hand-ins, and the records, which the examiner deletes, exports and prints. The room's server
// comes from the application folder's connection file, as the stations'.

#include "room/roommodel.h"

#include <QWidget>

#include <memory>

class QBarSet;
class QChartView;
class QLabel;
class QPrinter;
class QPushButton;
class QTableView;

namespace examiner {

extern const QString kWindowTitle; // "Tolvane考场监控"

class ExaminerWindow : public QWidget {
    Q_OBJECT
public:
    // Reads the connection file and connects; without a usable file the window opens empty and
    // says why once it shows.
    explicit ExaminerWindow(QWidget* parent = nullptr);
    ~ExaminerWindow() override;

    room::Console* console() { return m_console.get(); }
    // What 打印 prints, onto a printer already set up.
    void printTo(QPrinter* printer);

    void deleteSelectedRecord();
    void exportCsv();
    void exportXlsx();
    void print();

private:
    void refreshSummary();
    void report(const QString& text);
    QString chooseTarget(const QString& suffix, const QString& filter);

    std::unique_ptr<room::Console> m_console;
    room::StationsModel m_noStations;
    room::RecordsModel m_noRecords;
    QLabel* m_status = nullptr;
    QTableView* m_stationsView = nullptr;
    QLabel* m_summary = nullptr;
    QChartView* m_chartView = nullptr;
    QBarSet* m_bands = nullptr;
    QTableView* m_recordsView = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_exportCsv = nullptr;
    QPushButton* m_exportXlsx = nullptr;
    QPushButton* m_print = nullptr;
};

} // namespace examiner
