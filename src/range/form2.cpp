/*
 * Lets the user choose which questions of the bank a paper may draw on, with a category table on
 * the left, a question table on the right, a find box, a row of buttons and a popup menu that
 * select, exclude, invert or filter the select marks. The selected count is kept as text in
 * m_label3Tag and shown in Label3; operations change marks in the grids and then either recount
 * with autocal or adjust the stored count. readsets fills the marks from the settings file and
 * writesets stores them back. backupMarks copies the marks into hidden backup columns on each
 * programmatic show and whenever focus comes back from another program window, so cancel can
 * restore them. The layout is recomputed in twips from the outer window size on every resize,
 * restore and show.
 */
#include "form2.h"

#include "core/fieldreader.h"
#include "core/numbers.h"
#include "core/platform.h"
#include "core/questiontables.h"
#include "core/textcodec.h"
#include "core/textfile.h"
#include "core/textgrid.h"
#include "core/units.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>

namespace range {

// The settings file path, resolved against the application path by platform::appPath in both
// readsets and writesets.
const QString kRangeSettingsPath = QStringLiteral("\\docdata\\Tolvane考试范围设置.dat");

namespace {

// Where the window system reports no frame (no window manager), the layout still reckons with the
// borders and title bar of an ordinary sizable window, so the margins come out as designed.
constexpr int kNominalFrameWidth = 120;
constexpr int kNominalFrameHeight = 450;

// Label3 shows this prefix followed by the stored count text; the constructor shows 1102 until a
// count is first stored.
const QString kCountPrefix = QStringLiteral("选中题数:");
// Command8 goes back to kFindCaption whenever the find text changes and shows kFindNextCaption
// after a hit, so the same button continues from the row found.
const QString kFindCaption = QStringLiteral("查 找");
const QString kFindNextCaption = QStringLiteral("继续查找");

// The colour is set on a copy of the widget's palette; without autoFillBackground the colour would
// not be painted behind plain widgets and labels.
void paintBackground(QWidget* w, std::uint32_t color, QPalette::ColorRole role = QPalette::Window)
{
    QPalette p = w->palette();
    p.setColor(role, core::vbColor(color));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// Also true for an empty text, since all_of over no characters holds; readsets relies on that to
// let the file fill empty difficulty cells.
bool isBlankText(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar ch) { return ch == u' '; });
}

// An empty text contains nothing; an empty search text is in every non-empty text.
bool holds(const QString& text, const QString& needle)
{
    return !text.isEmpty() && text.contains(needle, Qt::CaseInsensitive);
}

// Codes match on their first four characters, e.g. a question code starting "0102" falls under any
// category code starting "0102".
bool sameCategory(const QString& questionCode, const QString& categoryCode)
{
    return questionCode.left(4) == categoryCode.left(4);
}

// A code whose third and fourth characters are "00" marks a group row; toggleCategory then marks
// every following category that shares its first character.
bool isGroupCode(const QString& code)
{
    return code.mid(2, 2) == QStringLiteral("00");
}

// Fields are written bare. Only a text the reader would split or unwrap (a comma, a line break, a
// leading quote) is put in quotes, so every later line still lands on its own row.
QString fieldText(const QString& text)
{
    // For example a,b becomes "a,b" and x"y,z becomes "xy,z": inner quotes are dropped rather than
    // doubled, so a quoted field never holds a quote.
    if (!text.contains(u',') && !text.contains(u'\r') && !text.contains(u'\n') && !text.startsWith(u'"'))
        return text;
    QString inner = text;
    inner.remove(u'"');
    return u'"' + inner + u'"';
}

} // namespace

