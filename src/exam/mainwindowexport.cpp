// The main window's side of the Word export: what the export reads from the window (the paper,
// the modes, the candidate, the sheet) and what it changes there (the sheet's current cell,
// Command5's colour, caption and Tag). The export itself is in the export library.
#include "mainwindow.h"
#include "mainwindowexport.h"

#include "paper.h"
#include "scoring.h"

#include "core/numbers.h"
#include "core/questiontables.h"
#include "ui/textgrid.h"
#include "core/units.h"
#include "ui/windowkit.h"
#include "export/wordexport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace exam {

void MainWindow::setupExport()
{
    m_exportHost = std::make_unique<PaperExportHost>(*this);
    m_export = std::make_unique<wordexport::WordExport>(*m_exportHost);
}

void MainWindow::exportPaper()
{
    m_export->press();
}

bool MainWindow::exportRunning() const
{
    return m_export->running();
}

} // namespace exam
