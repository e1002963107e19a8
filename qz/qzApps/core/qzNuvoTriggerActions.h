#pragma once

// The trigger action list of the seismic family ("TRIGger:ACTion?", "TRIGger:ACTIon \"...\""):
// what a device holds is given back unchanged when the user did not change the actions, and items
// that the settings form does not offer survive an edit. Shared by every app whose form shows some
// of the device's actions as boxes.

#include <QString>
#include <QStringList>

#include <span>

namespace NuvoTriggerActions {

// An action the form offers as a box: its word on the wire and its bit in the app's action set.
struct Offered {
    const char* word;
    int bit;
};

// The items of a "TRIGger:ACTion?" reply: split at commas, each trimmed and with its quotes
// removed, a quoted item holding commas split too ("REC","MSG" and "REC,MSG" give the same);
// empty items are dropped.
QStringList Parse(const QString& reply);

// The action set of the offered items among `items` (words compared ignoring case).
int BitsOf(const QStringList& items, std::span<const Offered> offered);

// The list to write. Unedited (`bits` equals the set read), the device's items as read. Edited,
// the device's items in their order, an offered one only while its bit is set, then the offered
// items newly set, in the form's order. Without a list read, the offered items that are set.
class TState {
public:
    // After a successful read: the device's items and the set the app took from them.
    void Read(const QStringList& items, int bits);
    void Forget(); // a failed read: nothing is known of the device's list
    bool HasRead() const { return m_read; }
    const QStringList& DeviceItems() const { return m_items; }
    QStringList ToWrite(int bits, std::span<const Offered> offered) const;

private:
    QStringList m_items;
    int m_bits = 0;
    bool m_read = false;
};

// The items joined as the set command's text ("REC,MSG").
QString Text(const QStringList& items);

} // namespace NuvoTriggerActions
