/*
 * Moves the settings of the vibration monitor and the analog logger between the device and the
 * model over SCPI. A read goes through Reader, whose replies pass small parsers with fallback
 * values into the model's setters; a write formats the model's values and sends them through
 * CommandChain. Both helpers keep a failure once it has happened, so an exchange runs from top to
 * bottom and its caller asks for the outcome at the end. Cloud services are written without the
 * chain: marks on each item decide what is sent and whether it is sent again. The mail password is
 * held in two forms, plain and scrambled, which the setters of the mail settings keep in step.
 */
#include "qz/qzApps/core/qzNuvoVibrationParts.h"

#include "base/qzDebugLog.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"
#include "platform/os/qzSecrets.h"
#include "qz/qzApps/core/qzNuvoCloudServices.h"
#include "qz/qzApps/core/qzNuvoDezOdiChannel.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzDevices/core/scpi/qzScpiArgs.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// Channel, trace files

TNuvoVibrationChannel::TNuvoVibrationChannel(QObject* parent)
    : TNuvoChannel(parent)
{
}

// The rate read back can differ from the one set, since only the rounded value is stored.
void TNuvoVibrationChannel::SetSampleRate(double v)
{
    m_sampleRate = TNuvoDezOdiChannel::RoundSampleRate(v);
}

TNuvoVibrationTraceFile::TNuvoVibrationTraceFile(QObject* parent)
    : TPersistent(parent)
{
}

TNuvoVibrationTraceFileEvent::TNuvoVibrationTraceFileEvent(QObject* parent)
    : TNuvoVibrationTraceFile(parent)
{
}

// ---------------------------------------------------------------------------------------------
// Mail settings

namespace {
// Passed to StoredSecret both when saving and when loading, so the two directions name the same
// value.
const QString kPasswordWhat = QStringLiteral("MailConfig.Password");
// Marks a protected value that holds the device's form of a password we could not recover (no
// typed password holds this control character), so that a save and load keep it for the device.
const QChar kDeviceFormMark(0x01);
} // namespace

TNuvoVibrationEmailConfig::TNuvoVibrationEmailConfig(QObject* parent)
    : TPersistent(parent)
{
}

// The kept device form must go too: DevicePassword prefers it, so the device would otherwise still
// get the old password after a new one was typed.
void TNuvoVibrationEmailConfig::SetPassword(const QString& plain)
{
    m_password.setPlain(plain);
    m_devicePassword.clear();
}

// The received text wins over a fresh scrambling, so an unchanged password goes back to the device
// exactly as it came, even when its plain form could not be recovered.
QString TNuvoVibrationEmailConfig::DevicePassword() const
{
    if (!m_devicePassword.isEmpty())
        return m_devicePassword;
    return qz::ScramblePassword(m_password.plain());
}

void TNuvoVibrationEmailConfig::SetDevicePassword(const QString& scrambled)
{
    bool ok = true;
    const QString plain = qz::UnscramblePassword(scrambled, ok);
    // On failure whatever the call returned is discarded. The empty plain text next to a non-empty
    // device form is the state that StoredPassword looks for.
    m_password.setPlain(ok ? plain : QString());
    m_devicePassword = scrambled;
    if (!ok)
        GlobalLogger()->Warning(qz::_("Das e-Mail-Passwort kann nicht entschlüsselt werden; das Gerät behält sein "
                                      "Passwort, bis ein neues eingegeben wird."));
}

// Normally the plain password is protected and stored. If only the device's form is known, that
// form is stored behind the mark character, and SetStoredPassword recognises it by the mark.
QString TNuvoVibrationEmailConfig::StoredPassword() const
{
    if (m_password.plain().isEmpty() && !m_devicePassword.isEmpty()) {
        // A separate secret is used so that m_password keeps its empty plain text; marking the
        // member itself would make Password() return the mark and the scrambled text.
        qz::StoredSecret deviceForm;
        deviceForm.setPlain(kDeviceFormMark + m_devicePassword);
        return deviceForm.toStored(kPasswordWhat);
    }
    return m_password.toStored(kPasswordWhat);
}

