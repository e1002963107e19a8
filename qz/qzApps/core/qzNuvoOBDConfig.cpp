/*
 * Keeps an editable list of OBD2 signals and converts it to and from XML. Both load functions pass
 * their bytes to loadBytes, which checks the document element, then the configuration version, and
 * then builds one item per signal. Saving runs the other way through SaveToBytes, which also
 * serves AsText. Adding and removing items goes through changed(), which marks the list as
 * modified and tells the listener; the load functions clear that mark at the end, so a fresh list
 * counts as unmodified. Element names and number formats have to match between loadBytes and
 * SaveToBytes.
 */
#include "qz/qzApps/core/qzNuvoOBDConfig.h"
#include "base/qzWireFormat.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "base/qzXMLObjectStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <pugixml.hpp>

namespace {

// Written as the document element and demanded by rootOf, so changing it makes existing files
// unreadable.
constexpr const char* kDocElement = "travenor-OBD2";
// The version of the store format, not the "config_version" element, which holds the list's own
// version and decides whether a file is loaded.
constexpr int kFormatVersion = 2;

// A missing element gives an empty text, as pugixml returns "" for a null node; the callers'
// defaults build on that.
QString nodeText(pugi::xml_node node)
{
    return QString::fromUtf8(node.text().get());
}

void addText(pugi::xml_node parent, const char* name, const QString& text)
{
    parent.append_child(name).text().set(text.toUtf8().constData());
}

// The device reads these files: exact numbers with "." (a float field as a float: 0.1f gives 0.1).
QString number(double v)
{
    return qz::WireNumberShortest(v);
}

// Chosen by overload for the float limits. Widened to double first, 0.1f would be written as
// 0.10000000149011612.
QString number(float v)
{
    return qz::WireNumberShortestSingle(v);
}

// The document element of a list file's bytes; raises when it is none.
pugi::xml_node rootOf(pugi::xml_document& doc, const QByteArray& bytes, const QString& where)
{
    // The caller owns the document because the returned node is only a handle into it and must not
    // outlive it.
    const pugi::xml_parse_result r = doc.load_buffer(bytes.constData(), std::size_t(bytes.size()));
    if (!r)
        throw qz::EReadError(qz::Format(qz::_("Die OBD2-Signalliste %s ist keine gültige XML-Datei: %s (Byte %d)."),
            where, QString::fromUtf8(r.description()), qint64(r.offset)));
    pugi::xml_node root = doc.document_element();
    if (QString::fromUtf8(root.name()) != QLatin1String(kDocElement))
        throw qz::EReadError(qz::Format(qz::_("Falsches Dateiformat: %s gefunden - %s erwartet."),
            QString::fromUtf8(root.name()), QString::fromLatin1(kDocElement)));
    return root;
}

int configVersion(pugi::xml_node root)
{
    // A missing element and a text that is no integer both give -1, which equals no version that
    // can be loaded.
    int v = -1;
    const pugi::xml_node n = root.child("config_version");
    if (!n || !qz::TryStrToInt(nodeText(n).trimmed(), v))
        return -1;
    return v;
}

std::unique_ptr<TqzOBDConfigV1> loadBytes(const QByteArray& bytes, const QString& where)
{
    pugi::xml_document doc;
    const pugi::xml_node root = rootOf(doc, bytes, where);
    // Null means a well-formed list of another version, as opposed to the exceptions for a wrong
    // or broken file.
    if (configVersion(root) != 1)
        return nullptr;
    auto list = std::make_unique<TqzOBDConfigV1>();
    list->SetDescription(nodeText(root.child("description")));
    list->SetVersion(1);
    const pugi::xml_node live = root.child("live_signals");
    int mode = -1;
    // The attribute is compared as a number, so "01" and "1" both match. Without a matching
    // "live_signals" element the list is returned with its description but no items.
    if (live && live.attribute("mode_id") && qz::TryStrToInt(QString::fromUtf8(live.attribute("mode_id").value()), mode)
        && mode == 1) {
        for (pugi::xml_node s = live.first_child(); s; s = s.next_sibling()) {
            // Skips comments and text between the signals; an element is read as a signal whatever
            // its name.
            if (s.type() != pugi::node_element)
                continue;
            const QString pidText = QString::fromUtf8(s.attribute("pid").value());
            int pid = 0;
            // An absent "pid" attribute reads as an empty text and ends here too. One bad PID
            // gives up the whole list, so no partly filled list reaches the caller.
            if (!qz::TryStrToInt(pidText.trimmed(), pid))
                throw qz::EConvertError(qz::Format(
                    qz::_("Die OBD2-Signalliste %s ist fehlerhaft: \"%s\" ist keine gültige PID."), where, pidText));
            auto item = std::make_unique<TqzOBDPid>(uint16_t(1));
            item->SetPID(pid);
            // The invariant format reads "." as the decimal separator whatever the user's locale,
            // matching what number() writes.
            const auto fs = qz::FormatSettings::invariant();
            // These texts replace the item's defaults even when the element is missing: the name
            // is then empty, not "NewSignal".
            item->SetDescriptionName(nodeText(s.child("description")));
            item->SetName(nodeText(s.child("alias_name")));
            item->SetPIDUnit(nodeText(s.child("unit")));
            // Written as numbers, so read as numbers (whole-number texts of older files too).
            item->SetMinValue(float(qz::StrToFloatDef(nodeText(s.child("min_value")).trimmed(), 0, fs)));
            item->SetMaxValue(float(qz::StrToFloatDef(nodeText(s.child("max_value")).trimmed(), 0, fs)));
            const QString bits = nodeText(s.child("bit_encoded")).trimmed();
            int bitValue = 0;
            // A number counts as true when it is not 0, which covers the "-1" that SaveToBytes
            // writes. Other texts are true only when they spell "true" in any case, so "yes" gives
            // false.
            item->SetBitEncoded(qz::TryStrToInt(bits, bitValue)
                    ? bitValue != 0
                    : bits.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
            // The default is 1 and not 0, so a signal without a readable factor keeps its values
            // instead of being scaled to nothing.
            item->SetScaleFactor(qz::StrToFloatDef(nodeText(s.child("scale_factor")).trimmed(), 1, fs));
            item->SetOffset(qz::StrToFloatDef(nodeText(s.child("offset")).trimmed(), 0, fs));
            item->SetFormula(nodeText(s.child("formula")));
            int bitCount = 0;
            if (!qz::TryStrToInt(nodeText(s.child("bit_count")).trimmed(), bitCount))
                bitCount = 0;
            item->SetBitCount(uint(bitCount));
            list->AddPID(std::move(item));
        }
    }
    return list;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TqzOBDPid::TqzOBDPid(uint16_t modeId, QObject* parent)
    : TPersistent(parent)
    , m_mode(modeId)
{
}

// Sets every field, so the in-class defaults such as "-" and "NewSignal" do not apply. The mode
// can be given only at construction, as there is no setter for it.
TqzOBDPid::TqzOBDPid(uint16_t modeId, int pid, uint bitCount, float minValue, float maxValue, const QString& unit,
    bool bitEncoded, const QString& bitMask, double scaleFactor, double offset, const QString& formula,
    const QString& name, const QString& descriptionName, QObject* parent)
    : TPersistent(parent)
    , m_pid(pid)
    , m_bitCount(bitCount)
    , m_min(minValue)
    , m_max(maxValue)
    , m_unit(unit)
    , m_bitEncoded(bitEncoded)
    , m_bitMask(bitMask)
    , m_scale(scaleFactor)
    , m_offset(offset)
    , m_formula(formula)
    , m_name(name)
    , m_description(descriptionName)
    , m_mode(modeId)
{
}

TqzOBDConfigBase::TqzOBDConfigBase(QObject* parent)
    : TPersistent(parent)
{
}

TqzOBDConfigBase::~TqzOBDConfigBase() = default;

void TqzOBDConfigBase::changed()
{
    // The flag is set before the call so that a listener already sees IsModified() as true. The
    // test is needed because calling an empty std::function throws.
    m_modified = true;
    if (OnChanged)
        OnChanged(this);
}

void TqzOBDConfigBase::AddPID(std::unique_ptr<TqzOBDPid> item)
{
    // The list takes ownership. Duplicates are accepted; a caller that wants each PID once asks
    // ContainsPID first.
    m_items.Add(std::move(item));
    changed();
}

void TqzOBDConfigBase::RemovePID(TqzOBDPid* item)
{
    const int i = m_items.IndexOf(item);
    // An item that is not in the list changes nothing, so neither the flag nor the listener is
    // touched.
    if (i < 0)
        return;
    m_items.Delete(i);
    changed();
}

void TqzOBDConfigBase::RemoveByIndex(int index)
{
    m_items.Delete(index);
    changed();
}

TqzOBDPid* TqzOBDConfigBase::GetPID(int index) const
{
    return m_items.Items(index);
}

bool TqzOBDConfigBase::ContainsPID(int pid) const
{
    for (int i = 0; i < m_items.Count(); ++i)
        if (m_items.Items(i)->PID() == pid)
            return true;
    return false;
}

QString TqzOBDConfigBase::AsText() const
{
    try {
        return QString::fromUtf8(SaveToBytes(*this));
    } catch (const std::exception&) {
        // An empty text can only mean failure, since a list without items still gives a document.
        return {};
    }
}

int TqzOBDConfigBase::GetConfigVersion(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    pugi::xml_document doc;
    const QByteArray bytes = f.readAll();
    // Unlike rootOf, this does not look at the name of the document element and reports unparsable
    // content as -1 instead of raising.
    if (!doc.load_buffer(bytes.constData(), std::size_t(bytes.size())))
        return -1;
    return configVersion(doc.document_element());
}

std::unique_ptr<TqzOBDConfigBase> TqzOBDConfigBase::LoadFromFile(const QString& path)
{
    QFile f(path);
    // Tested apart from opening, so that a missing file gives null while an existing one that
    // cannot be opened raises.
    if (!QFileInfo::exists(path))
        return nullptr;
    if (!f.open(QIODevice::ReadOnly))
        throw qz::EFileError(qz::Format(qz::_("Die Datei %s kann nicht gelesen werden."), path));
    auto list = loadBytes(f.readAll(), path);
    // AddPID has set the flag for each signal read, so it is cleared once loading is complete.
    if (list)
        list->clearModified();
    return list;
}

std::unique_ptr<TqzOBDConfigBase> TqzOBDConfigBase::LoadFromString(const QString& text)
{
    auto list = loadBytes(text.toUtf8(), qz::_("(Text)"));
    if (list)
        list->clearModified();
    return list;
}

QByteArray TqzOBDConfigBase::SaveToBytes(const TqzOBDConfigBase& list)
{
    TqzXMLObjectStore store(QString::fromLatin1(kDocElement), kFormatVersion);
    store.CheckInitialized();
    pugi::xml_node root = store.XmlDocument().document_element();
    addText(root, "description", list.Description());
    addText(root, "config_version", QString::number(list.Version()));
    // A list of another version is written with its description and version only.
    if (list.Version() == 1) {
        pugi::xml_node live = root.append_child("live_signals");
        live.append_attribute("mode_id").set_value("01");
        for (int i = 0; i < list.GetPIDCount(); ++i) {
            const TqzOBDPid* p = list.GetPID(i);
            // The enclosing element is labelled mode 01, so items of other modes are left out of
            // the file.
            if (p->ModeID() != 1)
                continue;
            pugi::xml_node s = live.append_child("signal");
            // At least two hex digits: PID 12 becomes "0x0C". The cast to 32 bits first keeps a
            // negative PID at eight digits instead of sixteen.
            const QString pid = QStringLiteral("0x") + qz::IntToHex(uint64_t(uint32_t(p->PID())), 2);
            s.append_attribute("pid").set_value(pid.toUtf8().constData());
            addText(s, "description", p->DescriptionName());
            addText(s, "alias_name", p->Name());
            addText(s, "unit", p->PIDUnit());
            addText(s, "min_value", number(p->MinValue()));
            addText(s, "max_value", number(p->MaxValue()));
            addText(s, "bit_encoded", p->BitEncoded() ? QStringLiteral("-1") : QStringLiteral("0"));
            addText(s, "scale_factor", number(p->ScaleFactor()));
            addText(s, "offset", number(p->Offset()));
            addText(s, "formula", p->Formula());
            addText(s, "bit_count", QString::number(p->BitCount()));
            s.append_child("inactive_condition");
        }
    }
    return store.ToXml();
}

bool TqzOBDConfigBase::SaveToFile(const QString& path, const TqzOBDConfigBase& list)
{
    // The bytes are made before the file is opened, so a list that cannot be written leaves the
    // disk untouched.
    const QByteArray bytes = SaveToBytes(list);
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and replaces the target in commit(); after a failure or
    // short write the previous file remains.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw qz::EFileError(qz::Format(qz::_("Die Datei %s kann nicht geschrieben werden."), path));
    return true;
}

TqzOBDConfigV1::TqzOBDConfigV1(QObject* parent)
    : TqzOBDConfigBase(parent)
{
    // SaveToBytes writes signals only for version 1, and loadBytes accepts no other.
    SetVersion(1);
    SetDescription(QString());
}
