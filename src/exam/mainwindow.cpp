// The main window as a whole: its controls, the layout that follows every size change, the
// single-letter keys, help, the range settings button, the load and the operating mode's effects.
// The exam steps themselves (paper, sheet, display, answering, clock, hand-in, records view) are
// in mainwindowsheet.cpp.
#include "mainwindow.h"
#include "mainwindowexport.h"

#include "paper.h"
#include "records.h"

#include "core/numbers.h"
#include "ui/dialogs.h"
#include "core/questiontables.h"
#include "core/textcodec.h"
#include "core/textfile.h"
#include "ui/textgrid.h"
#include "ui/questionviews.h"
#include "core/units.h"
#include "core/questionbank.h"
#include "export/wordexport.h"
#include "room/station.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>


namespace exam {

namespace {

const QString kSong = QStringLiteral("宋体");
const QString kTimes = QStringLiteral("Times New Roman");

const QString kHelpFile = QStringLiteral("\\Tolvane考试系统说明.chm");
const QString kReferenceFile = QStringLiteral("\\Tolvane学习参考.chm");

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, const QFont& font, bool centred)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(font);
    if (centred)
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption, const QFont& font,
                        const QString& tip = {})
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFont(font);
    if (!tip.isEmpty())
        button->setToolTip(tip);
    button->setAutoDefault(false);
    return button;
}

QRadioButton* makeOption(QWidget* parent, const QString& name, const QString& caption, const QString& tip,
                         const QFont& font)
{
    auto* option = new QRadioButton(caption, parent);
    option->setObjectName(name);
    option->setFont(font);
    if (!tip.isEmpty())
        option->setToolTip(tip);
    return option;
}

QGroupBox* makeFrame(QWidget* parent, const QString& name, const QFont& font)
{
    auto* frame = new QGroupBox(parent);
    frame->setObjectName(name);
    frame->setFont(font);
    frame->setFlat(false);
    return frame;
}

QFrame* makeBorderlessFrame(QWidget* parent, const QString& name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameShape(QFrame::NoFrame);
    return frame;
}

} // namespace

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
}

MainWindow::MainWindow(core::QuestionBank& bank, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_bank(bank)
    , m_session(new ExamSession(bank, this))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tolvane考试系统"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setFont(core::vbFont(kSong, 9));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, core::vbColor(core::color::kLightYellow));
    setPalette(pal);
    setAutoFillBackground(true);

    buildControls();
    setupExport();
    connectControls();
    resize(core::twipsToPixels(11310), core::twipsToPixels(8280));
    applyMinimumSize();
    // Every typed character of this window passes the single-letter keys first; the same filter
    // sees the paper-mode buttons' double-clicks and the speed bar's loss of focus.
    qApp->installEventFilter(this);
}

