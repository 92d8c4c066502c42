// The dialogs' models: which fields they exchange with which values, in which
// order. Their windows live in the hosts (ui/qt for the window); the command
// line and tests answer them through the headless host.
#pragma once

#include "platform/host.h"
#include "state/analysis_state.h"

namespace varnock {

/// "parameter settings" (dialog 131) over ComputeParameters.
class StepInput : public DialogModel {
public:
    static constexpr int kId = 131;
    enum Control { kPeople = 1000, kDiseasePosition = 1001, kInputs = 1002, kDelta = 1003, kStep = 1004, kWindow = 1005 };
    explicit StepInput(ComputeParameters& values) : values_(values) {}
    int dialogId() const override { return kId; }
    const char* caption() const override { return "parameter settings"; }
    void doDataExchange(DataExchange& dx) override {
        dx.intField(kPeople, values_.peopleCount);
        dx.intField(kDiseasePosition, values_.diseasePosition);
        dx.intField(kInputs, values_.inputCount);
        dx.intField(kDelta, values_.delta);
        dx.intField(kStep, values_.step);
        dx.intField(kWindow, values_.window);  // SNPs of the first detection pass
    }

private:
    ComputeParameters& values_;
};

/// "Zoom in a gap" (dialog 134) over the gap match's settings.
class ZoomInGap : public DialogModel {
public:
    static constexpr int kId = 134;
    enum Control { kStep = 1000, kD = 1001, kShiftUnit = 1007, kTimes = 1008 };
    explicit ZoomInGap(ZoomParameters& values) : values_(values) {}
    int dialogId() const override { return kId; }
    const char* caption() const override { return "Zoom in a gap"; }
    void doDataExchange(DataExchange& dx) override {
        dx.intField(kStep, values_.step);
        dx.realField(kD, values_.d);
        dx.intField(kShiftUnit, values_.shiftUnit);
        dx.intField(kTimes, values_.times);
    }

private:
    ZoomParameters& values_;
};

}  // namespace varnock
