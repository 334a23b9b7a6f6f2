#include "questiontables.h"

#include "fieldreader.h"
#include "gridtable.h"
#include "numbers.h"
#include "platform.h"

#include <QImage>
#include <QStringList>

#include <cmath>

namespace core {

const QString kBankPath = QStringLiteral("\\docdata\\Tolvane考试题库.dat");
const QString kTatilFormat = QStringLiteral("序号|编号　　　|标题　　　　　　　　　　　|选择|题数|备份");
const QString kDctkFormat = QStringLiteral(
    "序号|编号　　　|原题　　　　　　　　　　　　|选项A　　　　　　　|选项B　　　　　　　|选项C　　　　　　　|图片文件名称|解释说明　|难点题|答案|选择|备份");
const QString kOktkFormat = QStringLiteral(
    "序号|编号　　　|原题　　　　　　　　　　　　|选项A　　　　　　　|选项B　　　　　　　|选项C　　　　　　　|图片文件名称|判错原因　|易混题|答案|选择|备份");
const QString kSelectMark = QStringLiteral("√");
const QString kDifficultMark = QStringLiteral("难");

void setupPaperTable(GridTable& oktk)
{
    oktk.setCols(QuestionColumnCount);
    oktk.setRows(101);
    oktk.setFormatString(kOktkFormat);
}

QString recordKeyNumber(const QString& key)
{
    qsizetype i = 1;
    while (i < key.size() && key[i] == u'0')
        ++i;
    qsizetype j = i;
    while (j < key.size() && key[j].unicode() >= '0' && key[j].unicode() <= '9')
        ++j;
    if (j == i)
        return QStringLiteral("0");
    return key.mid(i, j - i);
}

int questionRowHeight(const QString& question, const QString& a, const QString& b, const QString& c)
{
    float x = 1.0f;
    x = std::max(x, float(question.size()) / 14.0f);
    for (const QString* o : {&a, &b, &c})
        x = std::max(x, float(o->size()) / 9.0f);
    const float h = 200.0f + 200.0f * x;
    return int(roundHalfEven(h));
}

QString categoryKey(const QString& code)
{
    QString key = code.left(4);
    QString out;
    for (qsizetype i = 0; i < key.size();) {
        if (i + 1 < key.size() && key[i] == u'0' && key[i + 1] == u'0') {
            i += 2;
        } else {
            out += key[i];
            ++i;
        }
    }
    return out;
}

void numbersheet(GridTable& dtk, const GridTable& oktk)
{
    dtk.clear();
    const int limit = oktk.rows();
    for (int r = 1; r < dtk.rows(); ++r) {
        QStringList texts;
        texts.reserve(dtk.cols());
        for (int c = 0; c < dtk.cols(); ++c) {
            const int n = 10 * r + c - 9;
            texts.append(n < limit ? QString::number(n) : QString());
        }
        dtk.setRowTexts(r, 0, texts);
    }
}

QString picturePath(const QString& name)
{
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QStringLiteral(".."))
        || name.contains(u':'))
        return {};
    return platform::appPath(QStringLiteral("\\picdata\\") + name);
}

QSizeF pictureLogicalSize(const QImage& picture)
{
    auto scale = [](int dotsPerMeter) {
        if (dotsPerMeter <= kDotsPerMeterAt96Dpi + 1)
            return 1.0;
        const int times = int(std::lround(double(dotsPerMeter) / kDotsPerMeterAt96Dpi));
        if (std::abs(dotsPerMeter - times * kDotsPerMeterAt96Dpi) <= times)
            return double(times);
        return dotsPerMeter * 0.0254 / 96.0;
    };
    return {picture.width() / scale(picture.dotsPerMeterX()), picture.height() / scale(picture.dotsPerMeterY())};
}

} // namespace core
