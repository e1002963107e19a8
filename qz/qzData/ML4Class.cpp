/*
 * Writes channel samples as MATLAB Level 4 variables: a header of five integers and a name, then
 * the bare matrix data. TML4Format keeps the header fields and the matrix of the current variable
 * and puts them into the file; TML4Writer fills them from channels. For each variable the order is
 * fixed: ResetHeader(), the setters, filling Matrix(), WriteVariableHeader(), WriteMatrixData().
 * Write() produces "_x" and "_y", WriteTimestampVariable() "_starttime", and Commit() belongs
 * after the last variable.
 */
#include "qz/qzData/ML4Class.h"

#include "base/qzBinaryStream.h"
#include "base/qzDateTime.h"
#include "base/qzDebugLog.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "qz/qzData/qzExportCommon.h"

#include <QDateTime>
#include <QSysInfo>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Samples converted per piece when a column is filled.
constexpr int64_t kPiece = 65536;

// The row count is a 32-bit field in the file: 2147483647 samples pass, one more throws instead of
// wrapping to a negative number.
int32_t rowsOf(const TqzChannelTuple& c, int64_t count)
{
    if (count > std::numeric_limits<int32_t>::max())
        throw qz::ERangeError(qz::_("%1: Zu viele Werte für eine MATLAB-Variable (%2)").arg(c.Name()).arg(count));
    return static_cast<int32_t>(count);
}

// The trigger time as whole Unix seconds and the nanoseconds after them (0 .. 999,999,999).
void splitTrigger(const TqzChannelBase& c, int64_t& seconds, int64_t& ns)
{
    const int64_t t = c.TriggerTimeNs();
    seconds = t / 1000000000;
    ns = t % 1000000000;
    // C++ division rounds toward zero, so times before 1970 need this step: -1 ns first gives 0
    // and -1, then second -1 and 999,999,999 ns.
    if (ns < 0) {
        ns += 1000000000;
        --seconds;
    }
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

// =============================================================================================
// TML4Format

TML4Format::TML4Format(const QString& FileName, OpenMode Mode)
{
    // FM4File does not own the device; whichever of the two file members is created here does.
    if (Mode == OpenMode::Write) {
        FSaveFile = std::make_unique<qz::SaveFile>(FileName);
        FM4File = &FSaveFile->device();
    } else {
        FReadFile = std::make_unique<QFile>(FileName);
        if (!FReadFile->open(QIODevice::ReadOnly))
            throw qz::EFileError(
                qz::_("Die Datei %1 kann nicht geöffnet werden: %2").arg(FileName, FReadFile->errorString()));
        FM4File = FReadFile.get();
    }
}

TML4Format::~TML4Format() = default;

// Built on first use from the precision and size in force at that moment, so the setters come
// before it. A precision without a matrix class gives null, and WriteMatrixData() then writes
// nothing.
TqzMatrix* TML4Format::Matrix()
{
    if (!FMatrix) {
        switch (FPrecision) {
        case m4Double:
            FMatrix = std::make_unique<TqzMatrixDouble>(FRows, FCols);
            break;
        case m4Float:
            FMatrix = std::make_unique<TqzMatrixFloat>(FRows, FCols);
            break;
        case m4int32:
            FMatrix = std::make_unique<TqzMatrixInt32>(FRows, FCols);
            break;
        default:
            break;
        }
    }
    return FMatrix.get();
}

// Dropping the matrix makes the next Matrix() call build one of the new size. Precision falls back
// to float here, which is why the writers set m4Double afterwards.
void TML4Format::ResetHeader()
{
    FMatrix.reset();
    FName.clear();
    FEncoding = m4Little;
    FPrecision = m4Float;
    FMType = m4Full;
    FImagF = false;
    FRows = 0;
    FCols = 0;
}

// "1st value" becomes "mat_1st_value", "_a" becomes "mat_a" and "Größe" becomes "Gr__e". The loop
// may start at 1 because the first character is a letter by then. Different texts can end up
// equal, such as "a b" and "a-b".
QString TML4Format::MakeValidName(const QString& Text)
{
    if (Text.isEmpty())
        return Text;
    QString r = Text;
    if (!isAsciiLetter(r.at(0)))
        r.prepend(r.at(0) == QLatin1Char('_') ? QStringLiteral("mat") : QStringLiteral("mat_"));
    for (qsizetype i = 1; i < r.size(); ++i) {
        if (!isAsciiLetter(r.at(i)) && !isAsciiDigit(r.at(i)))
            r[i] = QLatin1Char('_');
    }
    return r;
}

void TML4Format::WriteVariableHeader()
{
    qz::BinaryWriter w(*FM4File);
    // Encoding, precision and matrix type share one decimal number: the values 1, 2 and 0 would
    // give 1020.
    w.writeI32(
        static_cast<int32_t>(FEncoding) * 1000 + static_cast<int32_t>(FPrecision) * 10 + static_cast<int32_t>(FMType));
    w.writeI32(FRows);
    w.writeI32(FCols);
    w.writeI32(FImagF ? 1 : 0);
    // The length counts the closing zero byte: "u_y" is stored as 4.
    w.writeI32(static_cast<int32_t>(FName.size() + 1));
    w.writeRaw(FName.constData(), FName.size());
    w.writeU8(0);
    if (TqzDebugLogger::GlobEnable())
        DebugLogFmt(this, QStringLiteral("Wrote header for %s, rows: %d, cols: %d"),
            qz::Args(QString::fromLatin1(FName), FRows, FCols));
}

void TML4Format::WriteMatrixData()
{
    TqzMatrix* m = Matrix();
    if (!m)
        return;
    qz::BinaryWriter w(*FM4File);
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        m->WriteData(w);
    } else {
        // The block holds the host's order: each element is turned to little-endian.
        const int64_t n = m->ElemCount();
        for (int64_t k = 0; k < n; ++k) {
            const void* p = m->ElemAddress(k);
            switch (m->Datatype()) {
            case dteInt32: {
                int32_t v;
                std::memcpy(&v, p, 4);
                w.writeI32(v);
                break;
            }
            case dteFloat: {
                float v;
                std::memcpy(&v, p, 4);
                w.writeF32(v);
                break;
            }
            case dteDouble: {
                double v;
                std::memcpy(&v, p, 8);
                w.writeF64(v);
                break;
            }
            }
        }
    }
}

