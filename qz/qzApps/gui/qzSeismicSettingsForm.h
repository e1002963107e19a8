#pragma once

// What the settings forms of the seismic logger apps share: the page tabs known by their object
// names, the label that says why a read failed, and the filling flag that keeps the form from
// marking itself modified while it fills its controls.

#include "base/gui/qzBaseSettingsForm.h"
#include "base/qzException.h"
#include "base/qzTranslate.h"

#include <functional>

#include <QList>
#include <QPointer>

class QLabel;
class QPushButton;
class QTabWidget;
class TNuvoApp;

namespace qz::apps {
class StreamModeBox;
}

class TSeismicSettingsForm : public TBaseSettingsForm {
public:
    explicit TSeismicSettingsForm(QWidget* AOwner = nullptr);

    // A read that fails or raises leaves the form showing why, not modified.
    [[nodiscard]] bool ReadConfig() override;

    QTabWidget* Pages() const { return FPages; }
    bool PageVisible(const QString& objectName) const;
    QLabel* ReadError() const { return FReadError; }

protected:
    // The form's app as T; raises (naming both classes) when it is another or there is none.
    template <typename T> T* appAs() const
    {
        QObject* obj = App() ? App()->SettingsObject() : nullptr;
        if (auto* app = qobject_cast<T*>(obj))
            return app;
        throw qz::Exception(qz::_("INTERN: App soll in %1 gewandelt werden - aber App ist vom Typ %2!")
                                .arg(QString::fromLatin1(T::staticMetaObject.className()),
                                    obj ? QString::fromLatin1(obj->metaObject()->className()) : QStringLiteral("nil")));
    }
    // Lays out the form: the label that says why a read failed (FReadError, hidden) above the
    // page tabs (FPages).
    void addPagesWithReadError();
    // On every change of the page the host scrolls its page area back to the top; then `opened`
    // runs (guarded) with the page now shown, when there is one.
    void onPageChanged(const std::function<void(QWidget* page)>& opened);
    QWidget* addPage(const char* objectName, const QString& caption);
    void setPageVisible(const char* objectName, bool visible);
    // The two storage-settings pages of the form's layout, "tsStorageProposal" and
    // "tsStorageSettings": placeholders without function, kept hidden.
    void addDesignPages();
    // While the form is shown the stream-mode box sits on the host's tool bar (when there is a
    // host) and follows the app's measurement start and stop.
    void showStreamMode(qz::apps::StreamModeBox& box, TNuvoApp* app);
    // Takes the measurement handlers off the form's app (when it has one); for hiding and the
    // destructor.
    void dropMeasurementHandlers();
    // Marks the form modified unless it is filling its controls.
    void edited();
    // A button that sends to the device at once (tara, outputs, trigger test): it is enabled only
    // while the form shows an app with a device, never for an app edited as a stored
    // configuration. Returns the button.
    QPushButton* addDeviceButton(QPushButton* button);
    void enableDeviceButtons(bool hasDevice);
    // A slot that ignores the signal's arguments and runs `fn` guarded (errors reported under
    // `context`).
    template <typename F> auto guardedSlot(const QString& context, F fn)
    {
        return [context, fn](auto&&...) { qz::guarded(context, [&] { fn(); }); };
    }
    // The same for an edit of the user: nothing happens while the form fills its controls.
    template <typename F> auto userEditSlot(const QString& context, F fn)
    {
        return [this, context, fn](auto&&...) {
            qz::guarded(context, [&] {
                if (!FFilling)
                    fn();
            });
        };
    }

    QTabWidget* FPages = nullptr; // created by the form
    QLabel* FReadError = nullptr; // created by the form
    bool FFilling = false;

private:
    QList<QPointer<QPushButton>> FDeviceButtons;
};
