/*
 * Reads the configuration of a seismic logger over SCPI into child objects and writes it back
 * command by command. ReadSettings and WriteSettings are the entry points and wrap the virtual
 * DoReadSettings and DoWriteSettings, which later versions extend by handling their own settings
 * first and then calling the parent. A read fills the channels before the script variables, which
 * take their names and units from them. A write runs ordered steps up to the first one that gives
 * false, while m_tracker keeps the failures the chain goes past. Device numbers start at 1 and
 * list positions at 0, so the loops shift by one.
 */
#include "qz/qzApps/core/qzNuvoDezOdiApp9.h"

#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/os/qzTextCodec.h"
#include "qz/qzApps/core/qzNuvoBlockDecoders.h"
#include "qz/qzApps/core/qzNuvoDezOdiChannel.h"
#include "qz/qzApps/core/qzNuvoDezOdiReplies.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzScpiArgs.h"

namespace {

const QString kFast = QStringLiteral("FAST");
const QString kSlow = QStringLiteral("SLOW");

// Takes the first field of the reply as a number; a reply without a readable number there gives
// def, so a bad answer does not end the read.
int intField(const QString& reply, int def)
{
    return TqzSCPI::StrToIntDef(TqzSCPI::GetField(reply, 0), def);
}

// Drops every quote character, inner ones too, so it suits numbers and Base64 but not free text,
// which goes through unquoteEscaped instead.
QString withoutQuotes(const QString& reply)
{
    return QString(reply).remove(QLatin1Char('"'));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Math matrix and Seedlink settings

TNuvoDezOdiMathMatrix9::TNuvoDezOdiMathMatrix9(int sampleRate, QObject* parent)
    : TCollection(factoryOf<TNuvoDezOdiMathFunction>(), parent)
    , m_sampleRate(sampleRate)
{
}

// The cast holds because the constructor hands the collection a factory for
// TNuvoDezOdiMathFunction; another item class there would break both this and Add.
TNuvoDezOdiMathFunction* TNuvoDezOdiMathMatrix9::Items(int index) const
{
    return static_cast<TNuvoDezOdiMathFunction*>(TCollection::Items(index));
}

TNuvoDezOdiMathFunction* TNuvoDezOdiMathMatrix9::Add()
{
    return static_cast<TNuvoDezOdiMathFunction*>(TCollection::Add());
}

// Checks each entry's name and unit before joining, because a "#" or "@" inside them would shift
// the fields or split the entry. An empty matrix gives an empty string, which writeMath avoids
// sending.
QString TNuvoDezOdiMathMatrix9::ConfigText() const
{
    QStringList parts;
    for (int i = 0; i < Count(); ++i) {
        dezodi::RequireListTexts(Items(i)->OutputName(), Items(i)->OutputUnit());
        parts << Items(i)->ConfigString();
    }
    return parts.join(u'@');
}

TNuvoDezOdiSeedlinkSettings::TNuvoDezOdiSeedlinkSettings(QObject* parent)
    : TPersistent(parent)
{
}

// ---------------------------------------------------------------------------------------------
// Main version 9

TNuvoDezOdiApp9::TNuvoDezOdiApp9(QObject* parent)
    : TNuvoApp(parent)
    , m_script(std::make_unique<TqzNuvoScript>())
    , m_triggerFast(new TNuvoDezOdiTriggers(this))
    , m_triggerSlow(new TNuvoDezOdiTriggers(this))
    , m_mathFast(new TNuvoDezOdiMathMatrix9(500, this))
    , m_mathSlow(new TNuvoDezOdiMathMatrix9(50, this))
    , m_file1(new TNuvoDezOdiFiles(this))
    , m_file2(new TNuvoDezOdiFiles(this))
    , m_digitalOutputs(new TNuvoDezOdiDigitalIOs(this))
    , m_cloudServices(new TNuvoCloudServices(this))
    , m_tracker(*SCPIClient())
{
    registerFunctions9();
    SetName(QStringLiteral("DezOdi"));
    SetID(QStringLiteral("dezodi"));
    SetMainVersion(9);
    SetVersion(1);
    SetChannelItemClass(TCollection::factoryOf<TNuvoDezOdiChannel>());
    SetChannelCount(dezodi::kMaxChannels);
    SetDataHandler(std::make_unique<TNuvoDezOdiDataHandler>(this, dezodi::kMaxChannels));
}

TNuvoDezOdiApp9::~TNuvoDezOdiApp9() = default;

// Keeps the stored text and the script object's text in step; assigning m_scriptText alone would
// leave the script object with the old text.
void TNuvoDezOdiApp9::SetScriptText(const QString& v)
{
    m_scriptText = v;
    m_script->SetText(v);
}

QString TNuvoDezOdiApp9::ScriptTextError(const QString& text)
{
    // A character can be stored if it survives the trip to Windows-1252 and back at the same
    // position. The size check in the loop covers a result shorter than the text.
    const QString back = qz::fromWindows1252(qz::toWindows1252(text));
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i < back.size() && back.at(i) == text.at(i))
            continue;
        // A character beyond U+FFFF takes two QChars, so the pair is joined to report the real
        // code point: D83D DE00 becomes 1F600. A lone surrogate is reported by its own value.
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size()
            ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
            : char32_t(text.at(i).unicode());
        const QString shown = QString::fromUcs4(&c, 1);
        // The code is padded to at least four hex digits: 3A9 is shown as U+03A9, while 1F600
        // stays as it is.
        return qz::Format(qz::_("Das Konfigurations-Script enthält das Zeichen \"%s\" (U+%s), das im Gerät nicht "
                                "gespeichert werden kann (nur Zeichen des Zeichensatzes Windows-1252)."),
            shown, QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
    return {};
}

// The Base64 covers the Windows-1252 bytes, not UTF-8: "ä" is the single byte E4 and travels as
// "5A==". The result is plain ASCII without quotes, so it can stand inside a quoted SCPI argument.
QString TNuvoDezOdiApp9::EncodeScriptText(const QString& text)
{
    return QString::fromLatin1(qz::toWindows1252(text).toBase64());
}

QString TNuvoDezOdiApp9::DecodeScriptText(const QString& base64)
{
    return qz::fromWindows1252(QByteArray::fromBase64(base64.toLatin1()));
}

// DoReadSettings itself only ever returns true or raises; Guarded turns the exception into the
// false result. Values read before the failure stay in the model.
bool TNuvoDezOdiApp9::ReadSettings()
{
    return dezodi::Guarded([this] { return DoReadSettings(); });
}

bool TNuvoDezOdiApp9::WriteSettings()
{
    // The tracker outlives a single write, so a failure left from the previous one would make this
    // one report false.
    m_tracker.Reset();
    const QString refused = ScriptTextError(m_scriptText);
    if (!refused.isEmpty()) {
        GlobalLogger()->Error(refused);
        return false;
    }
    const bool ok = dezodi::Guarded([this] { return DoWriteSettings(); });
    // Both parts are needed: ok tells whether the chain ran to its end, the tracker whether
    // something failed on the way. A failed cloud services write leaves ok true, yet the result is
    // false.
    return ok && !m_tracker.Failed();
}

// Replaces the list with the device's triggers of one mode. An unreadable count is taken as 0 and
// leaves the list empty.
void TNuvoDezOdiApp9::readTriggers(const QString& mode, TNuvoDezOdiTriggers& list)
{
    list.Clear();
    int n = intField(Send(mode + QStringLiteral("TRIGger:COUNt?")), 0);
    // Each trigger costs six exchanges: a count beyond what the app holds is a broken reply, not
    // a reason to ask for minutes.
    if (n > dezodi::kMaxTriggers) {
        GlobalLogger()->Error(qz::_("Das Gerät meldet %d Trigger für %s; gelesen werden die ersten %d."),
            qz::Args(n, mode, dezodi::kMaxTriggers));
        n = dezodi::kMaxTriggers;
    }
    using namespace NuvoTriggerRows;
    for (int k = 1; k <= n; ++k) {
        TNuvoDezOdiTrigger* t = list.Add();
        t->SetName(QStringLiteral("Trigger") + QString::number(k));
        NuvoTriggerRows::Read(*SCPIClient(), mode, k, *t, { Level, HoldTime, Slope, Source, Hysteresis });
    }
    // The loop follows the list, so a count that was cut down above also limits these queries.
    // Trigger 2 of the fast list asks "DOUT:TRIGGER? 2, FAST"; an unreadable answer gives 0, for
    // which the write sends no assignment.
    for (int k = 1; k <= list.Count(); ++k)
        list.Items(k - 1)->SetDigitalOut(
            intField(Send(QStringLiteral("DOUT:TRIGGER? %1, %2").arg(QString::number(k), mode)), 0));
}

// An empty or unreadable rate becomes 1000. The matrix is emptied first, so entries from an
// earlier read do not mix with the parsed ones.
void TNuvoDezOdiApp9::readMath(const QString& mode, TNuvoDezOdiMathMatrix9& matrix)
{
    matrix.Clear();
    const QString freq = withoutQuotes(Send(mode + QStringLiteral("MATH:FREQ?")));
    matrix.SetSampleRate(TqzSCPI::StrToIntDef(freq.isEmpty() ? QStringLiteral("1000") : freq, 1000));
    dezodi::ParseMathConfig9(Send(mode + QStringLiteral("MATH:CONFIG?")), matrix);
}

bool TNuvoDezOdiApp9::DoReadSettings()
{
    TqzNuvoTCPClient& client = *SCPIClient();
    // 1. Channels.
    SetChannelCount(dezodi::kMaxChannels);
    // This count splits the channel list: with 4 inputs, device channels 1 to 4 become analog and
    // the rest up to kMaxChannels virtual. RegisterScriptVariables uses it again later in the
    // read.
    m_analogInputCount = dezodi::ReadInputCount(client);
    for (int i = 1; i <= m_analogInputCount; ++i) {
        TNuvoChannel* ch = Channels()->Items(i - 1);
        ch->SetChannelType(qzDevices::sctAnalogInput);
        ch->SetName(QStringLiteral("Kanal") + QString::number(i - 1));
        NuvoAnalogInput::Read(client, *ch, i, NuvoAnalogInput::AllRows);
    }
    for (int c = m_analogInputCount + 1; c <= dezodi::kMaxChannels; ++c) {
        TNuvoChannel* ch = Channels()->Items(c - 1);
        ch->SetChannelType(qzDevices::sctVirtualInput);
        const QString name = qz::scpi::unquoteEscaped(Send(QStringLiteral("CHANNEL%1:NAME?").arg(c)));
        // The default name counts from 0 while the device counts from 1, so an unnamed CHANNEL5
        // becomes "Kanal4", continuing the numbering of the analog inputs.
        ch->SetName(name.isEmpty() ? QStringLiteral("Kanal") + QString::number(c - 1) : name);
        ch->SetyUnit(qz::scpi::unquoteEscaped(Send(QStringLiteral("CHANNEL%1:UNIT?").arg(c))));
    }
    RefreshDataHandler();
    // 2. Rate and grid.
    m_sampleRate = intField(Send(QStringLiteral(":TRACe:YLF:SAMPLERATE?")), 500);
    m_storageInterval = intField(Send(QStringLiteral(":TRACe:YLF:GRIDtime?")), 1);
    // 3. Cloud services.
    if (GetMainVersion() < 11)
        m_cloudServices->Read(client);
    // 4. Triggers and digital outputs.
    readTriggers(kFast, *m_triggerFast);
    readTriggers(kSlow, *m_triggerSlow);
    // The number of outputs comes from the collection, not from the device. Unreadable replies
    // give 0.
    for (int d = 1; d <= m_digitalOutputs->Count(); ++d) {
        TNuvoDezOdiDigitalOutput* o = m_digitalOutputs->Items(d - 1);
        o->SetResetInput(intField(Send(QStringLiteral("DOUT%1:INPUT?").arg(d)), 0));
        o->SetResetTime(intField(Send(QStringLiteral("DOUT%1:TIME?").arg(d)), 0));
    }
    // 5. Script (a device without one answers with an error: no script).
    const QString script = Send(QStringLiteral("META:GET? ConfigScript"));
    // LastReplyComplete speaks of the latest exchange, so it must be asked before the next Send.
    const bool scriptRead = !TqzSCPI::IsErrorReply(script, client.LastReplyComplete());
    const QString base64 = scriptRead ? withoutQuotes(script).trimmed() : QString();
    SetScriptText(base64.isEmpty() ? QString() : DecodeScriptText(base64));
    // Must follow the channel part of the read, since it copies the names, units and input count
    // found there.
    RegisterScriptVariables();
    // 6. Math matrices.
    readMath(kFast, *m_mathFast);
    readMath(kSlow, *m_mathSlow);
    // 7. Measurement files.
    dezodi::ParseFileConfig(Send(QStringLiteral("FILE:CONFIG?")), 1, *m_file1, *m_file2);
    // 8. Configuration description.
    const auto text = [&](const QString& query) {
        const QString reply = Send(query);
        // An error reply gives an empty text instead of ending the read.
        return TqzSCPI::IsErrorReply(reply, client.LastReplyComplete()) ? QString() : qz::scpi::unquoteEscaped(reply);
    };
    m_configChangedDate = text(QStringLiteral("*SAV0?"));
    m_configDescription = text(QStringLiteral("META:GET? CONFDESC"));
    return true;
}

// Deletes all triggers of the mode first and gives up if that fails. Within one trigger a failed
// command skips its remaining fields, but the next trigger starts afresh, so the returned value is
// that of the last trigger; earlier failures are kept by m_tracker.
bool TNuvoDezOdiApp9::writeTriggers(const QString& mode, const TNuvoDezOdiTriggers& list)
{
    bool ok = Checked(mode + QStringLiteral("TRIGger:DELete ALL"));
    if (!ok)
        return false;
    using namespace NuvoTriggerRows;
    for (int k = 1; k <= list.Count(); ++k) {
        const TNuvoDezOdiTrigger& t = *list.Items(k - 1);
        ok = Checked(SetCommand(mode, k, Source, t));
        for (Field f : { Level, Hysteresis, HoldTime, Slope })
            if (ok)
                ok = Checked(SetCommand(mode, k, f, t));
    }
    return ok;
}

// Sends the rate, then a bare CONFIG command, then CONFIG with the joined entries, for example
// "FASTMATH:FREQ 500", "FASTMATH:CONFIG", "FASTMATH:CONFIG a@b". An empty matrix ends after the
// bare command.
bool TNuvoDezOdiApp9::writeMath(const QString& mode, const TNuvoDezOdiMathMatrix9& matrix)
{
    if (!Checked(mode + QStringLiteral("MATH:FREQ ") + QString::number(matrix.SampleRate()))
        || !Checked(mode + QStringLiteral("MATH:CONFIG")))
        return false;
    if (matrix.Count() == 0)
        return true;
    QString text;
    try {
        text = matrix.ConfigText();
    } catch (const EDezOdiConfig& e) {
        GlobalLogger()->Error(qz::exceptionMessage(e));
        // No command was refused here, so the failure has to be noted in the tracker by hand.
        m_tracker.Fail();
        return false;
    }
    return Checked(mode + QStringLiteral("MATH:CONFIG ") + text);
}

// Builds one "@"-separated list of file number, channel index and rate. File 1 with channels 3 and
// 4 at rate R and an empty file 2 give "1#3#R@1#4#R@2#1#OUT". An empty file is sent as an entry
// with OUT, so both files always appear. A rate that cannot travel raises, which ends the write
// through Guarded.
QString TNuvoDezOdiApp9::fileConfigText() const
{
    const auto part = [](const TNuvoDezOdiFiles& files, const QString& number) {
        QStringList out;
        for (int i = 0; i < files.Count(); ++i) {
            dezodi::RequireListText(qz::_("Die Messrate"), files.Items(i)->Rate());
            out << number + u'#' + QString::number(files.Items(i)->ChannelIndex()) + u'#' + files.Items(i)->Rate();
        }
        return out.join(u'@');
    };
    QString text = m_file1->Count() == 0 ? QStringLiteral("1#1#OUT@") : part(*m_file1, QStringLiteral("1")) + u'@';
    text += m_file2->Count() == 0 ? QStringLiteral("2#1#OUT") : part(*m_file2, QStringLiteral("2"));
    return text;
}

bool TNuvoDezOdiApp9::DoWriteSettings()
{
    TqzNuvoTCPClient& client = *SCPIClient();
    // GetMainVersion is virtual, so this same code leaves out the cloud services from version 11
    // on.
    const bool withCloud = GetMainVersion() < 11;
    // The steps are lambdas so that nothing is sent until the loop below reaches them; their order
    // in this array is the order on the wire.
    const std::function<bool()> steps[] = {
        // 1. The app base (nothing to send).
        [&] { return withCloud ? TNuvoApp::WriteSettings() : true; },
        // 2. Analog inputs (the tara is never written).
        [&] {
            for (int i = 0; i < Channels()->Count(); ++i) {
                const TNuvoChannel* ch = Channels()->Items(i);
                if (ch->ChannelType() != qzDevices::sctAnalogInput)
                    continue;
                // The device number is the position in the whole channel list, so skipped channels
                // still count. This write bypasses Checked, hence the explicit Fail.
                if (!NuvoAnalogInput::Write(client, *ch, i + 1, NuvoAnalogInput::AllRows)) {
                    m_tracker.Fail();
                    return false;
                }
            }
            return true;
        },
        // 3. Grid and rate.
        [&] {
            return Checked(QStringLiteral(":TRACe:YLF:GRIDtime ") + QString::number(m_storageInterval))
                && Checked(QStringLiteral(":TRACe:YLF:SAMPLERATE ") + QString::number(m_sampleRate));
        },
        // 4. Cloud services.
        [&] {
            // A cloud failure is recorded, but the step still gives true so that the remaining
            // settings are written.
            if (withCloud && !m_cloudServices->Write(client))
                m_tracker.Fail();
            return true;
        },
        // 5. Triggers.
        [&] { return writeTriggers(kFast, *m_triggerFast) && writeTriggers(kSlow, *m_triggerSlow); },
        // 6. Script.
        [&] {
            return Checked(
                QStringLiteral("META:SET ConfigScript, \"") + EncodeScriptText(m_scriptText) + QLatin1Char('"'));
        },
        // 7. Math matrices.
        [&] { return writeMath(kFast, *m_mathFast) && writeMath(kSlow, *m_mathSlow); },
        // 8. Measurement files.
        [&] { return Checked(QStringLiteral("FILE:CONFIG ") + fileConfigText()); },
        // 9. Digital outputs: every command is sent; the step gives the last one's result.
        [&] {
            bool ok = Checked(QStringLiteral("DOUT:ERASE"));
            // Runs after the erase, and only triggers with an output above 0 send a command: the
            // second slow trigger on output 1 gives "DOUT:TRIGGER 2, SLOW, 1".
            for (const auto& [mode, list] : { std::pair { kFast, m_triggerFast }, std::pair { kSlow, m_triggerSlow } })
                for (int k = 1; k <= list->Count(); ++k)
                    if (const int out = list->Items(k - 1)->DigitalOut(); out > 0)
                        ok = Checked(QStringLiteral("DOUT:TRIGGER %1, %2, %3")
                                         .arg(QString::number(k), mode, QString::number(out)));
            for (int d = 1; d <= m_digitalOutputs->Count(); ++d) {
                const TNuvoDezOdiDigitalOutput* o = m_digitalOutputs->Items(d - 1);
                ok = Checked(qz::Format(QStringLiteral("DOUT%d:INPUT %d"), d, o->ResetInput()));
                ok = Checked(qz::Format(QStringLiteral("DOUT%d:TIME %d"), d, o->ResetTime()));
            }
            return ok;
        },
        // 10. Configuration description.
        [&] { return Checked(QStringLiteral("META:SET CONFDESC,") + TqzSCPI::Quoted(m_configDescription)); },
    };
    bool ok = true;
    for (const auto& step : steps) {
        ok = step();
        if (!ok)
            break;
    }
    // The save is sent only when the chain reached its end, so a write that stopped halfway is not
    // followed by it. Its reply is not checked.
    if (ok)
        Send(QStringLiteral("*SAV 0"));
    RefreshDataHandler();
    return ok;
}

// The second loop bound is needed because SetAnalogInputCount accepts values beyond the channel
// list. The first input gets script number 1 but the description "Analoger Kanal 0".
void TNuvoDezOdiApp9::RegisterScriptVariables()
{
    m_script->Variables().Clear();
    for (int i = 0; i < m_analogInputCount && i < Channels()->Count(); ++i) {
        const TNuvoChannel* ch = Channels()->Items(i);
        m_script->RegisterChannel(
            ch->Name(), i + 1, ch->yUnit(), QStringLiteral("Analoger Kanal") + QString::number(i));
    }
}

// ---------------------------------------------------------------------------------------------
// Main versions 10 to 15 (the script functions of 10 are in qzNuvoDezOdiScript.cpp)

TNuvoDezOdiApp11::TNuvoDezOdiApp11(QObject* parent)
    : TNuvoDezOdiApp10(parent)
{
}

TNuvoDezOdiApp12::TNuvoDezOdiApp12(QObject* parent)
    : TNuvoDezOdiApp11(parent)
{
}

bool TNuvoDezOdiApp12::DoReadSettings()
{
    m_dailyFileDurationMinutes = intField(Send(QStringLiteral("FILE:YLFDAYL?")), 60);
    return TNuvoDezOdiApp11::DoReadSettings();
}

// The duration goes out before the parent's steps because those end with "*SAV 0"; sent
// afterwards, it would come after the save. A refusal does not stop the chain, but m_tracker still
// makes WriteSettings report false.
bool TNuvoDezOdiApp12::DoWriteSettings()
{
    Checked(QStringLiteral("FILE:YLFDAYL ") + QString::number(m_dailyFileDurationMinutes));
    return TNuvoDezOdiApp11::DoWriteSettings();
}

TNuvoDezOdiApp14::TNuvoDezOdiApp14(QObject* parent)
    : TNuvoDezOdiApp12(parent)
    , m_seedlink(new TNuvoDezOdiSeedlinkSettings(this))
{
}

// The Seedlink queries come before the parent's read, and LastReplyComplete is taken while the
// CONFIG reply is still the latest one; a further Send in between would make it describe another
// reply.
bool TNuvoDezOdiApp14::DoReadSettings()
{
    TqzNuvoTCPClient& client = *SCPIClient();
    const QString enable = Send(QStringLiteral("SEEDLINK:ENABLE?"));
    const QString frequency = Send(QStringLiteral("SEEDLINK:FREQUENCY?"));
    const QString scale = Send(QStringLiteral("SEEDLINK:SCALE?"));
    const QString config = Send(QStringLiteral("SEEDLINK:CONFIG?"));
    dezodi::ApplySeedlinkReplies(*m_seedlink, enable, frequency, scale, config, client.LastReplyComplete());
    return TNuvoDezOdiApp12::DoReadSettings();
}

TNuvoDezOdiApp15::TNuvoDezOdiApp15(QObject* parent)
    : TNuvoDezOdiApp14(parent)
{
}
