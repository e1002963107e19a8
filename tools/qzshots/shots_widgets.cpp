// The shared widget kit: the object inspector over a small fixture object.

#include "tools/qzshots/qzShots.h"

#include "platform/widgets/qzObjectInspector.h"
#include "tools/qzshots/shots_fixtures.h"

#include <QVBoxLayout>

namespace {

class InspectorShot : public QWidget {
public:
    InspectorShot()
    {
        setWindowTitle(QStringLiteral("Objektinspektor"));
        auto* l = new QVBoxLayout(this);
        auto* insp = new qz::ObjectInspector(this);
        l->addWidget(insp);
        insp->setObject(&m_channel);
    }

private:
    qzshots::ShotChannel m_channel; // freed before the inspector, which then empties itself
};

} // namespace

QZ_SHOT(object_inspector, QSize(380, 300))
{
    return std::make_unique<InspectorShot>();
}
