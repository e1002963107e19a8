/*
 * Keeps the borrowed app, configuration and channel list that an editor page works with, and drops
 * or replaces them as the shell moves from module to module.
 */
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorBaseTemplate.h"

#include "qz/qzDevices/core/devices/qzNuvoApp.h"

TFormHalvetModuleEditorBaseTemplate::TFormHalvetModuleEditorBaseTemplate(QWidget* parent)
    : TLocalizedFormOf<QWidget>(parent)
{
    FAvailableChannelList = nullptr;
}

TFormHalvetModuleEditorBaseTemplate::~TFormHalvetModuleEditorBaseTemplate()
{
    FApp = nullptr;
    FConfig = nullptr;
    FAvailableChannelList = nullptr;
}

bool TFormHalvetModuleEditorBaseTemplate::LoadModule(THalvetBaseItem* AModule)
{
    (void)AModule;
    return false;
}

void TFormHalvetModuleEditorBaseTemplate::BeforeHide()
{
    FApp = nullptr;
    FConfig = nullptr;
    FAvailableChannelList = nullptr;
}

// App and configuration are left as they are; SetConfig replaces both together afterwards.
void TFormHalvetModuleEditorBaseTemplate::BeforeShow()
{
    FAvailableChannelList = nullptr;
}

void TFormHalvetModuleEditorBaseTemplate::SetConfig(THalvetJsonConfigV2* AConfig, TNuvoApp* AApp)
{
    FConfig = AConfig;
    FApp = AApp;
}

void TFormHalvetModuleEditorBaseTemplate::SetChannelList(const THalvetChannelList* ChannelList)
{
    FAvailableChannelList = ChannelList;
}

const THalvetChannelList& TFormHalvetModuleEditorBaseTemplate::Channels() const
{
    // One empty list lives for the whole process, so a reference can be returned even without a
    // channel list and callers can iterate without a null check.
    static const THalvetChannelList none;
    return FAvailableChannelList ? *FAvailableChannelList : none;
}
