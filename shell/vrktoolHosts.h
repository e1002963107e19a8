#pragma once

// The curve-view and map-track tool windows: each hosts one view that fills it, owned by the
// window and freed with it. The curve window makes its curve view itself: named
// "SignalToolCurveWindow" (the signal it listens to), owning the files dropped on it, its channel
// list shown, several files at once as the settings say. The map window is handed its view by the
// program's start-up function when it registers the window (until then it is empty).

#include "base/gui/vrkToolWindow.h"

#include <QPointer>

#include <memory>

class TvrkFormViewHost : public TvrkToolWindow {
    Q_OBJECT
public:
    explicit TvrkFormViewHost(QWidget* AOwner = nullptr);
    ~TvrkFormViewHost() override;

    // Takes the view (a former one is freed); it fills the window.
    void SetView(std::unique_ptr<QWidget> view);
    QWidget* View() const { return FView; }

private:
    QPointer<QWidget> FView; // owned (child)
};

class TFormCurveViewBase;

class TvrkFormCurveView : public TvrkFormViewHost {
    Q_OBJECT
public:
    explicit TvrkFormCurveView(QWidget* AOwner = nullptr);
    TFormCurveViewBase* CurveView() const;
};

class TvrkFormToolMapTrack : public TvrkFormViewHost {
    Q_OBJECT
public:
    explicit TvrkFormToolMapTrack(QWidget* AOwner = nullptr);
};
