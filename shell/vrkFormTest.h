#pragma once

// The test document, reached through the hidden group "Extras": an empty toolbar "Navigation"
// above the map area (the map view comes with the map library). Hiding it clears the
// configurations window.

#include "base/gui/qzBaseDocumentForm.h"

class TFormTest : public TBaseDocumentForm {
    Q_OBJECT
public:
    explicit TFormTest(QWidget* AOwner = nullptr);
    void BeforeHide() override;
};
