#pragma once

// "Daten neu anfordern": the tag and the time range of a file-list request job. The pickers show
// local time; the job takes UTC, so StartUtc and EndUtc convert them.

#include <QDateTime>
#include <QDialog>

class QComboBox;
class QDateTimeEdit;

class TFormRequestList : public QDialog {
    Q_OBJECT
public:
    // Start and end preset to now - 24 h and now (local time).
    explicit TFormRequestList(const QDateTime& nowLocal, QWidget* parent = nullptr);
    ~TFormRequestList() override;

    QString Tag() const;
    QDateTime StartUtc() const;
    QDateTime EndUtc() const;

    QComboBox* TagBox() const { return FTag; }
    QDateTimeEdit* StartEdit() const { return FStart; }
    QDateTimeEdit* EndEdit() const { return FEnd; }

private:
    QComboBox* FTag;
    QDateTimeEdit* FStart;
    QDateTimeEdit* FEnd;
};
