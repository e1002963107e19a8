/*
 * Builds and looks up the SENT sensor and channel objects, and writes and reads them as XML
 * through pugixml. Saving walks the sensors and their channels into a tree that goes to disk in
 * one call; loading parses the bytes, checks the root element, header and version, then fills new
 * sensors through a Reader. The header is strict and raises when an element is missing, whereas
 * gaps in sensors or channels fall back to defaults and end in a single log warning. Sensors own
 * their channels through unique_ptr, so the lookups hand out plain pointers that die with the
 * deleted object.
 */
#include "qz/qzApps/core/qzNuvoSentConfigFile.h"
#include "base/qzWireFormat.h"

#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "base/qzXMLObjectStore.h"

#include <QFile>

#include <cmath>
#include <pugixml.hpp>

// ---------------------------------------------------------------------------------------------
// TqzSentSensor

TqzSentSensor::TqzSentSensor()
{
    // One channel per status type goes in before anything else, so the loader's slow and fast
    // channels follow these nine in ChannelList. statusChannel relies on each type being here.
    for (ESentChannelType t :
        { ctHIGH_LEVEL, ctLOW_LEVEL, ctSENSOR_SUPPLY, ctTICKTIME, ctCRC, ctCOUNTER, ctSTATUS1, ctSTATUS0, ctMSN })
        ChannelList.push_back(std::make_unique<TqzSentChannel>(t));
}

// The new value is stored before the callback runs, so a handler that asks sender->Secure() sees
// it. Setting the value already held notifies nobody.
void TqzSentSensor::SetSecure(bool v)
{
    const bool changed = v != m_secure;
    m_secure = v;
    if (changed && OnChangeSecureValue)
        OnChangeSecureValue(this);
}

// Linear search for the first channel of the type; the list keeps ownership. The result is null
// once that channel has been taken out of ChannelList, for example by DeleteChannel, so callers
// must check it.
TqzSentChannel* TqzSentSensor::statusChannel(ESentChannelType type) const
{
    for (const auto& c : ChannelList)
        if (c->ChannelType == type)
            return dynamic_cast<TqzSentChannel*>(c.get());
    return nullptr;
}

int TqzSentSensor::FastChannelCount() const
{
    int n = 0;
    for (const auto& c : ChannelList)
        n += c->ChannelType == ctFAST ? 1 : 0;
    return n;
}

// Rebuilds the member vector at each call, so the returned reference shows the state of the latest
// call. Its pointers dangle as soon as a channel is deleted; call again after changing
// ChannelList.
const std::vector<TqzSentFastChannel*>& TqzSentSensor::FastChannels()
{
    m_fastChannels.clear();
    for (const auto& c : ChannelList)
        if (c->ChannelType == ctFAST)
            if (auto* f = dynamic_cast<TqzSentFastChannel*>(c.get()))
                m_fastChannels.push_back(f);
    return m_fastChannels;
}

// ---------------------------------------------------------------------------------------------
// TqzSentConfig

namespace {

const char* const kDocElement = "SENT-Configuration";

QByteArray utf8(const QString& s)
{
    return s.toUtf8();
}

void setAttr(pugi::xml_node n, const char* name, const QString& v)
{
    // The temporary byte array lives until the end of the statement, which is long enough because
    // pugixml copies the string.
    n.append_attribute(name) = utf8(v).constData();
}
// Callers cast integers and enums to long long to pick this overload; a plain int would be
// ambiguous between long long and double.
void setAttr(pugi::xml_node n, const char* name, long long v)
{
    n.append_attribute(name) = v;
}
// Goes through FloatText so that NaN and infinities get the spellings Reader::real accepts.
void setAttr(pugi::xml_node n, const char* name, double v)
{
    n.append_attribute(name) = utf8(TqzSentConfig::FloatText(v)).constData();
}

// Appends a new child at each call, so the call order is the element order and a second call with
// the same name would add a second element.
void setText(pugi::xml_node root, const char* name, const QString& v)
{
    root.append_child(name).text().set(utf8(v).constData());
}

// Reading: each attribute a sensor or channel needs; a missing or unreadable one keeps the
// default and is counted, so the loader can say the file was incomplete.
struct Reader {
    int gaps = 0;

