#pragma once

// Helpers shared by the seismic logger apps of all main versions: the tracking of failed checked
// sends during a write, and the guard that turns an error raised while reading or writing (bad
// counts or entries from the device) into a logged failure. Error replies to free texts are told
// by TqzSCPI::IsErrorReply.

#include "base/qzLog.h"

#include <QString>

#include <exception>
#include <functional>

class TqzNuvoTCPClient;

namespace dezodi {

// The largest channel list of the seismic logger (analog inputs and computed channels).
inline constexpr int kMaxChannels = 24;
// The most triggers per mode that a read takes: far above what a device with 24 channels holds,
// so a broken count cannot keep a read asking for minutes.
inline constexpr int kMaxTriggers = 100;

// "AINput:Count?" checked against the channel list: EDezOdiConfig above 24 or below 0.
int ReadInputCount(TqzNuvoTCPClient& client);

// An integer field of a device entry; EDezOdiConfig naming the entry when it is none.
int EntryInt(const QString& field, const QString& entry, const QString& command);

// EDezOdiConfig: the entry has fewer fields than the command's entries need.
[[noreturn]] void TooFewFields(const QString& entry, const QString& command);

// The message that refuses a text of the math or file lists (which travel unquoted, joined with
// "#" and "@") holding a separator or a control character such as a line break; empty when the
// text may travel.
QString CheckListText(const QString& what, const QString& text);
// Raises EDezOdiConfig with CheckListText's message for the first name or unit of the entry that
// may not travel.
void RequireListTexts(const QString& name, const QString& unit);
void RequireListText(const QString& what, const QString& text);

// Runs one read or write; an exception is logged as an error and gives false.
bool Guarded(const std::function<bool()>& body);

// Records every failed checked send of one write, so that a failure that the command chain
// itself masks (a later command succeeding) still makes the write report false.
class WriteTracker {
public:
    explicit WriteTracker(TqzNuvoTCPClient& client)
        : m_client(client)
    {
    }
    bool Checked(const QString& command);
    void Fail() { m_failed = true; }
    bool Failed() const { return m_failed; }
    void Reset() { m_failed = false; }

private:
    TqzNuvoTCPClient& m_client;
    bool m_failed = false;
};

} // namespace dezodi