// =============================================================================================
// TML4Writer

TML4Writer::TML4Writer(const QString& FileName)
    : TML4Format(FileName, OpenMode::Write)
{
}

TML4Writer::~TML4Writer() = default;

// Neither the two methods that write variables nor the destructor call this, so the caller has to.
void TML4Writer::Commit()
{
    FSaveFile->commit();
}

// value receives the index within the whole column, not within the piece. For 100000 samples the
// pieces hold 65536 and 34464; a count of 0 skips the loop.
template <typename F> void TML4Writer::FillColumn(int64_t count, F value)
{
    TqzMatrix* m = Matrix();
    std::vector<double> piece(static_cast<size_t>(std::min(count, kPiece)));
    for (int64_t first = 0; first < count; first += kPiece) {
        const int64_t n = std::min(kPiece, count - first);
        for (int64_t k = 0; k < n; ++k)
            piece[static_cast<size_t>(k)] = value(first + k);
        m->SetColValues(0, std::span<const double>(piece.data(), static_cast<size_t>(n)), first);
    }
}

void TML4Writer::Write(
    Tm4RefTrack refTrack, const TqzChannelTuple* chRe, const TqzChannelTuple* chIm, const QString& name)
{
    if (!chRe)
        return;
    qz::exporttext::SampleView re;
    qz::exporttext::samplesOf(*chRe, re);
    qz::exporttext::SampleView im;
    // Compared before the first byte is written, so a mismatch leaves no "_x" without its "_y".
    if (chIm) {
        qz::exporttext::samplesOf(*chIm, im);
        if (im.count != re.count)
            return;
    }
    const QString base = name.isEmpty() ? chRe->Name() : name;
    const int32_t rows = rowsOf(*chRe, re.count);
    const double offset = chRe->xOffset();
    const double delta = chRe->xDelta();
    // x of sample i in seconds after the trigger time, xOffset included.
    auto x = [&](int64_t i) { return (re.x ? re.x[i] : static_cast<double>(i) * delta) + offset; };

    if (refTrack != m4none) {
        ResetHeader();
        SetRows(rows);
        SetCols(1);
        SetImagF(false);
        SetName(base + QStringLiteral("_x"));
        SetPrecision(m4Double);
        int64_t seconds, ns;
        splitTrigger(*chRe, seconds, ns);
        const double fraction = static_cast<double>(ns) / 1e9;
        // With second 1700000000, 250,000,000 ns and an x of 0.5 this gives 1700000000.75, the
        // other branch 0.75. The small parts are added first, since a double near that size has
        // steps of about 0.24 microseconds.
        if (refTrack == m4time) {
            const auto start = static_cast<double>(seconds);
            FillColumn(re.count, [&](int64_t i) { return start + (fraction + x(i)); });
        } else {
            // Counted from the whole second that "_starttime" names, so the trigger's fraction
            // is part of every x value and no time moves.
            FillColumn(re.count, [&](int64_t i) { return fraction + x(i); });
        }
        WriteVariableHeader();
        WriteMatrixData();
    }

    ResetHeader();
    SetRows(rows);
    SetCols(1);
    SetImagF(chIm != nullptr);
    SetName(base + QStringLiteral("_y"));
    // Doubles, as recorded: a float would turn large values into infinity, tiny ones into 0 and
    // change counters beyond 2^24.
    SetPrecision(m4Double);
    if (Matrix())
        Matrix()->SetColValues(0, std::span<const double>(re.y, static_cast<size_t>(re.count)));
    WriteVariableHeader();
    WriteMatrixData();
    // The imaginary part follows as a second block without a header of its own. It reuses the
    // matrix, so the real part must be written before its values are overwritten.
    if (ImagF()) {
        Matrix()->SetColValues(0, std::span<const double>(im.y, static_cast<size_t>(im.count)));
        WriteMatrixData();
    }
}

void TML4Writer::WriteTimestampVariable(const TqzChannelTuple* chRe, const QString& name)
{
    if (!chRe)
        return;
    ResetHeader();
    SetRows(1);
    SetCols(1);
    SetImagF(false);
    SetName((name.isEmpty() ? chRe->Name() : name) + QStringLiteral("_starttime"));
    SetPrecision(m4Double);
    // The whole second of the exact trigger time, in UTC as every Unix conversion here.
    int64_t seconds, ns;
    splitTrigger(*chRe, seconds, ns);
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    const int year = utc.date().year(), month = utc.date().month(), day = utc.date().day();
    // Year 2000, month 1, day 2 and 03:04:05 become 20000102030405; a double holds whole numbers
    // of this size exactly.
    const int hour = utc.time().hour(), minute = utc.time().minute(), second = utc.time().second();
    const double digits
        = static_cast<double>(year) * 1e10 + month * 1e8 + day * 1e6 + hour * 1e4 + minute * 100 + second;
    Matrix()->SetElemDbl(0, 0, digits);
    WriteVariableHeader();
    WriteMatrixData();
}

// =============================================================================================
// TML4Reader

TML4Reader::TML4Reader(const QString& FileName)
    : TML4Format(FileName, OpenMode::Read)
{
}

TML4Reader::~TML4Reader() = default;