Form2::Form2(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_tatil(new core::TextGrid(this))
    , m_dctk(new core::TextGrid(this))
    , m_label1(new QLabel(QStringLiteral("题目设置"), this))
    , m_label2(new QLabel(QStringLiteral("逐项设置"), this))
    , m_label3(new QLabel(kCountPrefix + QStringLiteral("1102"), this))
    , m_text1(new QLineEdit(this))
    , m_command8(new QPushButton(kFindCaption, this))
    , m_picture1(new QWidget(this))
    , m_popup(new QMenu(this))
{
    // The order matters: connectEvents finds the buttons by object name under Picture1, so
    // buildControls must have made them first, and the explicit layoutControls gives each control
    // its place before the first show.
    buildControls();
    buildPopup();
    connectEvents();
    resize(core::twipsToPixels(10515), core::twipsToPixels(6330));
    layoutControls();
}

Form2::~Form2() = default;

void Form2::buildControls()
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("出题范围设置"));
    // This replaces the flags given to the constructor; Qt::Window is kept so the form stays a
    // top-level window.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setFont(core::vbFont(QStringLiteral("宋体"), 9));
    paintBackground(this, core::color::kLightYellow);

    m_tatil->setObjectName(QStringLiteral("tatil"));
    m_dctk->setObjectName(QStringLiteral("dctk"));
    // Screen readers name the two tables by what they hold.
    m_tatil->setAccessibleName(QStringLiteral("题库分类"));
    m_dctk->setAccessibleName(QStringLiteral("题库题目"));
    core::setupTatil(*m_tatil);
    core::setupDctk(*m_dctk);
    // A zero width hides the number, count and backup columns of the category table and the backup
    // column of the question table; their cells still hold data read and written through
    // textMatrix.
    for (int c : {core::CNumber, core::CCount, core::CBackup})
        m_tatil->setColWidth(c, 0);
    m_dctk->setColWidth(core::QBackup, 0);
    m_tatil->setToolTip(QStringLiteral("双击左键进行选择或排除"));
    m_dctk->setToolTip(QStringLiteral("双击左键进行选择或排除,右键调菜单"));

    const QFont labelFont = core::vbFont(QStringLiteral("宋体"), 10.5);
    // All three labels share the font, centring and background; Label3 then gets the bold variant.
    for (auto [label, name] : {std::pair{m_label1, "Label1"}, std::pair{m_label2, "Label2"}, std::pair{m_label3, "Label3"}}) {
        label->setObjectName(QString::fromLatin1(name));
        label->setAlignment(Qt::AlignCenter);
        label->setFont(labelFont);
        paintBackground(label, core::color::kLightYellow);
    }
    m_label3->setFont(core::vbFont(QStringLiteral("宋体"), 10.5, true));
    m_label3->raise(); // it lies over the left end of Label2

    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->setFont(core::vbFont(QStringLiteral("宋体"), 12));
    m_text1->setToolTip(QStringLiteral("在此输入要查找的字符串"));
    paintBackground(m_text1, core::color::kLightGreen, QPalette::Base);

    m_command8->setObjectName(QStringLiteral("Command8"));
    m_command8->setFont(core::vbFont(QStringLiteral("宋体"), 10.5, true));
    m_command8->setToolTip(QStringLiteral("查找下一个含有指定字符串的题目"));
    paintBackground(m_command8, core::color::kLightGreen, QPalette::Button);

    m_picture1->setObjectName(QStringLiteral("Picture1"));
    paintBackground(m_picture1, core::color::kLightYellow);
    struct ButtonDef {
        const char* name;
        const char* caption;
        int left;
        const char* tip;
    };
    // Left edges in twips step by 840 from 120 inside Picture1 and each button is 800 wide,
    // leaving a 40-twip gap; the & before a letter makes it the button's mnemonic.
    const ButtonDef buttons[] = {
        {"Command3", "&A全　选", 120, nullptr},
        {"Command4", "&N全不选", 960, nullptr},
        {"Command5", "&B反　选", 1800, nullptr},
        {"Command6", "&S选择题", 2640, "只保留已选题中的选择题"},
        {"Command7", "&K判断题", 3480, "只保留已选题中的判断题"},
        {"Command2", "&C取　消", 4320, nullptr},
        {"Command1", "&Y确　定", 5160, nullptr},
    };
    for (const ButtonDef& def : buttons) {
        auto* b = new QPushButton(QString::fromUtf8(def.caption), m_picture1);
        b->setObjectName(QString::fromLatin1(def.name));
        if (def.tip)
            b->setToolTip(QString::fromUtf8(def.tip));
        b->setAutoDefault(false);
        // The captions are as wide as the designed buttons: only a slim frame fits around them.
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 1px; }"));
        place(b, {def.left, 60, 800, 375});
    }
}

