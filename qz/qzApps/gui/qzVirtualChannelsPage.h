#pragma once

// The computed channels the workstation itself derives from an app's channels (the app's virtual
// channels): a list by name, "Neu" and "Löschen", the chosen channel in the "Kanal" inspector and
// its calculation parameters in the "Parameter" inspector. Changing the calculation type shows the
// parameters of the new type at once; the channel inspector is rebuilt once the editor that
// reported the edit is done with it. Renaming a channel renames its list entry. Every edit calls
// `OnEdited`; the form decides whether that marks it.

#include <QPointer>
#include <QWidget>

#include <functional>

class QListWidget;
class QPushButton;
class TNuvoApp;
class TNuvoChannel;
class TNuvoChannels;

namespace qz {
class ObjectInspector;
}

namespace qz::apps {

class VirtualChannelsPage : public QWidget {
    Q_OBJECT
public:
    explicit VirtualChannelsPage(QWidget* parent = nullptr);

    // Lists the app's virtual channels (none chosen).
    void fill(TNuvoApp* app);
    // "Neu": a channel named "Virtual1", appended and chosen.
    void addChannel();
    // "Löschen": the chosen one, when one is chosen.
    void deleteChannel();

    QListWidget* list() const { return m_list; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* deleteButton() const { return m_delete; }
    qz::ObjectInspector* channelInspector() const { return m_channel; }
    qz::ObjectInspector* parameterInspector() const { return m_params; }
    qz::ObjectInspector* paramInspector() const { return m_params; }

    std::function<void()> OnEdited;

private:
    TNuvoChannels* channels() const;
    TNuvoChannel* chosenChannel() const;
    void chosen();
    void channelEdited(const QString& property);
    void showParams();
    void changed();

    QPointer<TNuvoApp> m_app;
    QListWidget* m_list;
    QPushButton* m_add;
    QPushButton* m_delete;
    qz::ObjectInspector* m_channel;
    qz::ObjectInspector* m_params;
};

} // namespace qz::apps
