#pragma once

// The computed channels the workstation itself derives from an app's channels (the app's virtual
// channels): a list by name, "Neu" and "Löschen", the chosen channel in the channel inspector and
// its calculation parameters in a second inspector. Changing the calculation type shows the
// parameters of the new type; renaming a channel renames its list entry. Every edit calls the
// `edited` handler.

#include <QPointer>
#include <QWidget>

#include <functional>

class QListWidget;
class QPushButton;
class TNuvoApp;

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
    // Adds a channel named "Virtual1" and chooses it; deletes the chosen one.
    void addChannel();
    void deleteChannel();

    QListWidget* list() const { return m_list; }
    qz::ObjectInspector* channelInspector() const { return m_channel; }
    qz::ObjectInspector* parameterInspector() const { return m_params; }

    std::function<void()> edited;

private:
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
