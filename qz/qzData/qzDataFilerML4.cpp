/*
 * Writes the channels that hold values into one MATLAB file through a TML4Writer that lives only
 * while Save runs. For each channel, Save gets a free base name from uniqueBase and has the writer
 * add the values and the start time under it; Commit follows after the last channel. Load only
 * reports that reading is not supported.
 */
#include "qz/qzData/qzDataFilerML4.h"

#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"

#include <QSet>

namespace {

// The channel's name, or the name with "_1", "_2", ... when one of its three variable names is
// taken already; the names chosen are added to `used`.
QString uniqueBase(const QString& name, QSet<QString>& used)
{
    // Names are compared after MakeValidName, because different names can become equal there. With
    // one channel "a" in `used`, a second gets the base "a_1" and a third "a_2".
    static const QString suffixes[] = { QStringLiteral("_x"), QStringLiteral("_y"), QStringLiteral("_starttime") };
    QString base = name;
    for (int k = 1;; ++k) {
        bool free = true;
        for (const QString& s : suffixes)
            free = free && !used.contains(TML4Format::MakeValidName(base + s));
        if (free)
            break;
        base = name + QLatin1Char('_') + QString::number(k);
    }
    for (const QString& s : suffixes)
        used.insert(TML4Format::MakeValidName(base + s));
    return base;
}

} // namespace

TqzDataFilerML4::TqzDataFilerML4(const QString& aFilename)
    : TqzDataFiler(aFilename)
{
}

TqzDataFilerML4::~TqzDataFilerML4() = default;

bool TqzDataFilerML4::Load()
{
    DoLogOutput(
        qz::_("Die Datei %1 kann nicht gelesen werden: MATLAB-Dateien werden nur geschrieben.").arg(Filename()));
    return false;
}

bool TqzDataFilerML4::Save()
{
    struct Release {
        std::unique_ptr<TML4Writer>& w;
        ~Release() { w.reset(); } // also when an error occurs: the temporary file goes
    } release { FML4Writer };
    FML4Writer = std::make_unique<TML4Writer>(Filename());
    QSet<QString> used;
    QStringList texts; // text channels: the format has no texts, and zeros would stand for them
    for (int i = 0; i < Count(); ++i) {
        TqzChannelBase* ch = Channels(i);
        if (qobject_cast<const TqzChannelStrings*>(ch)) {
            texts << ch->Name();
            continue;
        }
        const auto* tuple = qobject_cast<const TqzChannelTuple*>(ch);
        // Unlike a text channel, this ends the whole save: Commit is not reached and `release`
        // discards the writer.
        if (!tuple)
            throw qz::EConvertError(
                qz::_("Ungültige Typumwandlung: %1 (%2) ist kein Kanal mit Werten").arg(ch->Name(), ch->ClassName()));
        const QString base = uniqueBase(ch->Name(), used);
        const bool xy = qobject_cast<const TqzChannelXY*>(ch) != nullptr;
        FML4Writer->Write(xy ? TML4Format::m4xy : TML4Format::m4time, tuple, nullptr, base);
        FML4Writer->WriteTimestampVariable(tuple, base);
    }
    FML4Writer->Commit();
    // Reported only after Commit has returned, so a save that fails raises its error without this
    // message.
    if (!texts.isEmpty()) {
        const QString message = qz::_("Die Datei „%1“ kann diese Kanäle nicht aufnehmen; sie werden ausgelassen: %2")
                                    .arg(Filename(), texts.join(QStringLiteral(", ")));
        GlobalLogger()->Warning(message);
        DoLogOutput(message);
    }
    return true;
}