    pugi::xml_attribute need(pugi::xml_node n, const char* name)
    {
        const pugi::xml_attribute a = n.attribute(name);
        // A missing attribute is counted here; the typed readers then return at once, so it adds
        // one gap and not two.
        if (!a)
            ++gaps;
        return a;
    }
    // Surrounding blanks are accepted, but the whole rest must be an integer: " 12 " gives 12,
    // while "12.5" counts a gap and gives def.
    int integer(pugi::xml_node n, const char* name, int def)
    {
        const pugi::xml_attribute a = need(n, name);
        if (!a)
            return def;
        bool ok = false;
        const int v = QString::fromUtf8(a.value()).trimmed().toInt(&ok);
        if (!ok)
            ++gaps;
        return ok ? v : def;
    }
    // The three special words are compared without regard to case before the number conversion.
    // That conversion expects a decimal point whatever the system locale: "1.5" is read, "1,5"
    // counts a gap and yields def.
    double real(pugi::xml_node n, const char* name, double def)
    {
        const pugi::xml_attribute a = need(n, name);
        if (!a)
            return def;
        const QString t = QString::fromUtf8(a.value()).trimmed();
        if (t.compare(QLatin1String("NaN"), Qt::CaseInsensitive) == 0)
            return std::nan("");
        if (t.compare(QLatin1String("INF"), Qt::CaseInsensitive) == 0)
            return INFINITY;
        if (t.compare(QLatin1String("-INF"), Qt::CaseInsensitive) == 0)
            return -INFINITY;
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (!ok)
            ++gaps;
        return ok ? v : def;
    }
    // The text is taken untrimmed. An attribute that is present but empty is valid and counts no
    // gap; a missing one gives an empty string and counts one.
    QString text(pugi::xml_node n, const char* name)
    {
        const pugi::xml_attribute a = need(n, name);
        return a ? QString::fromUtf8(a.value()) : QString();
    }
    bool boolean(pugi::xml_node n, const char* name, bool def)
    {
        const pugi::xml_attribute a = need(n, name);
        if (!a)
            return def;
        const QString t = QString::fromUtf8(a.value()).trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("1"))
            return true;
        if (t == QLatin1String("false") || t == QLatin1String("0"))
            return false;
        // Reached with text that is present but is none of the four accepted spellings, such as
        // "yes".
        ++gaps;
        return def;
    }
    // PrefixSign is optional; an unknown value keeps SIGNED.
    ESentPrefixSign sign(pugi::xml_node n)
    {
        const pugi::xml_attribute a = n.attribute("PrefixSign");
        if (!a)
            return SIGNED;
        bool ok = false;
        const int v = QString::fromUtf8(a.value()).trimmed().toInt(&ok);
        // The range is checked before the cast because the enum is stored in 8 bits: 257 would
        // otherwise turn into 1, UNSIGNED. A 3 or a -1 counts a gap as well.
        if (!ok || v < SIGNED || v > ASCII) {
            ++gaps;
            return SIGNED;
        }
        return ESentPrefixSign(v);
    }
};

// Raises when the element is missing, unlike Reader, which counts and goes on. An element that
// exists but is empty passes as empty text.
QString headerText(pugi::xml_node root, const char* name)
{
    const pugi::xml_node n = root.child(name);
    if (!n)
        throw qz::EReadError(qz::_("Der Pfad \"%1\" existiert nicht").arg(QString::fromLatin1(name)));
    return QString::fromUtf8(n.text().get());
}

} // namespace

// NaN and infinity are handled first, so the number formatter receives finite values alone;
// Reader::real reads the same three words back.
QString TqzSentConfig::FloatText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    return qz::WireNumberShortest(v);
}

// Builds the whole tree in memory, then saves it. The result is true whenever the call returns;
// failures arrive as exceptions from the store.
bool TqzSentConfig::SaveToFile(const QString& fileName, const TqzSentConfig& config)
{
    TqzXMLObjectStore store(QString::fromLatin1(kDocElement), 2);
    store.CheckInitialized();
    pugi::xml_node root = store.XmlDocument().document_element();
    setText(root, "Name", config.Name);
    setText(root, "SensorType", config.SensorType);
    setText(root, "Description", config.Description);
    setText(root, "ConfigVersion", QString::number(ConfigVersion));
    pugi::xml_node sensors = root.append_child("Sensors");
    // Count is informative: the loader walks the child elements and does not read it, here or on
    // channels.
    setAttr(sensors, "Count", static_cast<long long>(config.SensorList.size()));
    for (const auto& s : config.SensorList) {
        pugi::xml_node sn = sensors.append_child("Sensor");
        setAttr(sn, "ID", static_cast<long long>(s->SensorID));
        setAttr(sn, "Secure", s->Secure() ? QStringLiteral("true") : QStringLiteral("false"));
        pugi::xml_node channels = sn.append_child("Channels");
        setAttr(channels, "Count", static_cast<long long>(s->ChannelList.size()));
        for (const auto& c : s->ChannelList) {
            pugi::xml_node cn = channels.append_child("Channel");
            // Status channels are written with their Type alone, since the TqzSentSensor
            // constructor recreates them on loading; slow and fast ones add their own data below.
            setAttr(cn, "Type", static_cast<long long>(c->ChannelType));
            if (c->ChannelType == ctSLOW) {
                if (const auto* slow = dynamic_cast<const TqzSentSlowChannel*>(c.get())) {
                    setAttr(cn, "Name", slow->Name);
                    setAttr(cn, "Unit", slow->YUnit);
                    setAttr(cn, "ID", static_cast<long long>(slow->ChannelID));
                    setAttr(cn, "Offset", slow->Offset);
                    setAttr(cn, "Factor", slow->ScaleFactor);
                    setAttr(cn, "PrefixSign", static_cast<long long>(slow->PrefixSign));
                }
            } else if (c->ChannelType == ctFAST) {
                if (const auto* fast = dynamic_cast<const TqzSentFastChannel*>(c.get())) {
                    setAttr(cn, "Count", static_cast<long long>(fast->SubChannels.size()));
                    for (const auto& sub : fast->SubChannels) {
                        pugi::xml_node fn = cn.append_child("FastSub");
                        setAttr(fn, "Name", sub->Name);
                        setAttr(fn, "Offset", sub->Offset);
                        setAttr(fn, "Unit", sub->YUnit);
                        setAttr(fn, "Factor", sub->ScaleFactor);
                        setAttr(fn, "BitCount", static_cast<long long>(sub->BitCount));
                        setAttr(fn, "StartBit", static_cast<long long>(sub->StartBit));
                        setAttr(fn, "PrefixSign", static_cast<long long>(sub->PrefixSign));
                    }
                }
            }
        }
    }
    store.SaveToFile(fileName);
    return true;
}