void Form2::buildPopup()
{
    m_popup->setObjectName(QStringLiteral("mnu_popup"));
    m_popup->setTitle(QStringLiteral("弹出菜单"));
    // Each action gets an object name and calls its Form2 slot, taking no arguments, when
    // triggered.
    auto add = [this](const char* name, const char* caption, void (Form2::*op)()) {
        QAction* a = m_popup->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, op);
    };
    add("mnu_ND", "难点题", &Form2::toggleDifficult);
    add("mnu_SelectY", "选中", &Form2::selectBlock);
    add("mnu_SelectN", "排除", &Form2::excludeBlock);
    m_popup->addSeparator()->setObjectName(QStringLiteral("mnu_01"));
    add("mnu_SelectAll", "全选", &Form2::selectAll);
    add("mnu_SelectNone", "全不选", &Form2::selectNone);
    add("mnu_BackSelect", "返选", &Form2::invertSelection);
    add("mnu_SelectXZ", "只选选择题", &Form2::keepMultipleChoice);
    add("mnu_SelectPD", "只选判断题", &Form2::keepTrueFalse);
}

void Form2::connectEvents()
{
    // Only the current cell is painted yellow; the cell being left goes back to the window colour.
    for (core::TextGrid* grid : {m_tatil, m_dctk}) {
        connect(grid, &core::TextGrid::enterCell, grid, [grid] { grid->setCellBackColor(core::color::kYellow); });
        connect(grid, &core::TextGrid::leaveCell, grid, [grid] { grid->setCellBackColor(core::kSysWindowBackground); });
    }
    // A double-click or any key on the question table flips the current question's mark; the typed
    // character itself is ignored.
    connect(m_dctk, &core::TextGrid::dblClick, this, &Form2::toggleQuestion);
    connect(m_dctk, &core::TextGrid::keyPress, this, [this](QChar) { toggleQuestion(); });
    // Only mouse button code 2 opens the popup menu at the cursor; other buttons do nothing here.
    connect(m_dctk, &core::TextGrid::mouseUp, this, [this](int button) {
        if (button == 2)
            showPopup();
    });
    // Moving in the category table scrolls the question table to that category's first question,
    // which markcategory later uses as its starting row.
    connect(m_tatil, &core::TextGrid::rowColChange, this, &Form2::followCategory);
    connect(m_tatil, &core::TextGrid::dblClick, this, &Form2::toggleCategory);
    connect(m_tatil, &core::TextGrid::keyPress, this, [this](QChar) { toggleCategory(); });

    connect(m_text1, &QLineEdit::textChanged, this, [this] { m_command8->setText(kFindCaption); });
    connect(m_command8, &QPushButton::clicked, this, &Form2::search);

    auto button = [this](const char* name) { return m_picture1->findChild<QPushButton*>(QString::fromLatin1(name)); };
    connect(button("Command3"), &QPushButton::clicked, this, &Form2::selectAll);
    connect(button("Command4"), &QPushButton::clicked, this, &Form2::selectNone);
    connect(button("Command5"), &QPushButton::clicked, this, &Form2::invertSelection);
    connect(button("Command6"), &QPushButton::clicked, this, &Form2::keepMultipleChoice);
    connect(button("Command7"), &QPushButton::clicked, this, &Form2::keepTrueFalse);
    connect(button("Command2"), &QPushButton::clicked, this, &Form2::cancel);
    connect(button("Command1"), &QPushButton::clicked, this, &Form2::ok);

    // Focus changes across the whole application are watched, so a return to this window from
    // another program window takes a new backup of the marks.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &Form2::onFocusWindowChanged);
}

// ---- selected count ------------------------------------------------------------------------

int Form2::selectedCount() const
{
    // The count is parsed back from the text stored by storeCount, so the label and the count
    // cannot disagree.
    return int(core::leadingNumber(m_label3Tag));
}

void Form2::setSelectedCount(int count)
{
    storeCount(count);
}

