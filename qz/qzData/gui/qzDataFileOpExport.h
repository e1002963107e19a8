#pragma once

// The export operations: MATLAB level 4, CSV, TDMS and imc FAMOS raw convert each recorded file of
// InputFiles into a file beside it through the data utilities; GPX loads each file, asks for its
// GPS channels and writes a track. The CSV and imc settings persist in the global settings.
//
// Each runs its file loop in the wait window. OutputText lists every file tried and each success,
// ErrorText every failure; one file failing never stops the others, and Execute is false when a
// file failed or the user cancelled.

#include "qz/qzData/qzDataFileOperations.h"

#include "base/gui/qzFormWait.h"

#include <memory>

class TqzDataExportCSVParameter;
class TqzDataExportImcFamosParameter;

class TqzDataFileExportMatlab : public TqzDataFileOperation {
    Q_OBJECT
public:
    TqzDataFileExportMatlab();
    ~TqzDataFileExportMatlab() override;
    bool Execute() override;
    void ExportFiles(QObject* Sender, const TOnSetWaitProgressEvent& OnSetProgress, bool& aResult, bool& Canceled);
};

class TqzDataFileExportCSV : public TqzDataFileOperation {
    Q_OBJECT
public:
    TqzDataFileExportCSV();
    ~TqzDataFileExportCSV() override;
    TqzDataExportCSVParameter* ExportParameter() const { return FExportParameter.get(); }
    // Takes the ExportCSV_ settings into the parameters first. A conversion of XY channels at a
    // step that is not a positive number is refused.
    bool Execute() override;
    void EditProperties() override;
    void ExportFiles(QObject* Sender, const TOnSetWaitProgressEvent& OnSetProgress, bool& aResult, bool& Canceled);

private:
    std::unique_ptr<TqzDataExportCSVParameter> FExportParameter;
};

class TqzDataFileExportTDMS : public TqzDataFileOperation {
    Q_OBJECT
public:
    TqzDataFileExportTDMS();
    ~TqzDataFileExportTDMS() override;
    bool Execute() override;
    void ExportFiles(QObject* Sender, const TOnSetWaitProgressEvent& OnSetProgress, bool& aResult, bool& Canceled);
};

class TqzDataFileExportImcNative : public TqzDataFileOperation {
    Q_OBJECT
public:
    // The parameters start from the ExportImc_ settings.
    TqzDataFileExportImcNative();
    ~TqzDataFileExportImcNative() override;
    TqzDataExportImcFamosParameter* ExportParameter() const { return FExportParameter.get(); }
    bool Execute() override;
    void EditProperties() override;
    void ExportFiles(QObject* Sender, const TOnSetWaitProgressEvent& OnSetProgress, bool& aResult, bool& Canceled);

private:
    void TakeSettings();
    std::unique_ptr<TqzDataExportImcFamosParameter> FExportParameter;
};

class TqzDataFileExportGPX : public TqzDataFileOperation {
    Q_OBJECT
public:
    TqzDataFileExportGPX();
    ~TqzDataFileExportGPX() override;
    bool Execute() override;
    // Per file: load, the dialog (which keeps track name and description from file to file), the
    // track beside the file. A file that fails or whose dialog is cancelled is reported, and the
    // next file follows.
    void ExportGpxFiles(QObject* Sender, const TOnSetWaitProgressEvent& OnSetProgress, bool& aResult, bool& Canceled);
};