void MainWindow::buildControls()
{
    const QFont song105 = core::vbFont(kSong, 10.5);
    const QFont song12 = core::vbFont(kSong, 12);
    const QFont song12b = core::vbFont(kSong, 12, true);
    const QFont times105b = core::vbFont(kTimes, 10.5, true);

    m_dateTimeLabel = makeLabel(this, QStringLiteral("Label11"), QStringLiteral("Now()"), song105, true);
    place(m_dateTimeLabel, 120, 60, 2715, 255);
    m_questionCaption = makeLabel(this, QStringLiteral("Label5"), QStringLiteral("当前题目："), song105, true);
    place(m_questionCaption, 3180, 60, 7995, 315);
    m_helpButton = makeButton(this, QStringLiteral("Command2"), QStringLiteral("帮助"), font());
    place(m_helpButton, 10200, 0, 495, 315);
    setButtonColor(m_helpButton, core::color::kGreen);
    m_referenceButton = makeButton(this, QStringLiteral("Command4"), QStringLiteral("参考"), font());
    place(m_referenceButton, 10740, 0, 495, 315);
    setButtonColor(m_referenceButton, core::color::kGreen);

    m_leftPanel = makeFrame(this, QStringLiteral("Frame2"), song105);
    place(m_leftPanel, 120, 300, 2715, 7875);
    m_progressLabel = makeLabel(m_leftPanel, QStringLiteral("Label1"), QStringLiteral("完成题量:  0/100"), times105b, false);
    place(m_progressLabel, 240, 240, 2295, 255);
    m_clockLabel = makeLabel(m_leftPanel, QStringLiteral("Label2"), QStringLiteral("所用时间: 00:00:00"), times105b, false);
    place(m_clockLabel, 240, 480, 2295, 255);

    m_previousButton = makeButton(m_leftPanel, QStringLiteral("Key0"), QStringLiteral("&U向前"), song12b,
                        QStringLiteral("Alt+U:向前移一题"));
    place(m_previousButton, 120, 780, 1155, 435);
    setButtonColor(m_previousButton, core::color::kPaleGreen);
    m_nextButton = makeButton(m_leftPanel, QStringLiteral("Key1"), QStringLiteral("&D向后"), song12b,
                        QStringLiteral("Alt+D:向后移一题"));
    place(m_nextButton, 120, 1320, 1155, 435);
    setButtonColor(m_nextButton, core::color::kPaleGreen);
    m_handInButton = makeButton(m_leftPanel, QStringLiteral("jiaojuan"), QStringLiteral("&E交卷"), song12b,
                            QStringLiteral("交卷并评分"));
    place(m_handInButton, 120, 1860, 1155, 435);
    setButtonColor(m_handInButton, core::color::kLightRed);
    m_handInButton->setEnabled(false);
    const QString letters = QStringLiteral("ABC");
    for (int i = 0; i < 3; ++i) {
        m_answerButtons[size_t(i)] = makeButton(m_leftPanel, QStringLiteral("DA(%1)").arg(i), QStringLiteral("选择 &") + letters[i],
                                     song12b);
        place(m_answerButtons[size_t(i)], 1380, 780 + 540 * i, 1155, 435);
        setButtonColor(m_answerButtons[size_t(i)], core::color::kLightGreen);
    }

    m_candidatePanel = makeBorderlessFrame(m_leftPanel, QStringLiteral("Frame5"));
    m_candidatePanel->setFont(song105);
    place(m_candidatePanel, 120, 2400, 2475, 1335);
    m_idCaption = makeLabel(m_candidatePanel, QStringLiteral("Label10"), QStringLiteral("身份识别代码"), song105, true);
    place(m_idCaption, 60, 60, 2295, 255);
    m_candidateId = new QLineEdit(QStringLiteral("123456789012345678"), m_candidatePanel);
    m_candidateId->setObjectName(QStringLiteral("Text4"));
    m_candidateId->setFont(song105);
    m_candidateId->setAccessibleName(QStringLiteral("身份识别代码"));
    place(m_candidateId, 60, 300, 2355, 315);
    m_nameCaption = makeLabel(m_candidatePanel, QStringLiteral("Label6"), QStringLiteral("姓名　　　车型"), song105, true);
    place(m_nameCaption, 60, 660, 2295, 255);
    m_candidateName = new QLineEdit(QStringLiteral("Ruvelo"), m_candidatePanel);
    m_candidateName->setObjectName(QStringLiteral("Text2"));
    m_candidateName->setFont(song105);
    m_candidateName->setAlignment(Qt::AlignCenter);
    m_candidateName->setAccessibleName(QStringLiteral("姓名"));
    place(m_candidateName, 60, 900, 1095, 315);
    m_vehicleClass = new QComboBox(m_candidatePanel);
    m_vehicleClass->setObjectName(QStringLiteral("Combo2"));
    m_vehicleClass->setFont(song105);
    m_vehicleClass->setEditable(true);
    m_vehicleClass->setInsertPolicy(QComboBox::NoInsert);
    m_vehicleClass->addItems({QStringLiteral("综合"), QStringLiteral("A1车型"), QStringLiteral("A2车型"),
                        QStringLiteral("A3车型"), QStringLiteral("B1车型"), QStringLiteral("B2车型"),
                        QStringLiteral("C1车型"), QStringLiteral("C2车型"), QStringLiteral("C3车型"),
                        QStringLiteral("C4车型"), QStringLiteral("D 车型"), QStringLiteral("E 车型"),
                        QStringLiteral("F 车型"), QStringLiteral("M 车型"), QStringLiteral("N 车型"),
                        QStringLiteral("P 车型")});
    m_vehicleClass->setCurrentIndex(0);
    m_vehicleClass->setAccessibleName(QStringLiteral("车型"));
    // The box is editable: the keyboard focus sits in its text field, which a screen reader names.
    m_vehicleClass->lineEdit()->setAccessibleName(QStringLiteral("车型"));
    place(m_vehicleClass, 1260, 900, 1155, 330);

    m_paperPanel = makeBorderlessFrame(m_leftPanel, QStringLiteral("Frame1"));
    place(m_paperPanel, 60, 3900, 2595, 1695);
    m_paperModeCaption = makeLabel(m_paperPanel, QStringLiteral("Label3"), QStringLiteral("出题方式"), song105, true);
    place(m_paperModeCaption, 60, 60, 1575, 255);
    m_paperModeFrame = makeFrame(m_paperPanel, QStringLiteral("Frame4"), song105);
    place(m_paperModeFrame, 60, 300, 1575, 1335);
    m_setList = new QComboBox(m_paperModeFrame);
    m_setList->setObjectName(QStringLiteral("Combo1"));
    m_setList->setFont(song105);
    m_setList->setToolTip(QStringLiteral("排列或顺序法组成的题的编号"));
    m_setList->setAccessibleName(QStringLiteral("排列或顺序法组成的题的编号"));
    for (int s = 1; s <= 11; ++s)
        m_setList->addItem(setName(s));
    place(m_setList, 60, 240, 1455, 330);
    const std::array<QString, 4> paperCaptions{QStringLiteral("排列"), QStringLiteral("随机"), QStringLiteral("顺序"),
                                               QStringLiteral("难题")};
    const std::array<QString, 4> paperTips{QStringLiteral("根据题库设置排列组合出题"),
                                           QStringLiteral("根据题库设置随机出题，单击选中，双击刷新"),
                                           QStringLiteral("根据题库设置按顺序出题"),
                                           QStringLiteral("根据题库设置的易错易混题训练")};
    const std::array<QRectF, 4> paperPlaces{QRectF(60, 579, 735, 255), QRectF(60, 900, 735, 315),
                                            QRectF(780, 597, 735, 255), QRectF(780, 900, 735, 315)};
    for (int m = 0; m < 4; ++m) {
        m_paperModeOptions[size_t(m)] = makeOption(m_paperModeFrame, QStringLiteral("Option1(%1)").arg(m), paperCaptions[size_t(m)],
                                          paperTips[size_t(m)], font());
        const QRectF& r = paperPlaces[size_t(m)];
        place(m_paperModeOptions[size_t(m)], float(r.x()), float(r.y()), float(r.width()), float(r.height()));
    }
    m_paperModeOptions[0]->setChecked(true);

    m_answerModeCaption = makeLabel(m_paperPanel, QStringLiteral("Label7"), QStringLiteral("答题方式"), song105, true);
    place(m_answerModeCaption, 1620, 60, 915, 255);
    m_answerModeFrame = makeFrame(m_paperPanel, QStringLiteral("Frame3"), song105);
    place(m_answerModeFrame, 1620, 300, 915, 1335);
    const std::array<QString, 3> modeCaptions{QStringLiteral("学习"), QStringLiteral("浏览"), QStringLiteral("考试")};
    for (int i = 0; i < 3; ++i) {
        m_answerModeOptions[size_t(i)] = makeOption(m_answerModeFrame, QStringLiteral("Opt(%1)").arg(i), modeCaptions[size_t(i)],
                                      i == 1 ? QStringLiteral("请用右侧滑块调整浏览速度") : QString(),
                                      i == 1 ? font() : song105);
        place(m_answerModeOptions[size_t(i)], 60, i == 0 ? 240 : (i == 1 ? 570 : 900), 735, 315);
    }
    m_answerModeOptions[0]->setChecked(true);

    m_rangeButton = makeButton(m_leftPanel, QStringLiteral("Command1"), QStringLiteral("&F 题库设置"), song12b);
    place(m_rangeButton, 120, 5700, 2415, 435);
    m_exportButton = makeButton(m_leftPanel, QStringLiteral("Command5"), QStringLiteral("&O 导出试题"), song12b,
                            QStringLiteral("将当前试题或及答案导出到Word文件中"));
    place(m_exportButton, 120, 6240, 2415, 435);
    m_recordsButton = makeButton(m_leftPanel, QStringLiteral("Command3"), QStringLiteral("&V 查看记录"), song12b,
                            QStringLiteral("查看或导出历次考试成绩"));
    place(m_recordsButton, 120, 6780, 2415, 435);
    m_exitButton = makeButton(m_leftPanel, QStringLiteral("Command6"), QStringLiteral("&Q 退出系统"), song12b);
    place(m_exitButton, 120, 7320, 2415, 435);
    for (QPushButton* b : {m_rangeButton, m_exportButton, m_recordsButton, m_exitButton})
        setButtonColor(b, core::color::kPaleGreen);

    m_browseSpeed = new QScrollBar(Qt::Vertical, this);
    m_browseSpeed->setObjectName(QStringLiteral("VScroll1"));
    m_browseSpeed->setRange(1, 20);
    m_browseSpeed->setValue(5);
    m_browseSpeed->setSingleStep(1);
    m_browseSpeed->setPageStep(1);
    m_browseSpeed->setFocusPolicy(Qt::StrongFocus); // it must be able to lose the focus (caption rule)
    m_browseSpeed->setAccessibleName(QStringLiteral("浏览速度"));
    place(m_browseSpeed, 2880, 420, 255, 7755);
    m_browseSpeed->hide();

    m_questionDisplay = new QTextEdit(this);
    m_questionDisplay->setObjectName(QStringLiteral("Text3"));
    m_questionDisplay->setReadOnly(true);
    m_questionDisplay->setAcceptRichText(false);
    m_questionDisplay->setFont(song12b);
    m_questionDisplay->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_questionDisplay->setAccessibleName(QStringLiteral("当前题目"));
    place(m_questionDisplay, 3120, 360, 8055, 3615);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Pic2"));
    m_picture->setFrameShape(QFrame::NoFrame);
    m_picture->setAccessibleName(QStringLiteral("题目图片"));
    place(m_picture, 9600, 2700, 1050, 1050);
    m_picture->hide();

    m_sheetCaption = makeLabel(this, QStringLiteral("Label4"), QStringLiteral("答题区"), song12, true);
    place(m_sheetCaption, 3120, 4080, 8055, 315);

    m_answerSheet = new core::TextGrid(this);
    m_answerSheet->setTable(&m_session->sheet());
    m_answerSheet->setObjectName(QStringLiteral("DTK"));
    m_answerSheet->setAccessibleName(QStringLiteral("答题区"));
    core::setupDtk(*m_answerSheet);
    // The sheet's width keeps room for its scroll bar; showing the bar always lets the ten
    // columns and the bar fill the sheet.
    m_answerSheet->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_answerSheet->clearSelection(); // only the yellow current cell marks where the user is
    place(m_answerSheet, 3120, 4380, 8055, 2055);

    m_recordsTable = new core::TextGrid(this);
    m_recordsTable->setObjectName(QStringLiteral("CKJL"));
    m_recordsTable->setAccessibleName(QStringLiteral("考试记录"));
    setupRecordsTable(*m_recordsTable->table());
    setupRecordsView(*m_recordsTable);
    place(m_recordsTable, 3120, 6540, 8055, 1575);
    m_recordsTable->hide();


    m_clockTimer = new QTimer(this);
    m_clockTimer->setObjectName(QStringLiteral("Timer1"));
    m_clockTimer->setInterval(100);

    m_recordsMenu = new QMenu(QStringLiteral("弹出菜单"), this);
    m_recordsMenu->setObjectName(QStringLiteral("mnu_popup"));
    QAction* output = m_recordsMenu->addAction(QStringLiteral("&O导出全部记录"));
    output->setObjectName(QStringLiteral("mnu_output"));
    QAction* delall = m_recordsMenu->addAction(QStringLiteral("&A清除全部记录"));
    delall->setObjectName(QStringLiteral("mnu_delall"));
    QAction* delcur = m_recordsMenu->addAction(QStringLiteral("&C删除当前记录"));
    delcur->setObjectName(QStringLiteral("mnu_delcur"));
    m_recordsMenu->setEnabled(false);
    connect(output, &QAction::triggered, this, &MainWindow::exportRecords);
    connect(delall, &QAction::triggered, this, &MainWindow::deleteAllRecords);
    connect(delcur, &QAction::triggered, this, &MainWindow::deleteCurrentRecord);

}