// Negative counts are clamped to 0: a toggle that takes a stored 0 down to -1 stores 0.
void Form2::storeCount(long long count)
{
    m_label3Tag = core::numberText(std::max(0LL, count));
    refreshCountCaption();
}

void Form2::refreshCountCaption()
{
    m_label3->setText(kCountPrefix + m_label3Tag);
}

// ---- range settings file ---------------------------------------------------------------------

void Form2::readsets()
{
    // Row 0 of each grid is the heading, so questions run from 1 to lastQuestion and categories
    // from 1 to lastCategory.
    const int lastQuestion = m_dctk->rows() - 1;
    const int lastCategory = m_tatil->rows() - 1;
    const QString path = platform::appPath(kRangeSettingsPath);
    const bool exists = QFile::exists(path);
    core::ReadResult file;
    if (exists)
        file = core::readWholeFile(path);
    if (!exists || !file.ok) {
        // First run (or a file that cannot be read): every question is selected.
        if (exists)
            platform::message(this,
                              QStringLiteral("无法读取考试范围设置文件：\n%1\n\n原因：%2\n\n本次按全部题目选中处理。")
                                  .arg(path, file.error),
                              QMessageBox::Ok, QMessageBox::Warning);
        // Every question row gets the select mark and the count becomes the number of question
        // rows; category marks are left as they are.
        for (int r = 1; r <= lastQuestion; ++r)
            m_dctk->setTextMatrix(r, core::QSelect, core::kSelectMark);
        storeCount(lastQuestion);
        return;
    }

    // Each record is read as three fields from the decoded text: an id, then two values whose
    // meaning depends on whether the id starts with C.
    core::FieldReader reader(core::decodeText(file.bytes));
    int c = 0;
    int t = 0;
    long long count = 0;
    QStringList fields;
    while (!reader.atEnd()) {
        // A file that ends inside a line still gives the fields it has; the missing ones are empty.
        if (!reader.readRecord(3, fields)) {
            while (fields.size() < 3)
                fields.append(QString());
        }
        const QString& a = fields[0];
        const QString& b = fields[1];
        const QString& d = fields[2];
        // Rows are filled by position, not by the number after the letter: the n-th C line goes to
        // category row n and the n-th other line to question row n.
        if (a.startsWith(u'C')) {
            // Lines beyond the table's rows have no row to go to.
            if (c + 1 <= lastCategory)
                m_tatil->setTextMatrix(c + 1, core::CSelect, b);
            ++c;
        } else {
            if (t + 1 <= lastQuestion) {
                const int row = t + 1;
                // Only an empty or all-space difficulty cell takes the file's value, so content
                // already in the cell stays.
                if (isBlankText(m_dctk->textMatrix(row, core::QDifficult)))
                    m_dctk->setTextMatrix(row, core::QDifficult, b);
                m_dctk->setTextMatrix(row, core::QSelect, d);
                // Any non-empty select field is counted, whatever its text, while autocal counts
                // only the exact select mark.
                if (!d.isEmpty())
                    ++count;
            }
            ++t;
        }
    }
    storeCount(count);
}

bool Form2::writesets()
{
    core::GbkLineWriter out;
    // Each category row becomes C<row>,select,count and each question row
    // T<row>,difficulty,select; readsets takes back the second field of a C line and the second
    // and third of a T line in that order.
    for (int j = 1; j < m_tatil->rows(); ++j)
        out.addLine(u'C' + QString::number(j) + u',' + fieldText(m_tatil->textMatrix(j, core::CSelect)) + u','
                    + fieldText(m_tatil->textMatrix(j, core::CCount)));
    for (int j = 1; j < m_dctk->rows(); ++j)
        out.addLine(u'T' + QString::number(j) + u',' + fieldText(m_dctk->textMatrix(j, core::QDifficult)) + u','
                    + fieldText(m_dctk->textMatrix(j, core::QSelect)));
    const QString path = platform::appPath(kRangeSettingsPath);
    // The whole file is written in one step; on failure a warning is shown and false returned,
    // while the marks in the grids stay as they are.
    const core::WriteResult result = core::writeFileAtomic(path, out.bytes());
    if (!result.ok) {
        platform::message(this,
                          QStringLiteral("无法保存考试范围设置文件：\n%1\n\n原因：%2\n\n当前的选题在本次运行中仍然有效，但没有存盘。")
                              .arg(path, result.error),
                          QMessageBox::Ok, QMessageBox::Warning);
    }
    return result.ok;
}

