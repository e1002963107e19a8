/*
 * Converts the entries of the math matrix to and from their "#" separated texts, and holds the
 * typed collections for these entries and for measurement file channels. The matrix builds its
 * list by asking each function for its ConfigString and joins the parts with "@"; the way back
 * splits at "@" and lets each new function parse its part. Parameters are kept with a decimal
 * comma after parsing and get a point on the way out. Indexes pass through unchanged, so a caller
 * that needs another base must shift them itself.
 */
#include "qz/qzApps/core/qzNuvoDezOdiMath.h"

#include "base/qzFormat.h"
#include "base/qzTranslate.h"

#include <QMetaEnum>

TNuvoDezOdiMathFunction::TNuvoDezOdiMathFunction(QObject* parent)
    : TCollectionItem(parent)
    , m_outputName(qz::_("Neuer Kanal"))
{
}

// Operation words are the enum's own key names, so renaming an enumerator changes what is sent.
// ODIV is the one exception.
QString TNuvoDezOdiMathFunction::OperationText(TNuvoDezOdiMathOperation op)
{
    if (op == qzApps::ODIV)
        return QStringLiteral("DIV");
    return QString::fromLatin1(QMetaEnum::fromType<TNuvoDezOdiMathOperation>().valueToKey(op));
}

// The output argument is written only on success, so a caller's preset value survives an unknown
// word.
bool TNuvoDezOdiMathFunction::OperationFromText(const QString& text, TNuvoDezOdiMathOperation& op)
{
    if (text.compare(QLatin1String("DIV"), Qt::CaseInsensitive) == 0) {
        op = qzApps::ODIV;
        return true;
    }
    bool ok = false;
    const int v = QMetaEnum::fromType<TNuvoDezOdiMathOperation>().keyToValue(text.toLatin1().constData(), &ok);
    if (!ok || text.isEmpty())
        return false;
    op = TNuvoDezOdiMathOperation(v);
    return true;
}

QString TNuvoDezOdiMathFunction::CheckConfigText(const QString& what, const QString& text)
{
    if (!text.contains(u'#') && !text.contains(u'@'))
        return QString();
    return qz::Format(qz::_("%s \"%s\" darf weder \"#\" noch \"@\" enthalten: beide trennen die Einträge der "
                            "Berechnungen und Messdateien."),
        what, text);
}

// Output 2 named "A" in "V", operation HP, input 1 and parameters "2" and "0,5" give
// "2#A#V#HP#1#2#0.5".
QString TNuvoDezOdiMathFunction::ConfigString() const
{
    for (const QString& msg :
        { CheckConfigText(qz::_("Der Kanalname"), m_outputName), CheckConfigText(qz::_("Die Einheit"), m_outputUnit) })
        if (!msg.isEmpty())
            throw EDezOdiConfig(msg);
    const QString op = OperationText(m_operation);
    QString s = QString::number(m_outputIndex) + u'#' + m_outputName + u'#' + m_outputUnit + u'#' + op + u'#'
        + QString::number(m_inputIndex);
    // The operation decides how many parameters are sent, not which of them are filled. An
    // operation not listed here, such as COPY, sends none, so a new operation with parameters must
    // be added.
    int params = 0;
    if (op.startsWith(QLatin1String("STA")) || op == u"HP" || op == u"TP" || op == u"MAG3" || op == u"DIV"
        || op == u"DIVCONST")
        params = 2;
    else if (op == u"BP")
        params = 3;
    else if (op == u"MAG2" || op == u"ADD" || op == u"ADDCONST" || op == u"SUB" || op == u"SUBCONST" || op == u"MUL"
        || op == u"MULCONST")
        params = 1;
    const QString* p[] = { &m_p1, &m_p2, &m_p3 };
    for (int i = 0; i < params; ++i)
        s += u'#' + QString(*p[i]).replace(u',', u'.');
    return s;
}