void MainWindow::connectControls()
{
    connect(m_helpButton, &QPushButton::clicked, this, [this] { openHelp(kHelpFile); });
    connect(m_referenceButton, &QPushButton::clicked, this, [this] { openHelp(kReferenceFile); });
    connect(m_exitButton, &QPushButton::clicked, this, &MainWindow::askExit);
    connect(m_rangeButton, &QPushButton::clicked, this, &MainWindow::showRangeWindow);
    connect(m_recordsButton, &QPushButton::clicked, this, &MainWindow::toggleRecordsView);
    connect(m_exportButton, &QPushButton::clicked, this, &MainWindow::exportPaper);
    connect(m_previousButton, &QPushButton::clicked, this, &MainWindow::previous);
    connect(m_nextButton, &QPushButton::clicked, this, &MainWindow::next);
    connect(m_handInButton, &QPushButton::clicked, this, &MainWindow::handIn);
    for (int i = 0; i < 3; ++i)
        connect(m_answerButtons[size_t(i)], &QPushButton::clicked, this, [this, i] { answer(i); });
    for (int m = 0; m < 4; ++m) {
        connect(m_paperModeOptions[size_t(m)], &QRadioButton::toggled, this, [this, m](bool on) {
            if (on)
                paperModeClick(m);
        });
    }
    for (int i = 0; i < 3; ++i) {
        connect(m_answerModeOptions[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                chooseAnswerMode(i);
        });
    }
    // Every user choice of a set (mouse, arrow keys, wheel) arrives here; changes made by this
    // window's own code run the set choice themselves (chooseSet).
    connect(m_setList, &QComboBox::activated, this, [this](int) { setChoice(); });
    connect(m_browseSpeed, &QScrollBar::valueChanged, this,
            [this](int value) { m_answerModeOptions[1]->setText(core::numberText(static_cast<long long>(value)) + QStringLiteral("秒")); });

    connect(m_answerSheet, &core::TextGrid::leaveCell, this, &MainWindow::onLeaveCell);
    connect(m_answerSheet, &core::TextGrid::enterCell, this, &MainWindow::onEnterCell);
    connect(m_answerSheet, &core::TextGrid::rowColChange, this, &MainWindow::showQuestion);
    connect(m_recordsTable, &core::TextGrid::mouseUp, this, [this](int button) {
        if (button == 2)
            showRecordsPopup(QCursor::pos());
    });
    // The Menu key and Shift+F10 open the same menu at the current record.
    connect(m_recordsTable, &core::TextGrid::menuKeyPressed, this, [this] { showRecordsPopup(m_recordsTable->currentCellGlobalPos()); });
    connect(m_clockTimer, &QTimer::timeout, this, &MainWindow::tick);

}