void Form2::countcats()
{
    core::countcats(*m_tatil, *m_dctk);
}

// ---- selection operations --------------------------------------------------------------------

Form2::Block Form2::selrange() const
{
    // row is where the selection began and rowSel where it ended; a selection dragged upward has
    // rowSel above row, so they are swapped, e.g. 9 and 4 give the block 4..9.
    Block b{m_dctk->row(), m_dctk->rowSel()};
    if (b.last < b.first)
        std::swap(b.first, b.last);
    return b;
}

void Form2::autocal()
{
    // Only exact select marks in question rows are counted; category marks are not counted.
    long long count = 0;
    for (int r = 1; r < m_dctk->rows(); ++r) {
        if (m_dctk->textMatrix(r, core::QSelect) == core::kSelectMark)
            ++count;
    }
    storeCount(count);
}

void Form2::toggleQuestion()
{
    const int r = m_dctk->row();
    // The heading row or a row past the end is ignored.
    if (r < 1 || r >= m_dctk->rows())
        return;
    // The count is adjusted, not recounted.
    long long count = selectedCount();
    // Any text other than the select mark counts as unselected and is replaced by the mark.
    if (m_dctk->textMatrix(r, core::QSelect) != core::kSelectMark) {
        m_dctk->setTextMatrix(r, core::QSelect, core::kSelectMark);
        ++count;
    } else {
        m_dctk->setTextMatrix(r, core::QSelect, QString());
        --count;
    }
    storeCount(count);
}

void Form2::selectBlock()
{
    const Block b = selrange();
    for (int r = b.first; r <= b.last; ++r)
        m_dctk->setTextMatrix(r, core::QSelect, core::kSelectMark);
    autocal();
}

void Form2::excludeBlock()
{
    const Block b = selrange();
    for (int r = b.first; r <= b.last; ++r)
        m_dctk->setTextMatrix(r, core::QSelect, QString());
    autocal();
}

void Form2::toggleDifficult()
{
    const Block b = selrange();
    for (int r = b.first; r <= b.last; ++r) {
        const QString cell = m_dctk->textMatrix(r, core::QDifficult);
        // A confusable list from the bank is never overwritten.
        if (cell == core::kDifficultMark)
            m_dctk->setTextMatrix(r, core::QDifficult, QString());
        else if (cell.isEmpty())
            m_dctk->setTextMatrix(r, core::QDifficult, core::kDifficultMark);
    }
}

void Form2::selectAll()
{
    for (int r = 1; r < m_tatil->rows(); ++r)
        m_tatil->setTextMatrix(r, core::CSelect, core::kSelectMark);
    for (int r = 1; r < m_dctk->rows(); ++r)
        m_dctk->setTextMatrix(r, core::QSelect, core::kSelectMark);
    // The count is set straight to the number of question rows rather than recounted.
    storeCount(m_dctk->rows() - 1);
}

void Form2::selectNone()
{
    for (int r = 1; r < m_tatil->rows(); ++r)
        m_tatil->setTextMatrix(r, core::CSelect, QString());
    for (int r = 1; r < m_dctk->rows(); ++r)
        m_dctk->setTextMatrix(r, core::QSelect, QString());
    storeCount(0);
}

void Form2::invertSelection()
{
    auto flip = [](core::TextGrid* grid, int col) {
        for (int r = 1; r < grid->rows(); ++r)
            grid->setTextMatrix(r, col, grid->textMatrix(r, col) == core::kSelectMark ? QString() : core::kSelectMark);
    };
    flip(m_tatil, core::CSelect);
    flip(m_dctk, core::QSelect);
    // N minus the previous count, not a recount: the Tag is what the user last saw.
    storeCount(static_cast<long long>(m_dctk->rows() - 1) - selectedCount());
}

