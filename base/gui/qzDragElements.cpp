/*
 * Turns a dragged file or file list into MIME data and back. CreateMimeData makes the container
 * and lets the virtual FillMimeData write a JSON object plus file URLs; FromMimeData picks the
 * class to rebuild by the MIME format it finds. Writer and reader share the JSON keys below, so a
 * change to one must reach both.
 */
#include "base/gui/qzDragElements.h"

#include "base/gui/qzGuiConsts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QUrl>

using namespace qz::gui;

namespace {
const QString kInfo = QStringLiteral("info");
const QString kName = QStringLiteral("name");
const QString kFiles = QStringLiteral("files");

QJsonObject readJson(const QMimeData* data, const char* format)
{
    // Broken or non-object JSON yields an empty object, so the fields read as empty strings and
    // the caller still gets an element instead of nullptr.
    return QJsonDocument::fromJson(data->data(QString::fromLatin1(format))).object();
}
} // namespace

TqzDragElement::TqzDragElement() = default;
TqzDragElement::~TqzDragElement() = default;

std::unique_ptr<QMimeData> TqzDragElement::CreateMimeData() const
{
    auto data = std::make_unique<QMimeData>();
    FillMimeData(*data);
    return data;
}

void TqzDragElement::FillMimeData(QMimeData& data) const
{
    const QJsonObject o { { kInfo, FInfo }, { kName, FName } };
    data.setData(QString::fromLatin1(kMimeDragElement), QJsonDocument(o).toJson(QJsonDocument::Compact));
    // An empty path would make a meaningless URL, so none is added.
    if (!FInfo.isEmpty())
        data.setUrls({ QUrl::fromLocalFile(FInfo) });
}

std::unique_ptr<TqzDragElement> TqzDragElement::FromMimeData(const QMimeData* data)
{
    if (!data)
        return nullptr;
    // The format alone decides the type, and the file list is looked for first. The result comes
    // back as the base class, so a receiver needs a dynamic_cast to reach Filenames(). A drop with
    // plain URLs only gives nullptr.
    if (data->hasFormat(QString::fromLatin1(kMimeYlfFiles))) {
        const QJsonObject o = readJson(data, kMimeYlfFiles);
        auto e = std::make_unique<TqzDragYlfFileElement>();
        e->SetInfo(o.value(kInfo).toString());
        e->SetName(o.value(kName).toString());
        for (const auto& f : o.value(kFiles).toArray())
            e->Filenames() << f.toString();
        return e;
    }
    if (data->hasFormat(QString::fromLatin1(kMimeDragElement))) {
        const QJsonObject o = readJson(data, kMimeDragElement);
        auto e = std::make_unique<TqzDragElement>();
        e->SetInfo(o.value(kInfo).toString());
        e->SetName(o.value(kName).toString());
        return e;
    }
    return nullptr;
}

TqzDragYlfFileElement::TqzDragYlfFileElement() = default;
TqzDragYlfFileElement::~TqzDragYlfFileElement() = default;

// Replaces the base version without calling it, so the single-file format is absent from this
// payload.
void TqzDragYlfFileElement::FillMimeData(QMimeData& data) const
{
    QJsonArray files;
    for (const auto& f : FFilenames)
        files.append(f);
    const QJsonObject o { { kInfo, Info() }, { kName, Name() }, { kFiles, files } };
    data.setData(QString::fromLatin1(kMimeYlfFiles), QJsonDocument(o).toJson(QJsonDocument::Compact));
    QList<QUrl> urls;
    for (const auto& f : FFilenames)
        urls << QUrl::fromLocalFile(f);
    // Info serves as the URL only when the list is empty: files A and B with Info C give the URLs
    // A and B, while C travels in the JSON alone.
    if (urls.isEmpty() && !Info().isEmpty())
        urls << QUrl::fromLocalFile(Info());
    data.setUrls(urls);
}
