#pragma once

// The curve-view and map-track tool windows: each hosts one view that fills it, owned by the
// window and freed with it. The views belong to the view libraries; the program's start-up
// function hands each host its view when it registers the window (until then a host is empty).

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

class TvrkFormCurveView : public TvrkFormViewHost {
    Q_OBJECT
public:
    explicit TvrkFormCurveView(QWidget* AOwner = nullptr);
};

class TvrkFormToolMapTrack : public TvrkFormViewHost {
    Q_OBJECT
public:
    explicit TvrkFormToolMapTrack(QWidget* AOwner = nullptr);
};