void Form2::keepMultipleChoice()
{
    for (int r = 1; r < m_dctk->rows(); ++r) {
        // Clears the mark on each selected question whose code has something other than "1" at
        // index 5, e.g. "010201" keeps its mark; unselected questions stay unselected.
        if (m_dctk->textMatrix(r, core::QCode).mid(5, 1) != QStringLiteral("1")
            && m_dctk->textMatrix(r, core::QSelect) == core::kSelectMark)
            m_dctk->setTextMatrix(r, core::QSelect, QString());
    }
    autocal();
}

void Form2::keepTrueFalse()
{
    for (int r = 1; r < m_dctk->rows(); ++r) {
        // Same rule as keepMultipleChoice with "2" as the character kept at index 5.
        if (m_dctk->textMatrix(r, core::QCode).mid(5, 1) != QStringLiteral("2")
            && m_dctk->textMatrix(r, core::QSelect) == core::kSelectMark)
            m_dctk->setTextMatrix(r, core::QSelect, QString());
    }
    autocal();
}

// ---- category operations ---------------------------------------------------------------------

void Form2::followCategory()
{
    // Only the first matching question is used; if no question shares the category's
    // four-character prefix, the question table stays where it was.
    const int r = m_tatil->row();
    if (r < 1 || r >= m_tatil->rows())
        return;
    const QString code = m_tatil->textMatrix(r, core::CCode);
    for (int q = 1; q < m_dctk->rows(); ++q) {
        if (sameCategory(m_dctk->textMatrix(q, core::QCode), code)) {
            m_dctk->setRow(q);
            m_dctk->setTopRow(q);
            return;
        }
    }
}

void Form2::toggleCategory()
{
    const int r = m_tatil->row();
    if (r < 1 || r >= m_tatil->rows())
        return;
    // The new mark is read back from the cell, so markgroup and markcategory receive exactly what
    // the category row now holds: the select mark or an empty string.
    const bool selected = m_tatil->textMatrix(r, core::CSelect) == core::kSelectMark;
    m_tatil->setTextMatrix(r, core::CSelect, selected ? QString() : core::kSelectMark);
    const QString mark = m_tatil->textMatrix(r, core::CSelect);
    if (isGroupCode(m_tatil->textMatrix(r, core::CCode)))
        markgroup(mark);
    else
        markcategory(r, mark);
    // A recount follows, since one category can change many question marks at once.
    autocal();
}

void Form2::markcategory(int categoryRow, const QString& mark)
{
    const QString code = m_tatil->textMatrix(categoryRow, core::CCode);
    // From the question table's current row down: the follow has put it on the category's first
    // question, so questions above a row the user moved to on purpose keep their marks.
    for (int q = std::max(1, m_dctk->row()); q < m_dctk->rows(); ++q) {
        // Cells already holding the mark are not rewritten.
        if (sameCategory(m_dctk->textMatrix(q, core::QCode), code) && m_dctk->textMatrix(q, core::QSelect) != mark)
            m_dctk->setTextMatrix(q, core::QSelect, mark);
    }
}

void Form2::markgroup(const QString& mark)
{
    // Runs from the group row to the end of the table; each row whose code begins with the same
    // first character and whose mark differs is set and has its questions marked, and rows with
    // another first character are skipped without ending the loop.
    const int current = m_tatil->row();
    const QString first = m_tatil->textMatrix(current, core::CCode).left(1);
    for (int i = current; i < m_tatil->rows(); ++i) {
        if (m_tatil->textMatrix(i, core::CCode).startsWith(first) && m_tatil->textMatrix(i, core::CSelect) != mark) {
            m_tatil->setTextMatrix(i, core::CSelect, mark);
            markcategory(i, mark);
        }
    }
}

// ---- search ----------------------------------------------------------------------------------