// ---- Layout -------------------------------------------------------------------------------------

void MainWindow::layoutWindow()
{
    if (isMinimized())
        return;
    // The window's outer size, frame included, is what the margins below were measured against.
    const QRect outer = frameGeometry();
    const float windowWidth = float(core::pixelsToTwips(outer.width()));
    const float windowHeight = float(core::pixelsToTwips(outer.height()));

    setLeft(m_helpButton, windowWidth - 2.0f * width(m_helpButton) - 200.0f);
    setLeft(m_referenceButton, left(m_helpButton) + width(m_helpButton) + 30.0f);

    const float rightLeft = left(m_leftPanel) + width(m_leftPanel) + 350.0f;
    setLeft(m_questionCaption, rightLeft);
    if (windowWidth - left(m_questionCaption) > 260.0f)
        setWidth(m_questionCaption, windowWidth - left(m_questionCaption) - 260.0f);
    for (QWidget* c : {static_cast<QWidget*>(m_questionDisplay), static_cast<QWidget*>(m_sheetCaption), static_cast<QWidget*>(m_answerSheet)}) {
        setLeft(c, left(m_questionCaption));
        setWidth(c, width(m_questionCaption));
    }

    if (windowHeight - top(m_leftPanel) > 600.0f)
        setHeight(m_leftPanel, windowHeight - top(m_leftPanel) - 600.0f);

    setHeight(m_questionDisplay, 0.45f * height(m_leftPanel));
    setTop(m_sheetCaption, top(m_questionDisplay) + height(m_questionDisplay) + 60.0f);
    setTop(m_answerSheet, top(m_sheetCaption) + height(m_sheetCaption));
    const float sheetRoom = top(m_leftPanel) + height(m_leftPanel) - top(m_answerSheet);
    if (sheetRoom > 30.0f)
        setHeight(m_answerSheet, sheetRoom - 30.0f);

    setTop(m_browseSpeed, top(m_questionDisplay));
    setHeight(m_browseSpeed, height(m_leftPanel) - 80.0f);

    placePicture();
    sizeSheetCells();
    place(m_recordsTable, left(m_answerSheet), top(m_answerSheet), width(m_answerSheet), height(m_answerSheet));
    layoutLeftPanel();
}

