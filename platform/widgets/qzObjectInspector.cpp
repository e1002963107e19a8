/*
 * Turns the Qt properties of a QObject into rows of a property grid. setObject empties the grid
 * and walks the meta-object; each property gets an editor kind and range from its type, plus a
 * getter and, where it can be edited, a setter. These closures read and write the live object
 * through a guarded pointer, so a row that outlives its object does nothing. Destruction of the
 * inspected object empties the grid.
 */
#include "platform/widgets/qzObjectInspector.h"

#include "platform/widgets/qzWidgetKit.h"

#include <QMetaEnum>
#include <QMetaProperty>

#include <limits>

namespace qz {

namespace {

QString categoryOf(const QMetaObject* mo, const char* property)
{
    const QByteArray key = QByteArray("qz.category.") + property;
    // Class infos are indexed with those of the base classes first, so searching backwards lets a
    // derived class override the category that its base gave the same property.
    for (int i = mo->classInfoCount() - 1; i >= 0; --i) {
        const QMetaClassInfo ci = mo->classInfo(i);
        if (key == ci.name())
            return QString::fromUtf8(ci.value());
    }
    return {};
}

struct NumberRange {
    double min;
    double max;
};

template <typename T> NumberRange rangeOf()
{
    // lowest() rather than min(), which for floating-point types would be the smallest positive
    // value. Integers of up to 32 bits convert to double exactly, for example -2147483648 to
    // 2147483647 for int.
    return { double(std::numeric_limits<T>::lowest()), double(std::numeric_limits<T>::max()) };
}

// The editor kind and number range for a property's type; false for types shown as text only.
bool kindOf(const QMetaProperty& p, PropertyKind& kind, NumberRange& range)
{
    // Flag types are left out because a single choice cannot express a combination of bits.
    if (p.isEnumType() && !p.isFlagType()) {
        kind = PropertyKind::Choice;
        return true;
    }
    switch (p.metaType().id()) {
    case QMetaType::Bool:
        kind = PropertyKind::Check;
        return true;
    case QMetaType::Int:
        kind = PropertyKind::Integer;
        range = rangeOf<int>();
        return true;
    case QMetaType::Short:
        kind = PropertyKind::Integer;
        range = rangeOf<short>();
        return true;
    case QMetaType::UShort:
        kind = PropertyKind::Integer;
        range = rangeOf<unsigned short>();
        return true;
    case QMetaType::SChar:
        kind = PropertyKind::Integer;
        range = rangeOf<signed char>();
        return true;
    case QMetaType::UChar:
        kind = PropertyKind::Integer;
        range = rangeOf<unsigned char>();
        return true;
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // Beyond the spin box's range: edited as a floating-point number without decimals.
        kind = PropertyKind::Float;
        // A double holds every whole number up to 2^53, about 9.007e15, so within 9.0e15 no
        // integer is rounded while it is edited. The unsigned 64-bit case then has its lower bound
        // raised to 0.
        range = p.metaType().id() == QMetaType::UInt ? rangeOf<unsigned>() : NumberRange { -9.0e15, 9.0e15 };
        if (p.metaType().id() == QMetaType::ULongLong || p.metaType().id() == QMetaType::ULong)
            range.min = 0;
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        kind = PropertyKind::Float;
        range = { -std::numeric_limits<double>::max(), std::numeric_limits<double>::max() };
        return true;
    case QMetaType::QString:
        kind = PropertyKind::Text;
        return true;
    default:
        // kind and range keep the caller's values here; addProperties presets Text, so an
        // unsupported type becomes a read-only text row.
        return false;
    }
}

QString displayText(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    if (v.metaType().flags() & QMetaType::PointerToQObject) {
        // An object pointer has no useful text of its own, so its class name stands in; a null
        // pointer gives an empty string.
        auto* o = v.value<QObject*>();
        return o ? QString::fromLatin1(o->metaObject()->className()) : QString();
    }
    return v.toString();
}

} // namespace

ObjectInspector::ObjectInspector(QWidget* parent)
    : PropertyGrid(parent)
{
    setErrorContext(widgetkit::tr("Objektinspektor"));
}

ObjectInspector::~ObjectInspector() = default;

void ObjectInspector::setObject(QObject* obj)
{
    // Without this, the later destruction of the previously shown object would empty the grid of
    // the new one.
    if (m_destroyed)
        disconnect(m_destroyed);
    clear();
    m_object = obj;
    if (!obj)
        return;
    // QObject emits destroyed from its base destructor, when the derived parts are already gone,
    // so the handler must only drop the rows and not read properties.
    m_destroyed = connect(obj, &QObject::destroyed, this, [this] {
        m_object = nullptr;
        clear();
    });
    addProperties(obj, {}, {}, 0);
}

void ObjectInspector::addProperties(QObject* obj, const QString& prefix, const QString& forcedCategory, int depth)
{
    const QMetaObject* mo = obj->metaObject();
    const QPointer<QObject> guard(obj);
    // Starts after QObject's own properties, so objectName gets no row.
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        const QString propName = QString::fromLatin1(p.name());
        const QString rowName = prefix.isEmpty() ? propName : subRowName(prefix, propName);
        const QString category = forcedCategory.isEmpty() ? categoryOf(mo, p.name()) : forcedCategory;

        // A sub-object: its own properties under a category of its name.
        if ((p.metaType().flags() & QMetaType::PointerToQObject) && depth == 0) {
            // Only the top level descends, which also ends the recursion when objects point back
            // to each other. A null sub-object, or a pointer found at depth 1, falls through to an
            // ordinary row that displayText fills.
            if (auto* sub = p.read(obj).value<QObject*>()) {
                addProperties(sub, propName, propName, depth + 1);
                continue;
            }
        }

        PropertyRow row;
        row.name = rowName;
        row.caption = propName;
        row.category = category;
        row.hidden = !p.isDesignable();
        NumberRange range { 0, 0 };
        PropertyKind kind = PropertyKind::Text;
        // kindOf runs first and sets kind even when the property is not writable, so a read-only
        // number still gets its numeric kind and range.
        const bool editable = kindOf(p, kind, range) && p.isWritable();
        row.kind = kind;
        row.readOnly = !editable;
        if (kind == PropertyKind::Integer || kind == PropertyKind::Float) {
            row.minimum = range.min;
            row.maximum = range.max;
            const int id = p.metaType().id();
            // Floating-point values at full precision: a factor of 2.4E-7 is edited and shown as it is.
            row.decimals = (id == QMetaType::Double || id == QMetaType::Float) ? -1 : 0;
        }
        if (kind == PropertyKind::Choice) {
            const QMetaEnum me = p.enumerator();
            for (int k = 0; k < me.keyCount(); ++k)
                row.choices << PropertyChoice { me.value(k), QString::fromLatin1(me.key(k)) };
        }
        const bool isEnum = kind == PropertyKind::Choice;
        const bool textOnly = !editable && kind == PropertyKind::Text;
        // The closure outlives this loop, hence the copies. p is a light handle to static meta
        // data, while guard turns null when the object dies, and the getter then returns an
        // invalid QVariant.
        row.getter = [guard, p, isEnum, textOnly]() -> QVariant {
            if (!guard)
                return {};
            const QVariant v = p.read(guard);
            // Choices are keyed by the enumerator's integer value, so the enum must be reduced to
            // an int to match one of them.
            if (isEnum)
                return v.toInt();
            return textOnly ? QVariant(displayText(v)) : v;
        };
        if (editable) {
            row.setter = [guard, p, propName](const QVariant& value) {
                if (!guard)
                    return;
                QVariant v = value;
                // convert works in place, hence the copy above. Enums skip it because
                // QMetaProperty::write accepts their integer value directly.
                if (!p.isEnumType() && !v.convert(p.metaType()))
                    throw WidgetKitError(widgetkit::tr("Ungültiger Wert für \"%1\"").arg(propName));
                if (!p.write(guard, v))
                    throw WidgetKitError(widgetkit::tr("Ungültiger Wert für \"%1\"").arg(propName));
            };
        }
        addRow(std::move(row));
    }
}

} // namespace qz
