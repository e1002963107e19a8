#pragma once

// Drag payloads between windows: a window that lists recorded files or configuration files starts
// a drag with one of these; a window that accepts them reads it back from the drop's QMimeData.
// Besides our own MIME type a payload of files carries their URLs, so file managers accept it too.

#include <QString>
#include <QStringList>

#include <memory>

class QMimeData;

class TqzDragElement {
public:
    TqzDragElement();
    virtual ~TqzDragElement();

    // Info: the full path of the dragged file; Name: its display name.
    QString Info() const { return FInfo; }
    void SetInfo(const QString& v) { FInfo = v; }
    QString Name() const { return FName; }
    void SetName(const QString& v) { FName = v; }

    // The payload as drag data (the drag owns it).
    virtual std::unique_ptr<QMimeData> CreateMimeData() const;
    // The payload of a drop, nullptr when it carries none of ours.
    static std::unique_ptr<TqzDragElement> FromMimeData(const QMimeData* data);

protected:
    virtual void FillMimeData(QMimeData& data) const;

private:
    QString FInfo;
    QString FName;
};

// Recorded-data files of a multi-file drag.
class TqzDragYlfFileElement : public TqzDragElement {
public:
    TqzDragYlfFileElement();
    ~TqzDragYlfFileElement() override;

    QStringList& Filenames() { return FFilenames; }
    const QStringList& Filenames() const { return FFilenames; }

protected:
    void FillMimeData(QMimeData& data) const override;

private:
    QStringList FFilenames;
};
