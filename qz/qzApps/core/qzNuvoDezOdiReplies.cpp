/*
 * Turns the device's list replies into math functions, file channels and Seedlink settings. Each
 * parser strips the quotes, splits the reply at "@" into entries and an entry at "#" into fields,
 * and fills the object it was given. They differ in how they treat bad input: the version 6 and
 * file parsers raise EDezOdiConfig, the version 9 parser drops the bad entry and goes on, and the
 * Seedlink reader logs an error reply and continues with the next setting.
 */
#include "qz/qzApps/core/qzNuvoDezOdiReplies.h"

#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzApps/core/qzNuvoDezOdiApp9.h"
#include "qz/qzApps/core/qzNuvoDezOdiCommon.h"
#include "qz/qzApps/core/qzNuvoDezOdiMath.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"

namespace dezodi {

namespace {

// Removes every double quote, those inside the text as well as the enclosing pair.
QString withoutQuotes(const QString& reply)
{
    return QString(reply).remove(QLatin1Char('"'));
}

} // namespace

// Appends without clearing, so a caller that wants to replace the matrix must empty it first.
void ParseMathConfig6(const QString& reply, TNuvoDezOdiMathMatrix& matrix)
{
    const QString command = QStringLiteral("MATH:CONFIG?");
    const QString math = TqzSCPI::Dequote(reply.trimmed());
    if (math.isEmpty())
        return;
    for (const QString& entry : math.split(u'@')) {
        const QStringList f = entry.split(u'#');
        // Checked before Add, so an entry that is too short leaves no item behind.
        if (f.size() < 5)
            TooFewFields(entry, command);
        TNuvoDezOdiMathFunction* m = matrix.Add();
        // Wire indexes start at 0: "0#A#V#COPY#2" becomes output 1 and input 3.
        m->SetOutputIndex(EntryInt(f[0], entry, command) + 1);
        m->SetOutputName(f[1].trimmed());
        m->SetOutputUnit(f[2].trimmed());
        // The device's "DIV" is the division, as everywhere else.
        TNuvoDezOdiMathOperation op = qzApps::COPY;
        // An unknown operation word becomes COPY and the rest of the list is still read, whereas
        // SetConfigString raises an exception for it.
        if (!TNuvoDezOdiMathFunction::OperationFromText(f[3].trimmed(), op))
            op = qzApps::COPY;
        m->SetOperation(op);
        m->SetInputIndex(EntryInt(f[4], entry, command) + 1);
        // Parameters absent from the entry keep the "0" that a new function starts with.
        if (f.size() > 5)
            m->SetParameter1(QString(f[5]).replace(u'.', u','));
        if (f.size() > 6)
            m->SetParameter2(QString(f[6]).replace(u'.', u','));
        if (f.size() > 7)
            m->SetParameter3(QString(f[7]).replace(u'.', u','));
    }
}

// Indexes are taken as they stand in the reply, without the shift by one of ParseMathConfig6.
void ParseMathConfig9(const QString& reply, TNuvoDezOdiMathMatrix9& matrix)
{
    const QString config = withoutQuotes(reply);
    if (config.isEmpty())
        return;
    for (const QString& part : config.split(u'@')) {
        try {
            matrix.Add()->SetConfigString(part);
        } catch (const EDezOdiConfig& e) {
            GlobalLogger()->Error(qz::exceptionMessage(e));
            GlobalLogger()->Error(qz::_("Die Berechnung wird nicht verwendet!"));
            // The entry was added before it was parsed, so the one that failed is the last;
            // removing it leaves the good entries before it untouched.
            matrix.Delete(matrix.Count() - 1);
        }
    }
}

void ParseFileConfig(const QString& reply, int firstFile, TNuvoDezOdiFiles& file1, TNuvoDezOdiFiles& file2)
{
    const QString command = QStringLiteral("FILE:CONFIG?");
    file1.Clear();
    file2.Clear();
    const QString files = withoutQuotes(reply).trimmed();
    if (files.isEmpty())
        return;
    const int offset = firstFile == 0 ? 1 : 0;
    for (const QString& entry : files.split(u'@')) {
        const QStringList f = entry.split(u'#');
        if (f.size() < 3)
            TooFewFields(entry, command);
        // Both numbers are parsed before the list is chosen, so an invalid one raises even in an
        // entry for a file that would be skipped.
        const int number = EntryInt(f[0], entry, command);
        const int channel = EntryInt(f[1], entry, command) + offset;
        // With firstFile 0, number 0 goes to file1, 1 to file2 and 2 is skipped; with firstFile 1,
        // the numbers 1 and 2 are taken.
        TNuvoDezOdiFiles* list = number == firstFile ? &file1 : number == firstFile + 1 ? &file2 : nullptr;
        if (!list)
            continue;
        TNuvoDezOdiFileChannel* c = list->Add();
        c->SetChannelIndex(channel);
        c->SetRate(f[2].trimmed());
    }
}

void ApplySeedlinkReplies(TNuvoDezOdiSeedlinkSettings& s, const QString& enable, const QString& frequency,
    const QString& scale, const QString& config, bool configComplete)
{
    // Only the number 1 enables; any other number, or a field that is no number, disables.
    s.SetEnabled(TqzSCPI::StrToIntDef(TqzSCPI::GetField(enable, 0), 0) == 1);
    if (TqzSCPI::IsError(frequency)) {
        GlobalLogger()->Error(qz::_("Fehler beim Auslesen von \"SEEDLINK:FREQUENCY?\"!"));
    } else {
        // A word other than these three leaves the frequency unchanged, without a log entry.
        const QString f = TqzSCPI::Dequote(frequency.trimmed());
        if (f.compare(QLatin1String("slow"), Qt::CaseInsensitive) == 0)
            s.SetFrequency(qzApps::slSLOW);
        else if (f.compare(QLatin1String("mid"), Qt::CaseInsensitive) == 0)
            s.SetFrequency(qzApps::slMID);
        else if (f.compare(QLatin1String("fast"), Qt::CaseInsensitive) == 0)
            s.SetFrequency(qzApps::slFAST);
    }
    const QString sc = scale.trimmed();
    if (TqzSCPI::IsError(sc))
        GlobalLogger()->Error(qz::_("Fehler beim Auslesen von \"SEEDLINK:SCALE?\"!"));
    else
        s.SetScaleFactor(TqzSCPI::StrToFloatDef(sc, s.ScaleFactor()));
    // Base64 may hold the letters "err": only a reply the device gives instead of a value counts.
    const QString c = config.trimmed();
    if (TqzSCPI::IsErrorReply(c, configComplete))
        GlobalLogger()->Error(qz::_("Fehler beim Auslesen von \"SEEDLINK:CONFIG?\"!"));
    else
        s.SetConfigIniStr(QString::fromUtf8(QByteArray::fromBase64(withoutQuotes(c).toLatin1())));
}

} // namespace dezodi
