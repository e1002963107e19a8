#pragma once

// The base of every page of the module editor (the shell of vrkFormHalvetModuleEditor.h).
//
// The page contract. A page derives from TFormHalvetModuleEditorBaseTemplate and overrides
// LoadModule, nothing else of the base:
// - LoadModule(item) answers false when the item is not of the page's module class (or misses a
//   condition of the page's own, such as an app). A page that refuses an item, none included,
//   forgets the module it kept and shows nothing editable, so it never writes into a module it no
//   longer shows; the shell loads none into its pages when modules are removed. Otherwise the page
//   keeps a typed reference to the module (not owned), fills its controls from the module and
//   answers true. The shell ignores the answer.
// - Every edit control writes its new value into the kept module at once, through the module's
//   setter, and sets the module's Modified flag. The instance name goes through SetModuleName, whose
//   OnPropertiesChanged lets the shell follow in its tree.
// - A page may use FApp for live queries to the device, FConfig to look at the other modules of the
//   same configuration and FAvailableChannelList to offer the device's channels. It never frees any
//   of them, nor the module.
//
// The calling order of the shell: EmbedEditorPage (BeforeHide, then BeforeShow on the page that is
// shown), then SetChannelList, then SetConfig, then LoadModule. A page therefore sees its references
// cleared before they are set anew for each module.

#include "base/localize/gui/qzLocalizedForm.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzHalvet/qzHalvetEnums.h"

#include <QPointer>
#include <QWidget>

class THalvetBaseItem;
class THalvetJsonConfigV2;

class TFormHalvetModuleEditorBaseTemplate : public qz::TLocalizedFormOf<QWidget> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormHalvetModuleEditorBaseTemplate)

public:
    explicit TFormHalvetModuleEditorBaseTemplate(QWidget* parent = nullptr);
    ~TFormHalvetModuleEditorBaseTemplate() override;

    // The base refuses every item and does nothing.
    virtual bool LoadModule(THalvetBaseItem* AModule);
    // The base drops the app, the configuration and the channel list.
    virtual void BeforeHide();
    // The base drops the channel list.
    virtual void BeforeShow();

    void SetConfig(THalvetJsonConfigV2* AConfig, TNuvoApp* AApp);
    void SetChannelList(const THalvetChannelList* ChannelList);

    TNuvoApp* App() const { return FApp.data(); }
    THalvetJsonConfigV2* Config() const { return FConfig; }
    const THalvetChannelList* AvailableChannelList() const { return FAvailableChannelList; }

protected:
    // The channel list as a page offers it (empty without one).
    const THalvetChannelList& Channels() const;

    QPointer<TNuvoApp> FApp; // not owned; gone with the app
    THalvetJsonConfigV2* FConfig = nullptr; // not owned
    const THalvetChannelList* FAvailableChannelList = nullptr; // not owned
};
