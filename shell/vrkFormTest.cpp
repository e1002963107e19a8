/*
 * Stacks a toolbar over a framed area that takes the spare height, and fires a clear command
 * through the shared signals when the document is hidden.
 */
#include "shell/vrkFormTest.h"

#include "base/qzSignals.h"
#include "shell/vrkShellConsts.h"

#include <QFrame>
#include <QToolBar>
#include <QVBoxLayout>

TFormTest::TFormTest(QWidget* AOwner)
    : TBaseDocumentForm(AOwner)
{
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("Navigation"));
    auto* map = new QFrame(this);
    map->setObjectName(QStringLiteral("MapArea"));
    map->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(map, 1);
}

void TFormTest::BeforeHide()
{
    TBaseDocumentForm::BeforeHide();
    // Goes out after the base class has done its own hiding.
    GetSignals()->Fire(QString::fromLatin1(qz::shell::kSignalConfigFiles), QString::fromLatin1(qz::shell::kCmdClear));
}
