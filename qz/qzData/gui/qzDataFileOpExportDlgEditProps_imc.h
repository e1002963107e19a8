#pragma once

// The settings dialog of the imc FAMOS export: the file name of the source in the exported file's
// name, one raw file per channel (always on: the box is shown disabled) and a subfolder.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>

class QCheckBox;
class QPushButton;

class TFormEditPropImc : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormEditPropImc)
public:
    explicit TFormEditPropImc(QWidget* parent = nullptr);
    ~TFormEditPropImc() override;

    QCheckBox* cbExportToRawFormat;
    QCheckBox* cbIncludeYlfFilename;
    QCheckBox* cbExportToSubDir;
    QPushButton* btnOk;
    QPushButton* btnCancel;
};
