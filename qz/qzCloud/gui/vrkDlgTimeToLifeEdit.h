#pragma once

// "Lebensdauer der Botschaft": how many hours a mailbox job waits for its device.

#include <QDialog>

class QComboBox;

class TFormMessageTimeToLife : public QDialog {
    Q_OBJECT
public:
    explicit TFormMessageTimeToLife(QWidget* parent = nullptr);
    ~TFormMessageTimeToLife() override;

    // The entered hours times 3600; 43200 when the text is no whole number.
    int TimeToLiveSeconds() const;
    QComboBox* HoursBox() const { return FHours; }

private:
    QComboBox* FHours;
};
