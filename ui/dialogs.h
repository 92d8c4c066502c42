// The dialogs' models: which fields they exchange with which values, in which
// order. Their windows live in the hosts (ui/qt for the window); the command
// line and tests answer them through the headless host.
#pragma once

#include <optional>
#include <string>

#include "platform/host.h"
#include "state/analysis_state.h"

namespace varnock {

/// "parameter settings" (dialog 131) over ComputeParameters and the disease
/// model (the caller puts a changed model in force: setDiseaseModel).
class StepInput : public DialogModel {
public:
    static constexpr int kId = 131;
    enum Control { kPeople = 1000, kDiseasePosition = 1001, kInputs = 1002, kDelta = 1003, kStep = 1004, kWindow = 1005 };
    enum ModelControl { kPenetrance = 1020, kPhenocopy = 1021, kMaxMissingAffected = 1022 };
    StepInput(ComputeParameters& values, DiseaseModel& model) : values_(values), model_(model) {}
    int dialogId() const override { return kId; }
    const char* caption() const override { return "parameter settings"; }
    void doDataExchange(DataExchange& dx) override {
        dx.intField(kPeople, values_.peopleCount);
        dx.intField(kDiseasePosition, values_.diseasePosition);
        dx.intField(kInputs, values_.inputCount);
        dx.intField(kDelta, values_.delta);
        dx.intField(kStep, values_.step);
        // The first detection pass's window, in SNPs or "XcM" as compute
        // --window takes it; the command converts it (windowText). A window
        // given in cM stays as typed, since the panel may change; otherwise
        // the field shows the SNPs of the parameters.
        std::string text = windowText_ && windowText_->ends_with("cM") ? *windowText_ : std::to_string(values_.window);
        dx.textField(kWindow, text);
        windowText_ = text;
        dx.realField(kPenetrance, model_.penetrance);
        dx.realField(kPhenocopy, model_.phenocopy);
        dx.intField(kMaxMissingAffected, model_.maxMissingAffected);
    }
    /// The window field's text as the last exchange left it; none before
    /// the first (a host that confirms the values as they are).
    const std::optional<std::string>& windowText() const { return windowText_; }

private:
    ComputeParameters& values_;
    DiseaseModel& model_;
    std::optional<std::string> windowText_;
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

/// "pedigree options" (File > Open pedigree..., after the file is picked):
/// the carrier and the founder pool, as varnock's --carrier and
/// --founder-pool take them.
class PedigreeChoice : public DialogModel {
public:
    static constexpr int kId = 136;
    enum Control { kCarrier = 1000, kFounderPool = 1001 };
    PedigreeChoice(std::string& carrier, int& founderPool) : carrier_(carrier), founderPool_(founderPool) {}
    int dialogId() const override { return kId; }
    const char* caption() const override { return "pedigree options"; }
    void doDataExchange(DataExchange& dx) override {
        dx.textField(kCarrier, carrier_);
        dx.intField(kFounderPool, founderPool_);
    }

private:
    std::string& carrier_;
    int& founderPool_;
};

}  // namespace varnock
