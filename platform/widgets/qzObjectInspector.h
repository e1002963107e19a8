#pragma once

// The object inspector: a property grid over the published properties (Q_PROPERTY) of a QObject.
// Editors follow the property's type: text, whole numbers, floating-point numbers, check boxes
// for Booleans and choices for enumerations (Q_ENUM, shown by value name). A property without a
// WRITE is read only, one with DESIGNABLE false is a hidden row. A property that holds another
// QObject is shown as a category of that object's properties (one level deep). Other types are
// shown read only as text.
//
// Categories: Q_CLASSINFO("qz.category.<Property>", "<Category>") puts a property under a category
// row; without it the property is at the top level.
//
// Edits are written to the object at once (see PropertyGrid). When the object is destroyed the
// inspector empties itself.

#include "platform/widgets/qzPropertyGrid.h"

#include <QPointer>

namespace qz {

class ObjectInspector : public PropertyGrid {
    Q_OBJECT
public:
    explicit ObjectInspector(QWidget* parent = nullptr);
    ~ObjectInspector() override;

    // Shows obj's properties (not owned); nullptr empties the inspector.
    void setObject(QObject* obj);
    QObject* object() const { return m_object; }

    // The row name of a property of a sub-object: "<property>.<sub-property>".
    static QString subRowName(const QString& property, const QString& subProperty)
    {
        return property + QLatin1Char('.') + subProperty;
    }

private:
    void addProperties(QObject* obj, const QString& prefix, const QString& forcedCategory, int depth);

    QPointer<QObject> m_object;
    QMetaObject::Connection m_destroyed;
};

} // namespace qz