void MainWindow::sizeSheetCells()
{
    float w = (width(m_answerSheet) - 350.0f) / 10.0f;
    if (w < 15.0f)
        w = 15.0f;
    const int colWidth = int(core::roundHalfEven(double(w)));
    for (int c = 0; c < 10 && c < m_answerSheet->cols(); ++c) {
        m_answerSheet->setColWidth(c, colWidth);
        m_answerSheet->setColAlignment(c, Qt::AlignCenter);
    }
    // Up to 11 rows the answer rows share the sheet's height; a sheet without answer rows or too
    // low for any keeps the ordinary minimum.
    int minimum = 360;
    const int rows = m_answerSheet->rows();
    const float h = height(m_answerSheet);
    if (rows < 12 && h > 140.0f && rows > 1) {
        const float share = (h - 240.0f) / float(rows - 1);
        if (share >= 1.0f)
            minimum = int(core::roundHalfEven(double(share)));
    }
    m_answerSheet->setRowHeightMin(minimum);
}

void MainWindow::layoutLeftPanel()
{
    float g = (height(m_leftPanel) - 6900.0f) / 29.0f;
    if (g < 15.0f)
        g = 15.0f;
    setTop(m_progressLabel, 3.0f * g + 120.0f);
    setTop(m_clockLabel, top(m_progressLabel) + height(m_progressLabel) + g);
    setTop(m_answerButtons[0], top(m_clockLabel) + height(m_clockLabel) + 2.0f * g);
    setTop(m_answerButtons[1], top(m_answerButtons[0]) + height(m_answerButtons[0]) + 2.0f * g);
    setTop(m_answerButtons[2], top(m_answerButtons[1]) + height(m_answerButtons[1]) + 2.0f * g);
    setTop(m_previousButton, top(m_answerButtons[0]));
    setTop(m_nextButton, top(m_answerButtons[1]));
    setTop(m_handInButton, top(m_answerButtons[2]));
    setTop(m_candidatePanel, top(m_answerButtons[2]) + height(m_answerButtons[2]) + 4.0f * g);
    setTop(m_paperPanel, top(m_candidatePanel) + height(m_candidatePanel) + 4.0f * g);
    setTop(m_rangeButton, top(m_paperPanel) + height(m_paperPanel) + 4.0f * g);
    setTop(m_exportButton, top(m_rangeButton) + height(m_rangeButton) + 2.0f * g);
    setTop(m_recordsButton, top(m_exportButton) + height(m_exportButton) + 2.0f * g);
    setTop(m_exitButton, top(m_recordsButton) + height(m_recordsButton) + 2.0f * g);
}