bool TqzSentConfig::LoadFromFile(const QString& fileName, TqzSentConfig& config)
{
    QFile f(fileName);
    if (!f.exists())
        return false;
    if (!f.open(QIODevice::ReadOnly))
        throw qz::EFileError(qz::_("Die Datei %1 kann nicht gelesen werden.").arg(fileName));
    return LoadFromBytes(f.readAll(), fileName, config);
}

bool TqzSentConfig::LoadFromBytes(const QByteArray& bytes, const QString& fileName, TqzSentConfig& config)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(bytes.constData(), size_t(bytes.size()));
    // Tested ahead of the general failure because it also counts as one, and a file without a root
    // element gets its own message.
    if (r.status == pugi::status_no_document_element)
        throw qz::EReadError(qz::_("Die Datei %1 ist leer!").arg(fileName));
    if (!r)
        throw qz::EReadError(qz::_("Die Datei %1 ist keine gültige XML-Datei (Fehler bei Zeichen %2: %3).")
                                 .arg(fileName)
                                 .arg(qlonglong(r.offset))
                                 .arg(QString::fromUtf8(r.description())));
    const pugi::xml_node root = doc.document_element();
    const QString name = QString::fromUtf8(root.name());
    if (name != QLatin1String(kDocElement))
        throw qz::EReadError(
            qz::_("Falsches Dateiformat: %1 gefunden - %2 erwartet.").arg(name, QString::fromLatin1(kDocElement)));

    // The header and file name are stored before the version check, so a false result for a
    // foreign version still leaves these fields of config changed, with no sensors added.
    config.Name = headerText(root, "Name");
    config.SensorType = headerText(root, "SensorType");
    config.Description = headerText(root, "Description");
    config.m_fileName = fileName;

    // A missing or unreadable version counts as 1 and is accepted; a readable 2 differs from
    // ConfigVersion and ends the load with false.
    int version = 1;
    if (const pugi::xml_node v = root.child("ConfigVersion")) {
        bool ok = false;
        const int n = QString::fromUtf8(v.text().get()).trimmed().toInt(&ok);
        if (ok)
            version = n;
    }
    if (version != ConfigVersion)
        return false;

    Reader rd;
    const pugi::xml_node sensors = root.child("Sensors");
    if (!sensors)
        ++rd.gaps;
    // Without a Sensors element the node is null and its child range empty, so the loop is skipped
    // and the load succeeds with one gap counted.
    for (pugi::xml_node sn : sensors.children()) {
        // Text between the elements is a child node too and must not be taken for a sensor; the
        // channel loops do the same.
        if (sn.type() != pugi::node_element)
            continue;
        auto sensor = std::make_unique<TqzSentSensor>();
        sensor->SensorID = rd.integer(sn, "ID", 0);
        // No callback is attached to the new sensor yet, so this notifies nobody. A missing or
        // unreadable Secure leaves the sensor secure.
        sensor->SetSecure(rd.boolean(sn, "Secure", true));
        const pugi::xml_node channels = sn.child("Channels");
        if (!channels)
            ++rd.gaps;
        for (pugi::xml_node cn : channels.children()) {
            if (cn.type() != pugi::node_element)
                continue;
            // Types other than slow and fast match no branch below: status channels already exist
            // from the constructor, and adding them again would duplicate them. A missing Type
            // becomes -1, counts a gap and drops the channel.
            const int type = rd.integer(cn, "Type", -1);
            if (type == ctSLOW) {
                auto slow = std::make_unique<TqzSentSlowChannel>();
                slow->ChannelID = rd.integer(cn, "ID", 0);
                slow->Name = rd.text(cn, "Name");
                slow->YUnit = rd.text(cn, "Unit");
                slow->Offset = rd.real(cn, "Offset", 0.0);
                slow->ScaleFactor = rd.real(cn, "Factor", 1.0);
                slow->PrefixSign = rd.sign(cn);
                sensor->ChannelList.push_back(std::move(slow));
            } else if (type == ctFAST) {
                auto fast = std::make_unique<TqzSentFastChannel>();
                for (pugi::xml_node fn : cn.children()) {
                    if (fn.type() != pugi::node_element)
                        continue;
                    // The raw parent pointer stays valid after fast is moved into the list,
                    // because moving a unique_ptr leaves the object at its address.
                    auto sub = std::make_unique<TqzSentFastSubChannel>(fast.get());
                    sub->Name = rd.text(fn, "Name");
                    sub->YUnit = rd.text(fn, "Unit");
                    sub->Offset = rd.real(fn, "Offset", 0.0);
                    sub->ScaleFactor = rd.real(fn, "Factor", 1.0);
                    sub->BitCount = rd.integer(fn, "BitCount", 0);
                    sub->StartBit = rd.integer(fn, "StartBit", 0);
                    sub->PrefixSign = rd.sign(fn);
                    fast->SubChannels.push_back(std::move(sub));
                }
                sensor->ChannelList.push_back(std::move(fast));
            }
        }
        // Appends to what config already holds, so pass a fresh object to get just the sensors of
        // the file. IDs are not checked for duplicates.
        config.SensorList.push_back(std::move(sensor));
    }
    if (rd.gaps > 0)
        GlobalLogger()->Warning(
            qz::_("SENT-Konfiguration %1: %2 Angaben fehlen oder sind ungültig; der Rest wurde geladen.")
                .arg(fileName)
                .arg(rd.gaps));
    return true;
}

