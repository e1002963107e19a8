#pragma once

// The page "OBD2 - Signalliste" of the CAN logger settings: shows the OBD2 signal list of the chosen
// bus and reports edits of it. The form hands it the list it loaded and asks it for the list's text
// after a change.

#include <QString>
#include <QWidget>

#include <functional>

class QListWidget;
class TqzOBDConfigBase;

namespace qz::apps {

class ObdListPage : public QWidget {
    Q_OBJECT
public:
    explicit ObdListPage(QWidget* parent = nullptr);

    // Shows the list (not kept; nullptr: an empty list).
    void load(const TqzOBDConfigBase* list);
    // The list on display as its file's text (empty for an empty list).
    QString currentText() const { return m_text; }
    int signalCount() const;

    // Called after an edit of the list, with the page as sender.
    std::function<void(QObject* Sender)> OnChanged;

private:
    QListWidget* m_list;
    QString m_text;
};

} // namespace qz::apps