// The least outer size at which every control keeps its room: the left panel's stack with its
// gaps at their least (15 twips) above the frame's margins, and a display wide enough that a
// picture at its lower right never reaches over the panel. A screen smaller than that (a large
// scale factor) still gets the whole window.
void MainWindow::applyMinimumSize()
{
    constexpr float kMinimumWidth = 8000.0f; // twips: the panel, and 4,555 for display and sheet
    const float panel = 6900.0f + 29.0f * 15.0f; // Frame2's height where the gaps reach 15
    const float minimumHeight = top(m_leftPanel) + panel + 600.0f;
    const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize(0, 0);
    QSize least = QSize(core::twipsToPixels(kMinimumWidth), core::twipsToPixels(minimumHeight)) - frame;
    if (const QScreen* s = screen())
        least = least.boundedTo(s->availableGeometry().size() - frame);
    setMinimumSize(least.expandedTo(QSize(1, 1)));
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutWindow();
}

void MainWindow::showEvent(QShowEvent* event)
{
    applyMinimumSize();
    if (!property("tolvaneCentred").toBool()) {
        setProperty("tolvaneCentred", true);
        if (QScreen* screen = this->screen()) {
            // Centred; a screen smaller than the window (large scale factors) gets the window
            // shrunk to it, and the layout spreads the controls over what there is.
            const QRect avail = screen->availableGeometry();
            const QSize frame = frameGeometry().size() - size();
            const QSize fitted = size().boundedTo(avail.size() - frame);
            if (fitted != size())
                resize(fitted);
            const QPoint corner = avail.center() - QPoint(fitted.width() / 2, fitted.height() / 2);
            move(std::max(corner.x(), avail.left()), std::max(corner.y(), avail.top()));
        }
    }
    QWidget::showEvent(event);
    layoutWindow();
}

void MainWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        layoutWindow();
}

// ---- Keys, exit, help, range window ----------------------------------------------------------------

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Every key press, from the keyboard or from a test, first asks the focused control
        // whether it takes the key itself; that question comes once per press, before the press
        // is delivered. It marks the one delivery that may act: a press that a control passes on
        // to its parents, perhaps long after, when the action's own loop (a dialog, the hand-in
        // sweep, the export) has returned and its key has come up, is the same press.
        auto* target = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (target && target->window() == this
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            m_keyPending = true;
        break;
    }
    case QEvent::KeyPress: {
        auto* target = qobject_cast<QWidget*>(watched);
        if (!target || target->window() != this || !m_keyPending)
            break;
        m_keyPending = false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            break; // Alt+letter is the buttons' own access key
        const QString typed = key->text();
        if (typed.size() != 1)
            break;
        // In a box the user types into, a letter is only a letter.
        if (textEntryHasFocus() || qobject_cast<QLineEdit*>(target)
            || (qobject_cast<QComboBox*>(target) && static_cast<QComboBox*>(target)->isEditable()))
            break;
        handleShortcut(typed.at(0).toUpper());
        break; // the character still reaches the control
    }
    case QEvent::MouseButtonDblClick:
        for (int m = 0; m < 4; ++m) {
            if (watched == m_paperModeOptions[size_t(m)] && m_paperModeOptions[size_t(m)]->isEnabled()) {
                paperModeClick(m);
                return true;
            }
        }
        break;
    case QEvent::FocusOut:
        if (watched == m_browseSpeed)
            m_answerModeOptions[1]->setText(QStringLiteral("浏览"));
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool MainWindow::textEntryHasFocus() const
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != this)
        return false;
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus))
        return true;
    if (auto* combo = qobject_cast<QComboBox*>(focus))
        return combo->isEditable();
    if (auto* edit = qobject_cast<QTextEdit*>(focus))
        return !edit->isReadOnly();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(focus))
        return !edit->isReadOnly();
    return false;
}

