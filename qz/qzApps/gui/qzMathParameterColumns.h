#pragma once

// The three parameter columns of the math matrix of main versions 6 and 7: which of them a
// function takes, their captions and their editors. STAMLTA and STADLTA take the STA and LTA
// times; HP and TP the order (a whole number) and the corner frequency; BP the order, the centre
// frequency and the band width (at least 0.01). COPY, DIFF, ABS and INT take none.

#include <QString>
#include <QStyledItemDelegate>

#include <array>
#include <functional>

namespace qz::apps {

struct MathParameterRule {
    std::array<QString, 3> captions; // translated
    std::array<bool, 3> editable {};
    bool wholeFirst = false; // the first parameter is a whole number
    double minimumThird = 0;
};

// The rule of an operation (its position in the function list); any other value takes none.
MathParameterRule mathParameterRule(int operation);

// The editors of the parameter columns: the row's function (read by `operationOf`) decides
// between a whole number and a floating-point number (step 0.01) and the third one's minimum.
// The cell keeps the number as text with a "." decimal point, as the device reads it.
class MathParameterDelegate : public QStyledItemDelegate {
public:
    MathParameterDelegate(int firstColumn, std::function<int(int row)> operationOf, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    int m_first;
    std::function<int(int)> m_operationOf;
};

} // namespace qz::apps
