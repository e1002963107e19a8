#pragma once

// What the settings forms of the seismic logger apps share: the page tabs known by their object
// names, the label that says why a read failed, and the filling flag that keeps the form from
// marking itself modified while it fills its controls.

#include "base/gui/qzBaseSettingsForm.h"
#include "base/qzException.h"

class QLabel;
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
    // Lays out the form: the label that says why a read failed (FReadError, hidden) above the
    // page tabs (FPages).
    void addPagesWithReadError();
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
};