bool MainWindow::handleShortcut(QChar ch)
{
    switch (ch.unicode()) {
    case 'A':
    case 'B':
    case 'C': {
        const int i = ch.unicode() - 'A';
        if (m_answerButtons[size_t(i)]->isEnabled())
            answer(i);
        return true;
    }
    case 'U':
        previous();
        return true;
    case 'D':
        next();
        return true;
    case 'E':
        if (m_handInButton->isEnabled())
            handIn();
        return true;
    case 'F':
        if (m_rangeButton->isEnabled())
            showRangeWindow();
        return true;
    case 'O':
        if (m_exportButton->isEnabled())
            m_exportButton->click();
        return true;
    case 'V':
        if (m_recordsButton->isEnabled())
            toggleRecordsView();
        return true;
    case 'Q':
        askExit();
        return true;
    default:
        return false;
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    askExit();
}

void MainWindow::askExit()
{
    if (platform::message(this, QStringLiteral("确定要退出系统吗?"), QMessageBox::Ok | QMessageBox::Cancel,
                          QMessageBox::Question)
        != QMessageBox::Ok)
        return;
    // Every file has been written when its own step ran; the start-up stops the program.
    emit exitConfirmed();
}

void MainWindow::openHelp(const QString& relative)
{
    const QString path = platform::appPath(relative);
    // A missing help file is simply not opened: the program reports nothing of its own.
    if (QFileInfo::exists(path))
        platform::openDocument(path);
}

void MainWindow::showRangeWindow()
{
    emit rangeWindowRequested();
    setButtonColor(m_rangeButton, core::color::kRed);
}

void MainWindow::rebuildPaper()
{
    paperModeClick(paperMode());
}

void MainWindow::rangeWindowHidden()
{
    setButtonColor(m_rangeButton, core::color::kPaleGreen);
}

void MainWindow::setCandidate(const std::optional<QString>& name, const std::optional<QString>& vehicleClass,
                              const std::optional<QString>& idCode)
{
    if (name)
        m_candidateName->setText(*name);
    if (vehicleClass)
        m_vehicleClass->setEditText(*vehicleClass);
    if (idCode)
        m_candidateId->setText(*idCode);
}

void MainWindow::setButtonColor(QPushButton* button, std::uint32_t color)
{
    core::paintButton(button, color);
}

void MainWindow::setLabelColor(QLabel* label, std::uint32_t color)
{
    core::paintText(label, color);
}

// ---- Load and operating mode -------------------------------------------------------------------

void MainWindow::load()
{
    setupSheet();
    m_session->setScoreText(QString());
    chooseSet(0);
    m_session->resetPaperState();
    showQuestion();
    m_bank.countcats();
    paperModeClick(0);
    loadRecords();
    applyOperatingMode();
    m_room = room::Station::fromAppFolder();
    if (m_room)
        connect(m_room.get(), &room::Station::problem, this,
                [this](const QString& text) { platform::message(this, text, QMessageBox::Ok, QMessageBox::Warning); });
    m_clockTimer->start();
}

void MainWindow::setupSheet()
{
    m_answerSheet->setRows(11);
    m_answerSheet->setRowHeight(0, 0);
    m_session->numberSheet();
    m_answerSheet->setRow(1);
    m_answerSheet->setCol(0);
}

void MainWindow::enableRecordsPopup()
{
    m_recordsMenuEnabled = true;
    m_recordsMenu->setEnabled(true);
}

void MainWindow::loadRecords()
{
    // Only the administration mode's view shows the records; the other modes never hold them, and
    // their hand-ins are added to the file as it is.
    m_savedRecords.clear();
    if (m_mode != core::OperatingMode::Administration)
        return;
    const core::store::Result read = loadRecordsThroughStore(*m_recordsTable->table());
    if (!read.ok) {
        platform::message(this, recordsReadFailureText(read.error), QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    m_savedRecords.setTable(*m_recordsTable->table());
}

void MainWindow::applyOperatingMode()
{
    using core::OperatingMode;
    const QString base = QStringLiteral("Tolvane考试系统 ");
    switch (m_mode) {
    case OperatingMode::Study:
        setWindowTitle(base + QStringLiteral("学习模式"));
        m_recordsButton->setEnabled(false);
        break;
    case OperatingMode::Exam:
        setWindowTitle(base + QStringLiteral("考试模式"));
        m_recordsButton->setEnabled(false);
        m_rangeButton->setEnabled(false);
        if (m_answerModeOptions[2]->isChecked())
            chooseAnswerMode(2);
        else
            m_answerModeOptions[2]->setChecked(true);
        for (QRadioButton* o : m_answerModeOptions)
            o->setEnabled(false);
        m_setList->setEnabled(false);
        if (m_paperModeOptions[1]->isChecked())
            paperModeClick(1);
        else
            m_paperModeOptions[1]->setChecked(true);
        for (QRadioButton* o : m_paperModeOptions)
            o->setEnabled(false);
        m_vehicleClass->setEnabled(false);
        m_candidateName->setEnabled(false);
        m_candidateId->setEnabled(false);
        break;
    case OperatingMode::Administration:
        setWindowTitle(base + QStringLiteral("管理模式"));
        break;
    }
}

} // namespace exam