void Form2::search()
{
    // An empty find text matches any row with some text, since holds treats it as contained in
    // every non-empty text.
    const QString needle = m_text1->text();
    const int last = m_dctk->rows() - 1;
    if (last < 1)
        return;
    // The search starts below the current row, clamped to the last row: with row 5 of 5 current,
    // only row 5 is checked again. It never wraps to the top.
    const int start = std::min(m_dctk->row() + 1, last);
    for (int i = start; i <= last; ++i) {
        // The question text and options A to C are joined, so a hit in any of them finds the row.
        const QString joined = m_dctk->textMatrix(i, core::QText) + m_dctk->textMatrix(i, core::QOptionA)
            + m_dctk->textMatrix(i, core::QOptionB) + m_dctk->textMatrix(i, core::QOptionC);
        if (!holds(joined, needle))
            continue;
        m_dctk->setRow(i);
        m_dctk->setTopRow(i);
        int col = core::QText;
        // The later option wins: if both B and C hold the find text the cursor goes to C; with
        // none it stays on the question text column.
        for (int c : {core::QOptionA, core::QOptionB, core::QOptionC}) {
            if (holds(m_dctk->textMatrix(i, c), needle))
                col = c;
        }
        m_dctk->setCol(col);
        m_command8->setText(kFindNextCaption);
        return;
    }
}

// ---- window ----------------------------------------------------------------------------------

void Form2::backupMarks()
{
    // Copies the current marks into the hidden backup columns, which cancel copies back.
    for (int r = 1; r < m_tatil->rows(); ++r)
        m_tatil->setTextMatrix(r, core::CBackup, m_tatil->textMatrix(r, core::CSelect));
    for (int r = 1; r < m_dctk->rows(); ++r)
        m_dctk->setTextMatrix(r, core::QBackup, m_dctk->textMatrix(r, core::QSelect));
}

void Form2::ok()
{
    // With nothing selected a message is shown and the window stays open.
    if (selectedCount() == 0) {
        platform::message(this, QStringLiteral("你一道题也不选，无法继续进行！"));
    } else {
        hideWindow();
        emit paperRebuildRequested();
    }
    // The range is stored whatever the outcome, after the paper has been rebuilt.
    writesets();
}

void Form2::cancel()
{
    // Restores the marks from the last backupMarks and then recounts, so the count matches the
    // restored marks.
    for (int r = 1; r < m_tatil->rows(); ++r)
        m_tatil->setTextMatrix(r, core::CSelect, m_tatil->textMatrix(r, core::CBackup));
    for (int r = 1; r < m_dctk->rows(); ++r)
        m_dctk->setTextMatrix(r, core::QSelect, m_dctk->textMatrix(r, core::QBackup));
    autocal();
    hideWindow();
}

void Form2::hideWindow()
{
    // windowHidden follows every hide of the form through OK, cancel or the close box.
    hide();
    emit windowHidden();
}

void Form2::closeEvent(QCloseEvent* event)
{
    // The window lives for the whole run: the close box only hides it, marks as they are.
    event->ignore();
    hideWindow();
}

void Form2::showPopup()
{
    m_popup->popup(QCursor::pos());
}

void Form2::onFocusWindowChanged(QWindow* window)
{
    // Only the program's own windows count: leaving for another application (no focus window)
    // and coming back, or a message box or menu in between, takes no new backup.
    if (!window || window->type() != Qt::Window)
        return;
    // The previous program window is remembered, so a backup is taken only when focus arrives here
    // from a different window, not when this one is focused again.
    QWindow* previous = m_lastProgramWindow;
    m_lastProgramWindow = window;
    if (window == windowHandle() && previous != window)
        backupMarks();
}

void Form2::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore from minimized; they
    // take no backup, so cancel still returns to the marks of the last programmatic show.
    if (event->spontaneous())
        return;
    // The form is centred only on its first programmatic show; later shows keep the place it was
    // moved to.
    if (!m_placed) {
        m_placed = true;
        // Centred on the window that opened it (the main window), else on the screen.
        QWidget* owner = QApplication::activeWindow();
        // When this form itself is active or no window is, the screen's available area is used
        // instead, and with neither the form does not move.
        QRect area = owner && owner != this ? owner->frameGeometry() : QRect();
        if (area.isNull() && screen())
            area = screen()->availableGeometry();
        if (!area.isNull()) {
            QRect g = frameGeometry();
            g.moveCenter(area.center());
            move(g.topLeft());
        }
    }
    backupMarks();
    layoutControls();
    // Sized at last: a table scrolled sideways while it was still tiny opens at its left edge.
    for (core::TextGrid* grid : {m_tatil, m_dctk})
        grid->horizontalScrollBar()->setValue(0);
}

