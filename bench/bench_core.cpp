// Bank loading against the bare read-and-decode of the same file, and the field reader's
// throughput on a 50 MB stream.
#include "bankgen.h"
#include "core/questionbank.h"
#include "core/fieldreader.h"
#include "core/questiontables.h"
#include "core/textcodec.h"
#include "core/textfile.h"
#include "ui/textgrid.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString bankFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("bank.dat"));
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(testsupport::generateBank());
        return p;
    }();
    return path;
}

void BM_ReadAndDecodeBank(benchmark::State& state)
{
    const QString path = bankFile();
    for (auto _ : state) {
        const core::ReadResult r = core::readWholeFile(path);
        QString text = core::decodeText(r.bytes);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ReadAndDecodeBank)->Unit(benchmark::kMicrosecond);

void BM_LoadBankIntoTables(benchmark::State& state)
{
    const QString path = bankFile();
    core::QuestionBank bank;
    core::GridTable oktk;
    core::setupPaperTable(oktk);
    for (auto _ : state) {
        const core::ReadResult r = core::readWholeFile(path);
        const core::BankFill fill = bank.fill(core::decodeText(r.bytes), &oktk);
        benchmark::DoNotOptimize(fill);
    }
}
BENCHMARK(BM_LoadBankIntoTables)->Unit(benchmark::kMicrosecond);

QByteArray bigStream()
{
    static const QByteArray bytes = [] {
        const QByteArray bank = testsupport::generateBank();
        QByteArray out;
        out.reserve(52 * 1024 * 1024);
        while (out.size() < 50 * 1024 * 1024)
            out += bank;
        return out;
    }();
    return bytes;
}

void BM_FieldReader50MB(benchmark::State& state)
{
    const QByteArray bytes = bigStream();
    const QString text = core::decodeText(bytes);
    qint64 fields = 0;
    for (auto _ : state) {
        core::FieldReader reader(text);
        QStringList record;
        while (!reader.atEnd() && reader.readRecord(10, record))
            fields += record.size();
    }
    benchmark::DoNotOptimize(fields);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_FieldReader50MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DecodeAndFieldReader50MB(benchmark::State& state)
{
    const QByteArray bytes = bigStream();
    qint64 fields = 0;
    for (auto _ : state) {
        core::FieldReader reader(core::decodeText(bytes));
        QStringList record;
        while (!reader.atEnd() && reader.readRecord(10, record))
            fields += record.size();
    }
    benchmark::DoNotOptimize(fields);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeAndFieldReader50MB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