// Writes a default-constructed configuration: the name "Sent-Konfig", empty type and description,
// and a Sensors element with Count 0.
bool TqzSentConfig::CreateDefaultConfigFile(const QString& fileName)
{
    return SaveToFile(fileName, TqzSentConfig());
}

// With duplicate IDs the first sensor in the list wins. The pointer is still owned by SensorList.
TqzSentSensor* TqzSentConfig::FindSensorByID(int id) const
{
    for (const auto& s : SensorList)
        if (s->SensorID == id)
            return s.get();
    return nullptr;
}

// Compares addresses, not IDs, so a copy with the same ID is not found. On true the sensor and its
// channels are destroyed, and the passed pointer must not be used again.
bool TqzSentConfig::DeleteSensor(TqzSentSensor* sensor)
{
    for (auto it = SensorList.begin(); it != SensorList.end(); ++it)
        if (it->get() == sensor) {
            SensorList.erase(it);
            return true;
        }
    return false;
}

// The sensor is looked up by its ID, but the channel by its address, so it must be an object of
// this configuration. On true the channel is destroyed; null or an unknown channel gives false.
bool TqzSentConfig::DeleteChannel(const TqzSentSensor* sensor, const TqzSentChannelBase* channel)
{
    if (!sensor)
        return false;
    TqzSentSensor* own = FindSensorByID(sensor->SensorID);
    if (!own)
        return false;
    const bool isSub = channel && channel->ChannelType == ctFAST_SUB;
    auto& list = own->ChannelList;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (isSub && (*it)->ChannelType == ctFAST) {
            if (auto* fast = dynamic_cast<TqzSentFastChannel*>(it->get())) {
                auto& subs = fast->SubChannels;
                // Counts down with an unsigned index: the test comes before the decrement, so
                // three entries are visited as 2, 1, 0 and an empty list not at all.
                for (auto s = subs.size(); s-- > 0;)
                    if (subs[s].get() == channel) {
                        subs.erase(subs.begin() + std::ptrdiff_t(s));
                        return true;
                    }
            }
        }
        if (it->get() == channel) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

// On false, res keeps its former value, so test the result before using it. The slow channel's ID
// is matched within the one sensor; the first match wins.
bool TqzSentConfig::GetSlowChannelByID(int sensorId, int id, TqzSentSlowChannel*& res) const
{
    const TqzSentSensor* s = FindSensorByID(sensorId);
    if (!s)
        return false;
    for (const auto& c : s->ChannelList)
        if (auto* slow = dynamic_cast<TqzSentSlowChannel*>(c.get()); slow && slow->ChannelID == id) {
            res = slow;
            return true;
        }
    return false;
}