void Form2::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // layoutControls does nothing while minimized, so the layout is redone on the state change
    // that leaves minimized.
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        layoutControls();
}

void Form2::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

QSize Form2::outerSizeTwips() const
{
    // geometry is the client area and frameGeometry includes the frame; when they are equal the
    // window system reported no frame.
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const bool framed = frame.width() > client.width() || frame.height() > client.height();
    const int w = int(core::pixelsToTwips(framed ? frame.width() : client.width()));
    const int h = int(core::pixelsToTwips(framed ? frame.height() : client.height()));
    // For example a client of 10515 by 6330 twips with no reported frame gives an outer size of
    // 10635 by 6780.
    return framed ? QSize(w, h) : QSize(w + kNominalFrameWidth, h + kNominalFrameHeight);
}

void Form2::place(QWidget* widget, const Twips& r)
{
    widget->setGeometry(core::twipsRect(r.left, r.top, r.width, r.height));
}

void Form2::layoutControls()
{
    // Nothing is laid out while minimized.
    if (isMinimized())
        return;
    const QSize outer = outerSizeTwips();
    const int width = outer.width();
    const int height = outer.height();

    // The category table takes 40% of the outer width, rounded half to even, at most 4335 twips:
    // an outer width of 10000 gives 4000, one of 12000 gives 4800 and so 4335.
    m_tatilRect.width = std::min(4335, int(core::roundHalfEven(0.4 * width)));
    m_label1Rect.width = m_tatilRect.width;
    m_dctkRect.left = m_tatilRect.left + m_tatilRect.width + 60;
    m_label2Rect.left = m_dctkRect.left;
    m_label3Rect.left = m_label2Rect.left;
    // Each guarded step keeps the previous value when the window is too small, so no width or
    // height goes to zero or below; here the question table leaves 180 twips at the right.
    if (width - m_dctkRect.left > 180)
        m_dctkRect.width = width - m_dctkRect.left - 180;
    m_label2Rect.width = m_dctkRect.width;
    // Picture1 is centred across the outer width, and its top is put twice its height plus 60
    // twips above the bottom of the outer height, which includes the frame.
    if (width > m_picture1Rect.width)
        m_picture1Rect.left = int(core::roundHalfEven((width - m_picture1Rect.width) / 2.0));
    if (height - 2 * m_picture1Rect.height > 60)
        m_picture1Rect.top = height - 2 * m_picture1Rect.height - 60;
    if (m_picture1Rect.top - m_tatilRect.top > 60)
        m_tatilRect.height = m_picture1Rect.top - m_tatilRect.top - 60;
    // A window too low for the question table leaves it with no height rather than a negative one.
    m_dctkRect.height = std::max(0, m_tatilRect.height - 425);
    m_text1Rect.left = m_dctkRect.left;
    if (m_dctkRect.width - m_command8Rect.width > 50)
        m_text1Rect.width = m_dctkRect.width - m_command8Rect.width - 50;
    // The find box and button sit 50 twips under the question table, the button 50 twips right of
    // the box, and the box's width fills the rest of the question table's width.
    m_text1Rect.top = m_dctkRect.top + m_dctkRect.height + 50;
    m_command8Rect.left = m_text1Rect.left + m_text1Rect.width + 50;
    m_command8Rect.top = m_text1Rect.top;

    // The rectangles are members that persist between calls, so any field not recomputed above
    // keeps its earlier value.
    place(m_tatil, m_tatilRect);
    place(m_dctk, m_dctkRect);
    place(m_label1, m_label1Rect);
    place(m_label2, m_label2Rect);
    place(m_label3, m_label3Rect);
    place(m_text1, m_text1Rect);
    place(m_command8, m_command8Rect);
    place(m_picture1, m_picture1Rect);
}

} // namespace range