void TNuvoDezOdiMathFunction::SetConfigString(const QString& text)
{
    // Throws on every call, so the code after a call to it can rely on the check having passed.
    const auto fail = [](const QString& why) {
        throw EDezOdiConfig(
            qz::Format(qz::_("Beim Setzen der Konfiguration für eine Berechnung ist ein Fehler aufgetreten: %s"), why));
    };
    const QStringList f = text.split(u'#');
    const auto integer = [&](int i) {
        bool ok = false;
        const int v = f.at(i).trimmed().toInt(&ok);
        if (!ok)
            fail(qz::Format(qz::_("\"%s\" ist kein gültiger Integerwert"), f.at(i)));
        return v;
    };
    if (f.size() < 1 || f.at(0).isEmpty())
        fail(qz::Format(qz::_("\"%s\" ist kein gültiger Integerwert"), f.value(0)));
    m_outputIndex = integer(0);
    if (f.size() < 5)
        fail(qz::Format(qz::_("Zu wenige Felder (%d statt mindestens 5)"), int(f.size())));
    m_outputName = f.at(1).trimmed();
    m_outputUnit = f.at(2).trimmed();
    // Empties the parameters first, so that those absent from the text end up empty instead of
    // keeping older values.
    m_p1.clear();
    m_p2.clear();
    m_p3.clear();
    TNuvoDezOdiMathOperation op;
    if (!OperationFromText(f.at(3).trimmed(), op))
        fail(qz::Format(qz::_("Unbekannte Berechnung \"%s\""), f.at(3).trimmed()));
    m_operation = op;
    m_inputIndex = integer(4);
    QString* p[] = { &m_p1, &m_p2, &m_p3 };
    // Five fields fill no parameter, seven fill the first two, and fields after the eighth are
    // ignored.
    for (int i = 0; i < 3 && 5 + i < f.size(); ++i)
        *p[i] = QString(f.at(5 + i)).replace(u'.', u',');
}

TNuvoDezOdiMathMatrix::TNuvoDezOdiMathMatrix(QObject* parent)
    : TCollection(factoryOf<TNuvoDezOdiMathFunction>(), parent)
{
}

TNuvoDezOdiMathFunction* TNuvoDezOdiMathMatrix::Items(int index) const
{
    // The cast holds because the factory given to the constructor makes the items of this type.
    return static_cast<TNuvoDezOdiMathFunction*>(TCollection::Items(index));
}

TNuvoDezOdiMathFunction* TNuvoDezOdiMathMatrix::Add()
{
    return static_cast<TNuvoDezOdiMathFunction*>(TCollection::Add());
}

QString TNuvoDezOdiMathMatrix::ConfigText() const
{
    QStringList parts;
    for (int i = 0; i < Count(); ++i)
        parts << Items(i)->ConfigString();
    return parts.join(u'@');
}

void TNuvoDezOdiMathMatrix::SetConfigText(const QString& text)
{
    Clear();
    // Splitting an empty text would still give one empty part, which SetConfigString refuses; an
    // empty list has to end here.
    if (text.isEmpty())
        return;
    // An exception from one part ends the loop, with the parts before it already in the matrix.
    for (const QString& part : text.split(u'@'))
        Add()->SetConfigString(part);
}

TNuvoDezOdiFileChannel::TNuvoDezOdiFileChannel(QObject* parent)
    : TCollectionItem(parent)
{
}

TNuvoDezOdiFiles::TNuvoDezOdiFiles(QObject* parent)
    : TCollection(factoryOf<TNuvoDezOdiFileChannel>(), parent)
{
}

TNuvoDezOdiFileChannel* TNuvoDezOdiFiles::Items(int index) const
{
    return static_cast<TNuvoDezOdiFileChannel*>(TCollection::Items(index));
}

TNuvoDezOdiFileChannel* TNuvoDezOdiFiles::Add()
{
    return static_cast<TNuvoDezOdiFileChannel*>(TCollection::Add());
}
