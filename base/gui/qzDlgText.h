#pragma once

// A plain text viewer: the caller sets the caption and the lines and shows it modally. The status
// bar counts the lines; the toolbar closes it or copies the whole text to the clipboard.

#include <QDialog>

class QLabel;
class QPlainTextEdit;

class TFormDlgText : public QDialog {
    Q_OBJECT
public:
    explicit TFormDlgText(QWidget* parent = nullptr);
    ~TFormDlgText() override;

    QPlainTextEdit* Memo() const { return cxMemo1; }
    void SetLines(const QStringList& lines);
    // The status panel ("Lines:" and the count).
    QString StatusText() const;
    // Selects the whole text, copies it to the clipboard and removes the selection again.
    void CopyAllToClipboard();

private:
    void TextChanged();

    QPlainTextEdit* cxMemo1;
    QLabel* FStatus;
};
