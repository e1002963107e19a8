#pragma once

// A two-column grid of named values ("vertical grid"): rows grouped under category rows, each with
// an editor of its kind. An edit is written back at once through the row's setter (text when the
// editing is finished, numbers, check boxes and choices when they change); the row then shows what
// the getter reads, so a setter that corrects or refuses a value is seen at once. A setter that
// raises is reported as an error of the user action and the row shows the old value again.
// Setters and buttons must not clear or rebuild the grid directly (their editor would be freed
// while it reports the edit); they post the rebuild to the event loop instead.

#include "platform/widgets/qzWidgetKit.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <limits>
#include <map>
#include <memory>

class QAbstractButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qz {

enum class PropertyKind {
    Text, // QLineEdit
    Integer, // QSpinBox
    Float, // QDoubleSpinBox
    Check, // QCheckBox
    Choice, // QComboBox of (value, caption)
    Button, // QPushButton that runs onClick
};

struct PropertyChoice {
    QVariant value;
    QString caption;
};

struct PropertyRow {
    QString name; // unique key in the grid
    QString caption; // shown; the name when empty
    QString category; // category row it belongs to; top level when empty
    PropertyKind kind = PropertyKind::Text;
    bool readOnly = false; // also read only when there is no setter (buttons: disabled)
    bool hidden = false;
    QString hint;
    std::function<QVariant()> getter;
    std::function<void(const QVariant&)> setter;
    // Numbers.
    double minimum = std::numeric_limits<int>::min();
    double maximum = std::numeric_limits<int>::max();
    int decimals = 3; // below 0: every digit a double holds, shown in its shortest exact form
    double step = 1;
    // Choices: the row's value is compared with each choice's value.
    QList<PropertyChoice> choices;
    // Buttons; a text row with onClick gets a button beside its text (a chooser), which runs it.
    QString buttonText;
    std::function<void()> onClick;
    // Text rows shown with password characters.
    bool password = false;
};

class PropertyGrid : public QWidget {
    Q_OBJECT
public:
    explicit PropertyGrid(QWidget* parent = nullptr);
    ~PropertyGrid() override;

    // Removes every row and category.
    void clear();
    // Adds a row (a category row is made for a new category). WidgetKitError for a name that
    // is already in the grid.
    void addRow(PropertyRow row);

    int rowCount() const { return int(m_rows.size()); }
    bool hasRow(const QString& name) const { return m_rows.count(name) != 0; }
    QStringList rowNames() const; // in the order added
    const PropertyRow& row(const QString& name) const; // WidgetKitError when missing

    // Replaces the caption shown for a row (the name stays the key).
    void setRowCaption(const QString& name, const QString& caption);
    void setRowHidden(const QString& name, bool hidden);
    bool isRowHidden(const QString& name) const;
    void setRowReadOnly(const QString& name, bool readOnly);
    bool isRowReadOnly(const QString& name) const;

    // Reads every row's value again from its getter.
    void refresh();
    void refreshRow(const QString& name);

    // The editor of a row (for tests and screenshots); nullptr for an unknown name.
    QWidget* editor(const QString& name) const;
    // The button beside a text row's editor; nullptr when the row has none.
    QAbstractButton* rowButton(const QString& name) const;
    // The category rows' captions, in order.
    QStringList categories() const;
    QTreeWidget* tree() const { return m_tree; }

    // Context named in error reports of a failed write.
    void setErrorContext(const QString& context) { m_errorContext = context; }

signals:
    // After a row's value was written back (or its button ran).
    void rowEdited(const QString& name);

private:
    void fitLabel(const QTreeWidgetItem* item);
    struct Entry;
    QTreeWidgetItem* categoryItem(const QString& category);
    void buildEditor(Entry& e);
    void load(Entry& e);
    void applyReadOnly(Entry& e);
    void write(const QString& name, const QVariant& value);
    void runButton(const QString& name);
    Entry* find(const QString& name) const;

    QTreeWidget* m_tree; // child
    std::map<QString, std::unique_ptr<Entry>> m_rows;
    QStringList m_order;
    QList<QTreeWidgetItem*> m_categories; // owned by the tree
    QString m_errorContext;
    bool m_loading = false;
};

} // namespace qz