void TNuvoVibrationEmailConfig::SetStoredPassword(const QString& stored)
{
    // An empty value belongs to this branch, so a file without a password is not taken for the old
    // scrambled form.
    if (stored.isEmpty() || qz::os::isProtectedSecret(stored)) {
        m_password.fromStored(stored, kPasswordWhat);
        // Cleared before the mark is examined, so a device form from earlier settings cannot
        // outlive the load. A marked value sets it again through SetDevicePassword, which also
        // tries the unscrambling once more.
        m_devicePassword.clear();
        if (m_password.plain().startsWith(kDeviceFormMark))
            SetDevicePassword(m_password.plain().mid(1));
        return;
    }
    // An older file kept the scrambled form.
    SetDevicePassword(stored);
}

// ---------------------------------------------------------------------------------------------
// Cloud services

namespace qzVibration {

TNuvoCloudServiceItem::TNuvoCloudServiceItem(QObject* parent)
    : TCollectionItem(parent)
{
}

QString TNuvoCloudServiceItem::ServerAddr() const
{
    DebugLogFmt(QStringLiteral("GetServerURL(%d)=%s"), qz::Args(Index(), m_serverAddr));
    return m_serverAddr;
}

void TNuvoCloudServiceItem::SetServerAddr(const QString& v)
{
    DebugLogFmt(QStringLiteral("SetServerURL(%d)=%s - Aktueller Wert=%s"), qz::Args(Index(), v, m_serverAddr));
    // Setting the same address again leaves the item unmodified, so WriteCloud does not send the
    // service merely because a form wrote its fields back.
    if (v == m_serverAddr)
        return;
    m_serverAddr = v;
    DebugLogFmt(QStringLiteral("SetServerURL(%d) Neuer Wert =%s"), qz::Args(Index(), v));
    m_modified = true;
}

void TNuvoCloudServiceItem::SetLifeInterval(int v)
{
    m_lifeInterval = v;
    m_modified = true;
}

void TNuvoCloudServiceItem::SetStatus(const QString& v)
{
    m_status = v;
    m_modified = true;
}

void TNuvoCloudServiceItem::SetActivated(bool v)
{
    m_activated = v;
    m_modified = true;
}

// Assigns the fields directly because the setters would mark the item as modified, and the next
// WriteCloud would send back what was just read.
void TNuvoCloudServiceItem::SetFromDevice(const QString& addr, int interval, const QString& status)
{
    m_serverAddr = addr;
    m_lifeInterval = interval;
    m_status = status;
    // Only the exact word "DELETED" switches the service off; a status such as "UNKNOWN" counts as
    // activated.
    m_activated = status != QLatin1String("DELETED");
    m_isNew = false;
    m_modified = false;
}

// Clearing the new mark matters as much as the modified one: the next change is then sent as an
// update of the numbered service instead of another CLOUD:ADD.
void TNuvoCloudServiceItem::MarkWritten()
{
    m_isNew = false;
    m_modified = false;
}

} // namespace qzVibration

// ---------------------------------------------------------------------------------------------
// The exchanges

