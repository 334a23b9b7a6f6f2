#include "helperprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>

#include <algorithm>

namespace core {

namespace {

QString& helperFolder()
{
    static QString folder;
    return folder;
}

// What tests put in place of a helper, by its name.
QHash<QString, QString>& standIns()
{
    static QHash<QString, QString> programs;
    return programs;
}

QHash<QString, int>& timeLimits()
{
    static QHash<QString, int> ms;
    return ms;
}

} // namespace

QString helperProgram(const QString& name)
{
    const QString standIn = standIns().value(name);
    if (!standIn.isEmpty())
        return standIn;
#ifdef Q_OS_WIN
    const QString file = name + QStringLiteral(".exe");
#else
    const QString& file = name;
#endif
    const QString folder = helperFolder().isEmpty() ? QCoreApplication::applicationDirPath() : helperFolder();
    return QDir(folder).filePath(file);
}

int helperTimeoutMs(const QString& name, int usualMs)
{
    const int ms = timeLimits().value(name);
    return ms > 0 ? ms : usualMs;
}

HelperRun runHelper(const QString& program, const QStringList& arguments, int timeoutMs, qsizetype largestOutput)
{
    return runHelper(program, arguments, QByteArray(), timeoutMs, largestOutput);
}

HelperRun runHelper(const QString& program, const QStringList& arguments, const QByteArray& input, int timeoutMs,
                    qsizetype largestOutput)
{
    HelperRun run;
    QProcess helper;
    helper.setProgram(program);
    helper.setArguments(arguments);
    if (input.isEmpty())
        helper.setStandardInputFile(QProcess::nullDevice());
    helper.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    helper.start(input.isEmpty() ? QIODevice::ReadOnly : QIODevice::ReadWrite);
    if (!helper.waitForStarted(timeoutMs))
        return run; // no helper, or one that cannot be run
    if (!input.isEmpty()) {
        // Written while the output is read below; the end of input follows the last byte.
        helper.write(input);
        helper.closeWriteChannel();
    }

    bool stopped = false; // by the time limit or by too much output
    while (helper.state() != QProcess::NotRunning) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) {
            stopped = true;
            break;
        }
        if (!helper.waitForReadyRead(int(left)) && helper.state() != QProcess::NotRunning) {
            // No output up to the limit, or the helper closed it: wait for its end as long as is left.
            helper.waitForFinished(int(std::max<qint64>(1, timeoutMs - clock.elapsed())));
        }
        run.output += helper.readAllStandardOutput();
        if (run.output.size() > largestOutput) {
            stopped = true;
            break;
        }
    }
    if (helper.state() != QProcess::NotRunning) {
        helper.kill();
        helper.waitForFinished(-1);
    }
    run.output += helper.readAllStandardOutput();
    if (run.output.size() > largestOutput) {
        stopped = true;
        run.output.truncate(largestOutput);
    }
    run.endedWell = !stopped && helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
    return run;
}

namespace testing {

void setHelperFolder(const QString& folder)
{
    helperFolder() = folder;
}

void setHelper(const QString& name, const QString& program)
{
    if (program.isEmpty())
        standIns().remove(name);
    else
        standIns().insert(name, program);
}

void setHelperTimeoutMs(const QString& name, int ms)
{
    if (ms > 0)
        timeLimits().insert(name, ms);
    else
        timeLimits().remove(name);
}

} // namespace testing

} // namespace core
