#pragma once

// The MATLAB level 4 MAT-file machinery: the header fields of the variable being written, its
// element matrix and the file. Every variable is a full numeric matrix, little-endian: a header of
// five 32-bit integers (type = encoding x 1000 + precision x 10 + matrix type, rows, columns,
// imaginary flag, name length + 1), the name with a zero byte, then the elements column by column
// (the variables here have one column, so the matrix's row-major block is that order).
//
// The writer writes to a temporary file that Commit renames into place; a writer freed without
// Commit leaves an existing file as it was.

#include "base/qzPersistent.h"
#include "base/qzSaveFile.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzVectorMatrix.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <memory>

class TML4Format : public TPersistent {
    Q_OBJECT
public:
    enum Tm4Encoding { m4Little, m4Big, m4VaxD, m4VaxG, m4Cray };
    Q_ENUM(Tm4Encoding)
    enum Tm4Precision { m4Double, m4Float, m4int32, m4int16, m4uint16, m4uint8 };
    Q_ENUM(Tm4Precision)
    enum Tm4MatrixType { m4Full, m4Text, m4Sparse };
    Q_ENUM(Tm4MatrixType)
    enum Tm4RefTrack { m4none, m4xy, m4time };
    Q_ENUM(Tm4RefTrack)

    ~TML4Format() override;

    // The open file (null once closed).
    QIODevice* M4File() const { return FM4File; }
    Tm4Encoding Encoding() const { return FEncoding; }
    void SetEncoding(Tm4Encoding Value) { FEncoding = Value; }
    int32_t Rows() const { return FRows; }
    void SetRows(int32_t Value) { FRows = Value; }
    int32_t Cols() const { return FCols; }
    void SetCols(int32_t Value) { FCols = Value; }
    bool ImagF() const { return FImagF; }
    void SetImagF(bool Value) { FImagF = Value; }
    Tm4MatrixType MType() const { return FMType; }
    void SetMType(Tm4MatrixType Value) { FMType = Value; }
    // The valid form of the name (MakeValidName), 8-bit.
    const QByteArray& Name() const { return FName; }
    void SetName(const QString& Value) { FName = MakeValidName(Value).toLatin1(); }
    Tm4Precision Precision() const { return FPrecision; }
    void SetPrecision(Tm4Precision Value) { FPrecision = Value; }
    // The element store of the current variable: created on first use with Rows x Cols elements
    // of the precision (double, float or int32; null for the other precisions), freed by
    // ResetHeader.
    TqzMatrix* Matrix();

    // Frees the matrix; empty name, m4Little, m4Float, m4Full, no imaginary part, 0 x 0.
    void ResetHeader();
    // A name MATLAB accepts: a first character that is not an ASCII letter gets the prefix "mat"
    // (before "_") or "mat_"; then every character after the first that is no ASCII letter or
    // digit becomes "_". An empty name stays empty.
    static QString MakeValidName(const QString& Text);
    void WriteVariableHeader();
    // All elements of Matrix, raw, little-endian.
    void WriteMatrixData();

protected:
    // The file is opened for writing (through a temporary file) or for reading.
    enum class OpenMode { Write, Read };
    TML4Format(const QString& FileName, OpenMode Mode);

    std::unique_ptr<qz::SaveFile> FSaveFile; // the writer's file
    std::unique_ptr<QFile> FReadFile; // the reader's file

private:
    QByteArray FName;
    std::unique_ptr<TqzMatrix> FMatrix;
    QIODevice* FM4File = nullptr; // FSaveFile's or FReadFile's device
    Tm4Precision FPrecision = m4Float;
    bool FImagF = false;
    int32_t FCols = 0;
    int32_t FRows = 0;
    Tm4Encoding FEncoding = m4Little;
    Tm4MatrixType FMType = m4Full;
};

class TML4Writer : public TML4Format {
    Q_OBJECT
public:
    // Opens the temporary file beside FileName (EFileError when that is not possible).
    explicit TML4Writer(const QString& FileName);
    ~TML4Writer() override;

    // One channel: unless refTrack is m4none its x values as "<name>_x" (m4time: double Unix
    // seconds; m4xy: double seconds after the whole second of the trigger time that
    // "_starttime" names), then its y values as "<name>_y" (double), with chIm's y values as the imaginary part when
    // given. Nothing is written without chRe or when chIm's count differs. `name` replaces chRe's name for the variable
    // names.
    void Write(Tm4RefTrack refTrack, const TqzChannelTuple* chRe, const TqzChannelTuple* chIm = nullptr,
        const QString& name = QString());
    // "<name>_starttime": one double whose digits are the trigger time's yyyymmddhhnnss.
    void WriteTimestampVariable(const TqzChannelTuple* chRe, const QString& name = QString());
    // Renames the written file into place (EFileError on failure).
    void Commit();

private:
    // Element i of the column := value(i) for the channel's samples, in pieces.
    template <typename F> void FillColumn(int64_t count, F value);
};

// Only opens a file for reading; reading MAT files is not supported.
class TML4Reader : public TML4Format {
    Q_OBJECT
public:
    explicit TML4Reader(const QString& FileName);
    ~TML4Reader() override;
};
