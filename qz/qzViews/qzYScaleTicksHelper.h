#pragma once

// Ticks of a vertical value scale: steps of 1, 2 or 5 times a power of ten, at most MaxTicks of
// them over ValueMin .. ValueMax, with sub-ticks between them. Screen positions run from
// ScreenMin (at ValueMax) to ScreenMax (at ValueMin).

#include <QString>

#include <vector>

class TYScaleTicksHelper {
public:
    int MaxTicks() const { return FMaxTicks; }
    void SetMaxTicks(int v) { FMaxTicks = v; }
    int MinTickHeight() const { return FMinTickHeight; }
    // Also sets MaxTicks := ScreenDelta / MinTickHeight.
    void SetMinTickHeight(int v);
    int MinTicksSpace() const { return FMinTicksSpace; }
    void SetMinTicksSpace(int v) { FMinTicksSpace = v; }
    double ScreenMin() const { return FScreenMin; }
    void SetScreenMin(double v) { FScreenMin = v; }
    double ScreenMax() const { return FScreenMax; }
    void SetScreenMax(double v) { FScreenMax = v; }
    double ValueMin() const { return FValueMin; }
    void SetValueMin(double v) { FValueMin = v; }
    double ValueMax() const { return FValueMax; }
    void SetValueMax(double v) { FValueMax = v; }
    double ScreenDelta() const { return FScreenMin - FScreenMax; }

    // Computes ticks and sub-ticks from the properties.
    void Calculate();

    double Step() const { return FStep; }
    int CountTicks() const { return static_cast<int>(FTickValues.size()); }
    int CountSubTicks() const { return static_cast<int>(FSubTickValues.size()); }
    double TickValue(int i) const { return FTickValues.at(i); }
    int TickPosition(int i) const { return FTickPositions.at(i); }
    QString TickText(int i) const;
    double SubTickValue(int i) const { return FSubTickValues.at(i); }
    int SubTickPosition(int i) const { return FSubTickPositions.at(i); }
    // Sub-ticks per tick interval.
    int SubTicksPerInterval() const { return FSubPerInterval; }

    int ScreenPosition(double v) const;

private:
    int FMaxTicks = 10;
    int FMinTickHeight = 0;
    int FMinTicksSpace = 39;
    double FScreenMin = 0;
    double FScreenMax = 0;
    double FValueMin = 0;
    double FValueMax = 1;

    double FStep = 0;
    int FSubPerInterval = 0;
    std::vector<double> FTickValues;
    std::vector<int> FTickPositions;
    std::vector<double> FSubTickValues;
    std::vector<int> FSubTickPositions;
};
