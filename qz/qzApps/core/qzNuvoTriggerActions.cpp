/*
 * Keeps the device's list of trigger actions beside a bit set that can be edited, and merges the
 * two for writing. Parse gives the items, BitsOf turns the known ones into bits, and TState::Read
 * stores both. ToWrite compares the wanted bits with the stored ones and lets unknown items
 * through.
 */
#include "qz/qzApps/core/qzNuvoTriggerActions.h"

#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"

namespace NuvoTriggerActions {

namespace {

const Offered* find(const QString& word, std::span<const Offered> offered)
{
    for (const Offered& o : offered)
        if (word.compare(QLatin1String(o.word), Qt::CaseInsensitive) == 0)
            return &o;
    return nullptr;
}

} // namespace

QStringList Parse(const QString& reply)
{
    QStringList out;
    // The device answers "REC","MSG" and takes "REC,MSG" as one text: both forms give the items.
    for (const QString& item : TqzSCPI::SplitReply(reply)) {
        const QString text = TqzSCPI::Dequote(item.trimmed(), QLatin1Char('"'));
        for (const QString& part : text.split(QLatin1Char(','))) {
            const QString word = part.trimmed();
            if (!word.isEmpty())
                out << word;
        }
    }
    return out;
}

int BitsOf(const QStringList& items, std::span<const Offered> offered)
{
    int bits = 0;
    for (const QString& item : items)
        if (const Offered* o = find(item, offered))
            bits |= o->bit;
    return bits;
}

void TState::Read(const QStringList& items, int bits)
{
    m_items = items;
    m_bits = bits;
    m_read = true;
}

void TState::Forget()
{
    m_items.clear();
    m_bits = 0;
    m_read = false;
}

QStringList TState::ToWrite(int bits, std::span<const Offered> offered) const
{
    // Bits that were changed and changed back count as unedited, so the list goes out as read,
    // with its order and duplicates.
    if (m_read && bits == m_bits)
        return m_items;
    QStringList out;
    int written = 0;
    if (m_read) {
        for (const QString& item : m_items) {
            // Say CSV, REC was read, CSV and MSG are offered, and the bits now ask for MSG without
            // CSV. CSV is dropped, REC stays as an unknown item, and the last loop adds MSG,
            // giving REC, MSG.
            const Offered* o = find(item, offered);
            if (!o) {
                out << item;
            } else if ((bits & o->bit) != 0 && (written & o->bit) == 0) {
                // The device's own spelling is kept, and the written mask lets an action that is
                // listed twice through once.
                out << item;
                written |= o->bit;
            }
        }
    }
    for (const Offered& o : offered)
        if ((bits & o.bit) != 0 && (written & o.bit) == 0) {
            out << QString::fromLatin1(o.word);
            written |= o.bit;
        }
    return out;
}

QString Text(const QStringList& items)
{
    return items.join(QLatin1Char(','));
}

} // namespace NuvoTriggerActions
