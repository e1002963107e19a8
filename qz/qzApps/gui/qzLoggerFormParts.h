#pragma once

// Pieces the settings pages of the fixed-rate loggers (Kolvane, drives logger) and of the valve
// monitoring share:
// - the rate list "250" ... "8000" (Hz) for a sample interval in seconds;
// - the channel page: the app's channels by name with the channel inspector;
// - the computed-channel page: the app's virtual channels with "Neu" and "Löschen", the chosen
//   channel in a "Kanal" inspector and its calculation parameters in a "Parameter" inspector that
//   follows a change of the calculation type.
// The pages call `OnEdited` after every edit of the app; the form decides whether that marks it.

#include <QPointer>
#include <QWidget>

#include <functional>

class QComboBox;
class QListWidget;
class QPushButton;
class TNuvoApp;
class TNuvoChannels;

namespace qz {
class ObjectInspector;
}

namespace qz::apps {

// The rates of the list, in Hz, as the list shows them.
const QStringList& loggerRateTexts();
// Fills the box with the rates.
void fillLoggerRates(QComboBox* box);
// The index of the first rate that is at least 1 / interval (a rounding error of the interval
// does not skip its own rate); -1 when the interval is not positive or every rate is smaller.
int loggerRateIndexFor(double interval);
// The rate of an entry; an entry that is no number counts as 1.
double loggerRateOf(const QString& entry);

// The channel page: the channels by name and the inspector of the chosen one. A "Name" change
// updates the list.
class ChannelListPanel : public QWidget {
    Q_OBJECT
public:
    explicit ChannelListPanel(QWidget* parent = nullptr);
    void fill(TNuvoApp* app);
    QListWidget* list() const { return m_list; }
    qz::ObjectInspector* inspector() const { return m_inspector; }
    std::function<void()> OnEdited;

private:
    void chosen();
    void rowEdited(const QString& name);

    QPointer<TNuvoApp> m_app;
    QListWidget* m_list;
    qz::ObjectInspector* m_inspector;
};

// The computed-channel page.
class VirtualChannelPanel : public QWidget {
    Q_OBJECT
public:
    explicit VirtualChannelPanel(QWidget* parent = nullptr);
    void fill(TNuvoApp* app);
    // "Neu": a virtual channel named "Virtual1", appended and chosen.
    void addChannel();
    // "Löschen": the chosen one, when one is chosen.
    void deleteChannel();

    QListWidget* list() const { return m_list; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* deleteButton() const { return m_delete; }
    qz::ObjectInspector* channelInspector() const { return m_channel; }
    qz::ObjectInspector* paramInspector() const { return m_params; }
    std::function<void()> OnEdited;

private:
    TNuvoChannels* channels() const;
    void chosen();
    void rowEdited(const QString& name);
    void edited();

    QPointer<TNuvoApp> m_app;
    QListWidget* m_list;
    QPushButton* m_add;
    QPushButton* m_delete;
    qz::ObjectInspector* m_channel;
    qz::ObjectInspector* m_params;
};

} // namespace qz::apps
