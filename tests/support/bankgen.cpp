/*
 * Builds a deterministic question bank in which every field of question i follows from i by
 * modular arithmetic, so tests can recompute what a parser should read back. categories() expands
 * the chapter table into group and section records. generateBank writes these as L records,
 * followed by one T record per question. generatedCode and generatedAnswer reuse the derivations
 * that the T records use. makeAppFolder writes the encoded bank into docdata and draws the four
 * referenced PNGs into picdata.
 */
#include "bankgen.h"

#include "core/textcodec.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStringList>

namespace testsupport {

namespace {

// categories counts the chapter's group record together with its sections, so a chapter with 9
// yields one group and 8 sections.
struct Chapter {
    const char* title;
    int categories;
};

const Chapter kChapters[] = {
    {"道路交通安全法律、法规和规章", 9},
    {"道路交通信号及其含义", 9},
    {"安全行车、文明驾驶知识", 9},
    {"高速公路、山区道路、桥梁、隧道、夜间、恶劣气象和复杂路况条件下的安全驾驶知识", 9},
    {"出现爆胎、转向失控、制动失灵等紧急情况时临危处置知识", 7},
};

const char* const kPhrases[] = {
    "机动车在道路上行驶",  "驾驶人在夜间会车时",   "遇到前方路口交通阻塞时", "车辆在高速公路上发生故障",
    "通过没有交通信号灯的路口", "在雨天路面湿滑时",     "行车中遇到行人横过道路", "驾驶机动车进入隧道前",
};
const char* const kOptions[] = {"减速慢行", "鸣喇叭示意", "加速通过", "靠右停车", "开启危险报警闪光灯",
                               "保持安全车距并随时准备停车", "立即变更车道", "按交通信号灯指示通行"};

QString q(const QString& s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

struct Category {
    QString code;
    QString title;
    bool group;
};

// A code is the two-digit chapter number followed by "00" for the group record, or by the
// two-digit section number; chapter 5, section 6 gives "0506". The table yields 43 records, 38 of
// them sections.
QList<Category> categories()
{
    QList<Category> out;
    int chapterNo = 0;
    for (const Chapter& ch : kChapters) {
        ++chapterNo;
        out.append({QStringLiteral("%1").arg(chapterNo, 2, 10, QLatin1Char('0')) + QStringLiteral("00"),
                    QString::fromUtf8(ch.title), true});
        for (int k = 1; k < ch.categories; ++k)
            out.append({QStringLiteral("%1%2").arg(chapterNo, 2, 10, QLatin1Char('0')).arg(k, 2, 10, QLatin1Char('0')),
                        QStringLiteral("第%1章第%2节").arg(chapterNo).arg(k), false});
    }
    return out;
}

// Only section records receive questions; group records are never picked by generatedCode.
QList<Category> questionCategories()
{
    QList<Category> out;
    for (const Category& c : categories())
        if (!c.group)
            out.append(c);
    return out;
}

bool isTrueFalse(int i)
{
    return i % 3 == 0;
}

} // namespace

QString generatedCode(int i)
{
    // Built once on the first call and reused afterwards.
    static const QList<Category> cats = questionCategories();
    // Spreads questions over the 38 sections in order, about 29 each: i=1 gives 0, section "0101";
    // i=30 gives 1102/1102=1, section "0102"; i=1102 gives 41838/1102=37, section "0506". The
    // modulo wraps banks larger than 1102.
    const Category& cat = cats[(i - 1) * cats.size() / 1102 % cats.size()];
    // For i=3 this gives section "0101", then "0", then "2" for true/false, then "0003", making
    // "0101020003".
    return cat.code + QStringLiteral("0") + (isTrueFalse(i) ? QStringLiteral("2") : QStringLiteral("1"))
        + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
}

QString generatedAnswer(int i)
{
    // True/false answers alternate with parity (i=3 gives A, i=6 gives B). Choice questions have
    // i%3 equal to 1 or 2, so their answer is B or C and never A.
    if (isTrueFalse(i))
        return i % 2 ? QStringLiteral("A") : QStringLiteral("B");
    return QString(QChar(u'A' + i % 3));
}

QStringList generatedPictureNames()
{
    return {QStringLiteral("p1.png"), QStringLiteral("p2.png"), QStringLiteral("p3.png"), QStringLiteral("p4.png")};
}

QByteArray generateBank(const BankOptions& options)
{
    QStringList lines;
    lines << QStringLiteral("Tolvane考试题库,生成的测试题库") << QStringLiteral("序号,编号,标题,备用,备用,备用,备用,备用,备用,备用");
    int n = 0;
    for (const Category& c : categories()) {
        ++n;
        lines << QStringLiteral("L%1,%2,%3,,,,,,,").arg(n, 3, 10, QLatin1Char('0')).arg(c.code, q(c.title));
    }
    const QStringList pictures = generatedPictureNames();
    for (int i = 1; i <= options.questions; ++i) {
        const QString phrase = QString::fromUtf8(kPhrases[i % 8]);
        QString text = QStringLiteral("第%1题：").arg(i) + phrase;
        if (i % 5 == 0)
            text += QStringLiteral("，同时前方有车辆正在掉头，后方车辆又在鸣喇叭催促，驾驶人应当怎样做才是正确的");
        if (i % 17 == 0)
            text += QStringLiteral("(注意, 本题含逗号)");
        QString a, b, c;
        if (isTrueFalse(i)) {
            // True/false questions replace the text built above, so the lengthened and
            // comma-carrying variants appear only on choice questions.
            text = QStringLiteral("第%1题：").arg(i) + phrase + QStringLiteral("时应当") + QString::fromUtf8(kOptions[i % 8]) + QStringLiteral("。");
            a = QStringLiteral("正确");
            b = QStringLiteral("错误");
        } else {
            a = QString::fromUtf8(kOptions[i % 8]);
            b = QString::fromUtf8(kOptions[(i + 3) % 8]);
            c = QString::fromUtf8(kOptions[(i + 5) % 8]);
            if (i % 7 == 0)
                c += QStringLiteral("，并注意观察后方及两侧的交通情况");
        }
        const QString picture = i % 10 == 0 ? pictures[(i / 10) % pictures.size()] : QString();
        const QString explain = i % 3 == 1 ? QStringLiteral("依据道路交通安全法规定，") + phrase + QStringLiteral("应当谨慎驾驶。") : QString();
        QString confusable;
        // For i=50 the list is "53; 57"; a multiple of 50 whose i+7 lies past the last question
        // gets no list.
        if (i % 50 == 0 && i + 7 <= options.questions)
            confusable = QStringLiteral("%1; %2").arg(i + 3).arg(i + 7);
        else if (i % 97 == 0)
            confusable = QStringLiteral("难");
        lines << QStringLiteral("T%1,%2,%3,%4,%5,%6,%7,%8,%9,%10")
                     .arg(i, 4, 10, QLatin1Char('0'))
                     .arg(generatedCode(i), q(text), q(a), q(b), q(c), q(picture), q(explain), q(confusable))
                     .arg(generatedAnswer(i));
    }
    const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    return options.utf8 ? text.toUtf8() : core::encodeGbk(text);
}

bool makeAppFolder(const QString& folder, const BankOptions& options, bool keepExisting)
{
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("docdata")) || !dir.mkpath(QStringLiteral("picdata")))
        return false;
    const QString bankPath = dir.filePath(QStringLiteral("docdata/Tolvane考试题库.dat"));
    if (!(keepExisting && QFile::exists(bankPath))) {
        QFile f(bankPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(generateBank(options)) < 0)
            return false;
    }
    const QStringList pictures = generatedPictureNames();
    for (int k = 0; k < pictures.size(); ++k) {
        const QString path = dir.filePath(QStringLiteral("picdata/") + pictures[k]);
        if (keepExisting && QFile::exists(path))
            continue;
        QImage img(80 + 20 * k, 60, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(60 * k, 80, 250));
        QPainter p(&img);
        p.setPen(QPen(Qt::darkBlue, 3));
        p.drawEllipse(10, 10, img.width() - 20, 40);
        p.drawLine(10, 55, img.width() - 10, 5);
        p.end();
        if (!img.save(path, "PNG"))
            return false;
    }
    return true;
}

} // namespace testsupport
