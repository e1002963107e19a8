/*
 * Loads recorded files for the operations and warns about one that ends early, looks up channel
 * names in the search index, and restarts that index when the archive has changed. The functions
 * do not depend on each other and keep no state here; the index belongs to the search thread.
 */
#include "qz/qzData/gui/qzDataFileOpArchive.h"

#include "qz/qzData/qzDataUtils.h"
#include "qz/qzData/vrkDataFileSearchThread.h"
#include "qz/qzData/vrkYLFFileItem.h"

#include "base/qzSignals.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzData/qzDataFilerZerin.h"

#include <QApplication>

namespace qz::dataops {

std::unique_ptr<TqzDataFiler> LoadRecordedFile(const QString& FileName)
{
    std::unique_ptr<TqzDataFilerZerinStreaming> reader = LoadYlfFile(FileName);
    // The reader logged where it stopped; the screen gets the short form.
    if (reader && reader->Partial())
        qz::prompts().warning(QApplication::activeWindow(),
            qz::_("Die Datei „%1“ endet vor dem Ende ihrer Daten (zum Beispiel beim Ausschalten des Loggers); "
                  "die Daten bis dorthin werden verwendet.")
                .arg(FileName));
    return reader;
}

QStringList IndexedChannelNames(const QString& FileName)
{
    QStringList names;
    // The item stays the index's property and is not freed here; its names are copied into the
    // list.
    if (TYLFFileItem* item = GetYlfSearchThread()->FindFileName(FileName))
        item->GetChannels(&names);
    return names;
}

void RefreshDataArchive()
{
    StartYlfFileSearch({});
    GetSignals()->Fire(QString::fromLatin1(kMainFormSignal), QString::fromLatin1(kRefreshDataTreeCommand));
}

} // namespace qz::dataops
