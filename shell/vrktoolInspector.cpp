/*
 * Shows the properties of one object at a time, as told by signals. The receiver passes each
 * command to HandleSignal, which sets or clears the object in the embedded inspector.
 */
#include "shell/vrktoolInspector.h"

#include "base/qzPersistent.h"
#include "platform/widgets/qzObjectInspector.h"
#include "shell/vrkShellConsts.h"

#include <QVBoxLayout>

using namespace qz::shell;

TvrkFormInspector::TvrkFormInspector(QWidget* AOwner)
    : TvrkToolWindow(AOwner)
    , FInspector(new qz::ObjectInspector(this))
    , SignalReceiverInspect(new TqzSignalReceiver(this))
{
    SetToolWinGUID(QString::fromLatin1(kGuidInspector));
    SetDefaultDockPosition(fdt_right);
    SetDefaultVisible(false);
    FInspector->setObjectName(QStringLiteral("Inspector"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FInspector);
    resize(260, 414);
    SignalReceiverInspect->setObjectName(QStringLiteral("SignalReceiverInspect"));
    SignalReceiverInspect->SignalExEvent
        = [this](const QString& cmd, const TqzSignalArgs& args) { HandleSignal(cmd, args); };
    // Comes last, when the inspector and the handler are ready for a signal.
    SignalReceiverInspect->SetSignal(QString::fromLatin1(kSignalInspector));
}

TvrkFormInspector::~TvrkFormInspector()
{
    // Stopped first because the receiver, a child, outlives this destructor's body.
    SignalReceiverInspect->StopListening();
}

void TvrkFormInspector::HandleSignal(const QString& cmd, const TqzSignalArgs& args)
{
    if (cmd.compare(QLatin1String(kCmdClearObject), Qt::CaseInsensitive) == 0) {
        FInspector->setObject(nullptr);
        return;
    }
    if (cmd.compare(QLatin1String(kCmdSetObject), Qt::CaseInsensitive) != 0 || args.isEmpty())
        return;
    const QVariant& first = args.first();
    // An argument that holds no QObject pointer, such as a string, ends here and leaves the shown
    // object as it is.
    if (!(first.metaType().flags() & QMetaType::PointerToQObject))
        return;
    // A null pointer or an object of another class also changes nothing; emptying the inspector
    // takes the clear command.
    auto* persistent = qobject_cast<TPersistent*>(first.value<QObject*>());
    if (persistent)
        FInspector->setObject(persistent);
}