namespace NuvoVibration {

namespace {

// The default replaces an empty text as well as a missing reply, so a channel whose name is empty
// on the device is shown under its default name.
QString text(const QString& reply, const QString& def = {})
{
    const QString t = qz::scpi::unquoteEscaped(reply);
    return t.isEmpty() ? def : t;
}

// Looks at the first field of the reply only; a field that is no number gives `def`.
double number(const QString& reply, double def)
{
    return TqzSCPI::StrToFloatDef(TqzSCPI::GetField(reply, 0), def);
}

int integer(const QString& reply, int def)
{
    return TqzSCPI::StrToIntDef(TqzSCPI::GetField(reply, 0), def);
}

// Any number other than 0 is true. With the default of 1 an unreadable reply also counts as true,
// so a caller that needs "off" in that case must pass 0, as ReadMail does.
bool flag(const QString& reply, int def = 1)
{
    return TqzSCPI::StrToIntDef(reply.trimmed(), def) != 0;
}

QString word(const QString& reply)
{
    return TqzSCPI::GetField(reply, 0);
}

// The number goes in first and the argument last, so a percent sign inside a name or unit is not
// taken for a placeholder. "AINput%1:ACTIve %2" with 3 and "1" gives "AINput3:ACTIve 1".
QString cmd(const char* format, int n, const QString& arg)
{
    return QString::fromLatin1(format).arg(n).arg(arg);
}

// For commands whose prefix is a parameter: the rest of the command word is appended and one space
// separates the argument.
QString cmd(const QString& prefix, const char* rest, const QString& arg)
{
    return prefix + QString::fromLatin1(rest) + QLatin1Char(' ') + arg;
}

} // namespace

QString Reader::Ask(const QString& query)
{
    const QString reply = m_client.Send(query);
    // LastReplyComplete speaks of the latest exchange, so it is taken right after the Send. One
    // incomplete reply keeps m_complete false for the rest of the read, though later queries are
    // still sent.
    m_complete = m_complete && m_client.LastReplyComplete();
    return reply;
}

QString Reader::Ask(const QString& format, int number)
{
    return Ask(qz::Format(format, number));
}

// Once a command has failed, later calls return without any traffic. Callers may therefore ignore
// the result of each Send and look at Ok() after the last one.
bool CommandChain::Send(const QString& command)
{
    if (!m_ok)
        return false;
    m_ok = m_client.SendChecked(command);
    return m_ok;
}

void ReadChannelCount(Reader& r, TNuvoApp& app)
{
    // An unreadable reply counts as no channels.
    int count = integer(r.Ask(QStringLiteral("AINput:Count?")), 0);
    if (count > kMaxChannels) {
        // Logged before the cut so that the message shows the number reported: a reply of 100 is
        // logged as 100 and then becomes 64.
        GlobalLogger()->Warning(
            qz::_("Das Gerät meldet %d Kanäle; nur die ersten %d werden gelesen."), qz::Args(count, kMaxChannels));
        count = kMaxChannels;
    }
    app.SetChannelCount(count);
}

// Every setter is called even when an exchange fails, so the channel may then hold fallback
// values: "Kanal3" as the name of channel 3, scale 1, offset 0, active. The caller must check
// Reader::Complete() to tell these from real settings.
void ReadChannel(Reader& r, TNuvoVibrationChannel& ch, int n, bool filters)
{
    ch.SetName(text(r.Ask(QStringLiteral("AINput%d:NAME?"), n), qz::Format(QStringLiteral("Kanal%d"), n)));
    ch.SetScalingFactor(number(r.Ask(QStringLiteral("AINput%d:SENSor:SCALe?"), n), 1));
    ch.SetOffset(number(r.Ask(QStringLiteral("AINput%d:SENSor:OFFSet?"), n), 0));
    ch.SetyUnit(text(r.Ask(QStringLiteral("AINput%d:SENSor:UNIT?"), n)));
    ch.SetActive(flag(r.Ask(QStringLiteral("AINput%d:ACTIve?"), n)));
    if (filters) {
        // A reply naming no input type counts like a failed exchange.
        TNuvoDIN4150ChannelInputType type = qzVibration::citACCEL;
        if (!qzVibration::fromWireWord(word(r.Ask(QStringLiteral("AIN%d:FILT:TYPe?"), n)), "cit", type))
            type = qzVibration::citACCEL;
        ch.SetInputType(type);
        ch.SetInputFilter(flag(r.Ask(QStringLiteral("AINput%d:FILT:INFilt?"), n)));
        ch.SetKBFilter(flag(r.Ask(QStringLiteral("AINput%d:FILT:KBFilt?"), n)));
    }
    ch.SetTriggerEnable(flag(r.Ask(QStringLiteral("TRIGger:FAST%d:ENable?"), n)));
    // NONE is assigned again after a failed lookup, so the result does not depend on what
    // fromWireWord leaves in the variable.
    TNuvoDIN4150ChannelTriggerSlope slope = qzVibration::sglsNONE;
    if (!qzVibration::fromWireWord(word(r.Ask(QStringLiteral("TRIGger:FAST%d:SLOPE?"), n)), "sgls", slope))
        slope = qzVibration::sglsNONE;
    ch.SetTriggerSlope(slope);
    ch.SetTriggerLevel(number(r.Ask(QStringLiteral("TRIGger:FAST%d:LEVel?"), n), 0));
    ch.SetTriggerHysterese(number(r.Ask(QStringLiteral("TRIGger:FAST%d:HYSTeresis?"), n), 0));
    ch.SetTriggerHold(number(r.Ask(QStringLiteral("TRIGger:FAST%d:HOLDtime?"), n), 0));
    ch.SetTaraValue(number(r.Ask(QStringLiteral("AINput%d:TARA?"), n), 0));
    ch.SetChannelType(qzDevices::sctAnalogInput);
}

// Sends the settings that ReadChannel reads except the tare value, which is only read. `filters`
// must match the one used for reading; otherwise input type and filters would go out without
// having been read from the device.
void WriteChannel(CommandChain& c, const TNuvoVibrationChannel& ch, int n, bool filters)
{
    c.Send(cmd("AINput%1:NAME %2", n, TqzSCPI::Quoted(ch.Name())));
    c.Send(cmd("AINput%1:SENSor:SCALe %2", n, TqzSCPI::FloatToStr(ch.ScalingFactor())));
    c.Send(cmd("AINput%1:SENSor:OFFSet %2", n, TqzSCPI::FloatToStr(ch.Offset())));
    c.Send(cmd("AINput%1:SENSor:UNIT %2", n, TqzSCPI::Quoted(ch.yUnit())));
    c.Send(cmd("AINput%1:ACTIve %2", n, TqzSCPI::BoolToStr(ch.Active())));
    if (filters) {
        // The 3 is the length of "cit", the prefix ReadChannel uses to look the word up; the slope
        // below has 4 for "sgls". A renamed enum prefix needs both places changed.
        c.Send(cmd("AIN%1:FILT:TYPe %2", n, TqzSCPI::Quoted(qzVibration::wireWord(ch.InputType(), 3))));
        c.Send(cmd("AIN%1:FILT:INFilt %2", n, TqzSCPI::BoolToStr(ch.InputFilter())));
        c.Send(cmd("AIN%1:FILT:KBFilt %2", n, TqzSCPI::BoolToStr(ch.KBFilter())));
    }
    c.Send(cmd("TRIG:FAST%1:ENable %2", n, TqzSCPI::BoolToStr(ch.TriggerEnable())));
    c.Send(cmd("TRIG:FAST%1:SLOPe %2", n, TqzSCPI::Quoted(qzVibration::wireWord(ch.TriggerSlope(), 4))));
    c.Send(cmd("TRIG:FAST%1:LEVel %2", n, TqzSCPI::FloatToStr(ch.TriggerLevel())));
    c.Send(cmd("TRIG:FAST%1:HYSTeresis %2", n, TqzSCPI::FloatToStr(ch.TriggerHysterese())));
    c.Send(cmd("TRIG:FAST%1:HOLDtime %2", n, TqzSCPI::FloatToStr(ch.TriggerHold())));
}

QString ChannelList(const TNuvoChannels& channels, TNuvoVibrationTrace trace)
{
    QStringList numbers;
    for (int i = 0; i < channels.Count(); ++i) {
        // A channel of another class is passed over but still takes up its number, so the
        // positions agree with the device's numbering.
        const auto* ch = qobject_cast<const TNuvoVibrationChannel*>(channels.Items(i));
        if (ch && ch->Trace(trace))
            numbers << QString::number(i + 1);
    }
    return numbers.join(QStringLiteral(", "));
}

// With four channels, a reply whose fields after the first are 1, 3 and 9 sets the flags of
// channels 1 and 3 and logs 9. An empty reply leaves every flag cleared.
void ApplyChannelList(const QString& reply, TNuvoChannels& channels, TNuvoVibrationTrace trace)
{
    // The reply is the whole list: a channel it does not name is not traced (a flag left from an
    // earlier read would be written back to the device as if it named it).
    for (int i = 0; i < channels.Count(); ++i)
        if (auto* ch = qobject_cast<TNuvoVibrationChannel*>(channels.Items(i)))
            ch->SetTrace(trace, false);
    const QString list = TqzSCPI::Dequote(reply.trimmed());
    if (list.isEmpty())
        return;
    const QStringList fields = list.split(QLatin1Char(','));
    QStringList ignored;
    // Starts at 1 because the first field is not a channel number.
    for (int f = 1; f < fields.size(); ++f) {
        const int n = TqzSCPI::StrToIntDef(fields[f].trimmed(), 1);
        // The range is checked before the index is formed, since the number comes straight from
        // the reply and n - 1 must be a valid position.
        auto* ch
            = n >= 1 && n <= channels.Count() ? qobject_cast<TNuvoVibrationChannel*>(channels.Items(n - 1)) : nullptr;
        if (ch)
            ch->SetTrace(trace, true);
        else if (ignored.size() < 10)
            ignored << QString::number(n);
    }
    // One line per list, however many numbers a reply holds.
    if (!ignored.isEmpty())
        GlobalLogger()->Warning(
            qz::_("Die Kanalliste des Geräts nennt Kanäle, die es nicht gibt; sie werden übergangen: %s"),
            qz::Args(ignored.join(QStringLiteral(", "))));
}

// Fills the file object and, from the channel list, the flags of the channels, so the channel
// count must already be set: numbers beyond it are ignored.
void ReadTrace(
    Reader& r, const QString& prefix, TNuvoVibrationTraceFile& file, TNuvoChannels& channels, TNuvoVibrationTrace trace)
{
    file.SetEnable(flag(r.Ask(prefix + QStringLiteral(":ENable?"))));
    file.SetDirMask(text(r.Ask(prefix + QStringLiteral(":DIRmask?"))));
    file.SetFileMask(text(r.Ask(prefix + QStringLiteral(":FILEmask?"))));
    file.SetLastFile(text(r.Ask(prefix + QStringLiteral(":LAST?"))));
    file.SetQuota_pc(integer(r.Ask(prefix + QStringLiteral(":QUOTA?")), 0));
    // The object's class decides about the additional queries, so the same call serves the history
    // and day files without a further parameter.
    if (auto* event = qobject_cast<TNuvoVibrationTraceFileEvent*>(&file)) {
        event->SetNumActive(integer(r.Ask(prefix + QStringLiteral(":NUMActive?")), 1));
        event->SetNumStop(integer(r.Ask(prefix + QStringLiteral(":NUMStop?")), 0));
        event->SetTPreRec(number(r.Ask(prefix + QStringLiteral(":TPRErec?")), 1));
        event->SetTPostRec(number(r.Ask(prefix + QStringLiteral(":TPOSTrec?")), 1));
    }
    // An error reply or a broken exchange leaves the flags as they are.
    const QString list = r.Ask(prefix + QStringLiteral(":CHAN?"));
    // Asks about this one reply and not r.Complete(), which would also reject a good list because
    // of an earlier failure. An empty but valid list must still be applied, as it clears the
    // flags.
    if (r.Client().LastReplyComplete() && !TqzSCPI::IsError(list))
        ApplyChannelList(list, channels, trace);
}

// Folder pattern, file pattern and newest file are only read. The settings of an event trace are
// not included; the caller sends them with WriteEventSettings.
void WriteTrace(CommandChain& c, const QString& prefix, const TNuvoVibrationTraceFile& file,
    const TNuvoChannels& channels, TNuvoVibrationTrace trace)
{
    c.Send(cmd(prefix, ":ENABle", TqzSCPI::BoolToStr(file.Enable())));
    c.Send(cmd(prefix, ":CHAN", ChannelList(channels, trace)));
    // A disabled trace with a quota of 40 sends 0, while the model keeps the 40.
    c.Send(cmd(prefix, ":QUOTA", QString::number(file.QuotaToSend())));
}

void WriteEventSettings(CommandChain& c, const QString& prefix, const TNuvoVibrationTraceFileEvent& file)
{
    c.Send(cmd(prefix, ":NUMActive", QString::number(file.NumActive())));
    c.Send(cmd(prefix, ":NUMStop", QString::number(file.NumStop())));
    c.Send(cmd(prefix, ":TPRErec", TqzSCPI::FloatToStr(file.TPreRec())));
    c.Send(cmd(prefix, ":TPOSTrec", TqzSCPI::FloatToStr(file.TPostRec())));
}

void ReadMail(Reader& r, TNuvoVibrationEmailConfig& mail)
{
    // Unlike the other switches, mail counts as off when the reply cannot be read.
    mail.SetEnable(flag(r.Ask(QStringLiteral("SYST:MAIL:ENable?")), 0));
    mail.SetServer(text(r.Ask(QStringLiteral("SYST:MAIL:SERVer?"))));
    mail.SetPort(integer(r.Ask(QStringLiteral("SYST:MAIL:PORT?")), 0));
    TNuvoDIN4150EmailServerSecurity security = qzVibration::mssNONE;
    if (!qzVibration::fromWireWord(word(r.Ask(QStringLiteral("SYST:MAIL:SECUrity?"))), "mss", security))
        security = qzVibration::mssNONE;
    mail.SetSecurity(security);
    mail.SetUser(text(r.Ask(QStringLiteral("SYST:MAIL:LUSER?"))));

    // "CRYP,<scrambled>", or the scrambled text alone; an error reply keeps the password. The
    // scrambled text may hold the letters "err": only the device's error reply counts.
    const QString password = r.Ask(QStringLiteral("SYST:MAIL:LPASSWD?"));
    // The check uses the completeness of the password reply itself, so it must stay directly
    // behind that query.
    if (!TqzSCPI::IsErrorReply(password, r.Client().LastReplyComplete())) {
        // Two fields are accepted only with "CRYP" in front, in either case; a single field is the
        // scrambled text. Any other shape sets an empty device form, which replaces the password
        // held so far.
        const QStringList fields = TqzSCPI::SplitReply(password);
        if (fields.size() == 2 && fields[0].compare(QLatin1String("CRYP"), Qt::CaseInsensitive) == 0)
            mail.SetDevicePassword(fields[1]);
        else if (fields.size() == 1)
            mail.SetDevicePassword(fields[0]);
        else
            mail.SetDevicePassword(QString());
    }

    mail.SetMailFrom(text(r.Ask(QStringLiteral("SYST:MAIL:FROM?"))));
    mail.SetMailReplyTo(text(r.Ask(QStringLiteral("SYST:MAIL:REPLyto?"))));
    mail.SetMailTo(text(r.Ask(QStringLiteral("SYST:MAIL:TO?"))));
    mail.SetMailSubject(text(r.Ask(QStringLiteral("SYST:MAIL:SUBJect?"))));

    // ":=,<word>,<word>...": the first field is the device's marker.
    const QString options = r.Ask(QStringLiteral("SYST:MAIL:OPT?"));
    if (!TqzSCPI::IsErrorReply(options, r.Client().LastReplyComplete())) {
        // Empty fields go first, then the marker: the fields ":=", "DEBUG", "" and "SMTP" leave
        // "DEBUG" and "SMTP". The marker alone gives an empty list.
        QStringList fields = TqzSCPI::SplitReply(options);
        fields.removeAll(QString());
        QStringList words;
        if (fields.size() > 1)
            words = fields.mid(1);
        mail.SetOptions(words);
    }
}

void WriteMail(CommandChain& c, TNuvoVibrationEmailConfig& mail)
{
    // Changes the model itself, which is why `mail` is not const: the empty entries are gone from
    // the settings too, not just from the command.
    mail.OptionsList().removeAll(QString());
    c.Send(QStringLiteral("SYST:MAIL:ENable ") + TqzSCPI::BoolToStr(mail.Enable()));
    c.Send(QStringLiteral("SYST:MAIL:SERVer ") + TqzSCPI::Quoted(mail.Server()));
    c.Send(QStringLiteral("SYST:MAIL:PORT ") + QString::number(mail.Port()));
    c.Send(QStringLiteral("SYST:MAIL:SECUrity ") + TqzSCPI::Quoted(qzVibration::wireWord(mail.Security(), 3)));
    c.Send(QStringLiteral("SYST:MAIL:LUSER ") + TqzSCPI::Quoted(mail.User()));
    // Without a known password the command is left out, as sending an empty one would overwrite
    // the device's. The warning is given only while the chain holds, because after a failure
    // nothing would have been sent anyway.
    if (mail.PasswordKnown())
        c.Send(QStringLiteral("SYST:MAIL:LPASSWD CRYP, ") + TqzSCPI::Quoted(mail.DevicePassword()));
    else if (c.Ok())
        GlobalLogger()->Warning(qz::_("Das gespeicherte e-Mail-Passwort kann nicht entschlüsselt werden; das Gerät "
                                      "behält sein Passwort."));
    c.Send(QStringLiteral("SYST:MAIL:FROM ") + TqzSCPI::Quoted(mail.MailFrom()));
    c.Send(QStringLiteral("SYST:MAIL:REPLyto ") + TqzSCPI::Quoted(mail.MailReplyTo()));
    c.Send(QStringLiteral("SYST:MAIL:TO ") + TqzSCPI::Quoted(mail.MailTo()));
    c.Send(QStringLiteral("SYST:MAIL:SUBJect ") + TqzSCPI::Quoted(mail.MailSubject()));
    // The marker is written in front of the words, as ReadMail expects it in the reply: "DEBUG"
    // and "SMTP" become ":=, DEBUG, SMTP". The words go out unquoted.
    c.Send(QStringLiteral("SYST:MAIL:OPT :=, ") + mail.Options().join(QStringLiteral(", ")));
}

void ReadCloud(Reader& r, TCollection& services)
{
    int count = integer(r.Ask(QStringLiteral("CLOUD:COUNt?")), 0);
    // Limited by the model's items as well as the constant, so Items(k) stays in range when the
    // collection holds fewer than five.
    const int held = std::min(services.Count(), kCloudServices);
    if (count > held) {
        GlobalLogger()->Warning(
            qz::_("Das Gerät meldet %d Cloud-Dienste; nur die ersten %d werden gelesen."), qz::Args(count, held));
        count = held;
    }
    // Services are numbered from 0, unlike channels. Items from `count` upwards are not touched
    // and keep their values and marks from before the read.
    for (int k = 0; k < count; ++k) {
        const int interval = integer(r.Ask(QStringLiteral("CLOUD%d:INTerval?"), k), 1);
        const QString addr = TqzSCPI::GetField(r.Ask(QStringLiteral("CLOUD%d:URL?"), k), 0);
        const QString status = TqzSCPI::GetField(r.Ask(QStringLiteral("CLOUD%d:STATUS?"), k), 0);
        if (auto* item = qobject_cast<qzVibration::TNuvoCloudServiceItem*>(services.Items(k)))
            item->SetFromDevice(addr, interval, status);
    }
}

// Each item is handled on its own, so a failure with one service does not keep the others from
// being written. The client is used directly, since a CommandChain would stop at the first
// failure.
bool WriteCloud(TqzNuvoTCPClient& client, TCollection& services)
{
    bool sent = true;
    for (int k = 0; k < services.Count(); ++k) {
        auto* item = qobject_cast<qzVibration::TNuvoCloudServiceItem*>(services.Items(k));
        // Unmodified services cause no traffic, so a second call after a successful write sends
        // nothing.
        if (!item || !item->Modified())
            continue;
        bool ok = true;
        // SendChecked stands before `&& ok` on purpose: in the other order the short circuit would
        // skip the remaining commands after a failure.
        const auto send = [&](const QString& command) { ok = client.SendChecked(command) && ok; };
        const QString n = QString::number(k);
        // Switching a service off takes a single command; its address and interval are not sent
        // and the address is not checked.
        if (!item->Activated()) {
            send(QStringLiteral("CLOUD%1:DELETE TRUE").arg(n));
        } else {
            // The address goes on the line as it stands: it must not end its argument. A refused
            // address is not sent and fails the write.
            const QString addr = item->ServerAddr();
            // Built before the first command of the service, so a refused address leaves the
            // device's entry untouched. The item keeps its modified mark and is tried again on the
            // next call.
            const QString urlCommand = CloudUrlCommand(k, addr);
            if (urlCommand.isEmpty()) {
                sent = false;
                continue;
            }
            send(QStringLiteral("CLOUD%1:DELETE FALSE").arg(n));
            if (item->Status() != QLatin1String("DELETED") && item->IsNew()) {
                // The device does not know a new service's number yet: only the addition counts.
                ok = client.SendChecked(
                    QStringLiteral("CLOUD:ADD %1, %2").arg(TqzSCPI::Quoted(addr)).arg(item->LifeInterval()));
            } else {
                // A service already known to the device is updated by its number, with interval
                // and address as separate commands; both must succeed for the item to become
                // clean.
                send(QStringLiteral("CLOUD%1:INTerval %2").arg(n).arg(item->LifeInterval()));
                send(urlCommand);
            }
        }
        // After a failure the marks stay, so the next call repeats all commands of the service and
        // not only the failed one.
        if (ok)
            item->MarkWritten();
    }
    return sent;
}

// The text it's, followed by a carriage return and line feed, becomes 'it''s\r\n' with the breaks
// as visible escapes. A real line break must not remain, since the whole command has to stay on
// one line.
QString QuotedMailText(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    out.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// Builds the text only; sending it is up to the caller.
QString TestMailCommand()
{
    const QString crlf = QStringLiteral("\r\n");
    // The umlauts and the special sign are part of the test: the body asks the recipient to check
    // that such characters arrive readable.
    const QString subject = qz::_("Grüße vom Travenor®Taskel!");
    const QString body = qz::_("Hallo!") + crlf + crlf
        + qz::_("Diese e-Mail wurde durch die :SYST:MAIL:TEST-Funktion Ihres nuvoLog erzeugt und versendet. Wenn Sie "
                "diese eMail korrekt empfangen haben und alle Sonderzeichen lesen können, steht der Nutzung der neuen "
                "Funktion nichts im Weg. Viel Spaß mit der neuen e-Mail Funktion!")
        + crlf + crlf + qz::_("Ihr") + crlf + crlf + QStringLiteral("Travenor®Taskel");
    // The call with two arguments fills both placeholders in one step, so a percent sign in the
    // translated subject cannot be mistaken for the body's placeholder.
    return QStringLiteral("SYST:MAIL:TEST %1, %2").arg(QuotedMailText(subject), QuotedMailText(body));
}

} // namespace NuvoVibration
