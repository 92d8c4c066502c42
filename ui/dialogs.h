// The dialogs' models: which fields they exchange with which values, in which
// order. Their windows live in the hosts (ui/qt for the window); the command
// line and tests answer them through the headless host.
#pragma once

#include <optional>
#include <string>

#include "platform/host.h"
#include "state/analysis_state.h"

namespace varnock {

/// "parameter settings" (dialog 131) over ComputeParameters, the disease
/// model (the caller puts a changed model in force: setDiseaseModel) and,
/// when given, the crossover model and interference of `meiosis`.
class StepInput : public DialogModel {
public:
    static constexpr int kId = 131;
    enum Control {
        kPeople = 1000, kDiseasePosition = 1001, kInputs = 1002, kDelta = 1003, kStep = 1004, kWindow = 1005,
        kMeiosis = 1006, kInterference = 1007
    };
    enum ModelControl { kPenetrance = 1020, kPhenocopy = 1021, kMaxMissingAffected = 1022 };
    StepInput(ComputeParameters& values, DiseaseModel& model, MeiosisSettings* meiosis = nullptr)
        : values_(values), model_(model), meiosis_(meiosis) {}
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
        if (meiosis_) {
            // "map" or "interval", as --meiosis takes it; the command checks
            // it (applyMeiosis) before anything runs.
            std::string model = meiosisText_.value_or(meiosis_->model == CrossoverModel::Interval ? "interval" : "map");
            dx.textField(kMeiosis, model);
            meiosisText_ = model;
            dx.intField(kInterference, meiosis_->interference);
        }
        dx.realField(kPenetrance, model_.penetrance);
        dx.realField(kPhenocopy, model_.phenocopy);
        dx.intField(kMaxMissingAffected, model_.maxMissingAffected);
    }
    /// The window field's text as the last exchange left it; none before
    /// the first (a host that confirms the values as they are).
    const std::optional<std::string>& windowText() const { return windowText_; }
    /// Puts the model field's text into the settings. Throws Error for a
    /// text that names no model, an interference outside 0..1000, or one
    /// other than 4 with the interval model (which has its own).
    void applyMeiosis();
    /// The settings were changed from outside: the field shows them anew.
    void meiosisChanged() { meiosisText_.reset(); }

private:
    ComputeParameters& values_;
    DiseaseModel& model_;
    MeiosisSettings* meiosis_;
    std::optional<std::string> windowText_;
    std::optional<std::string> meiosisText_;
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

/// "real family" (File > Open real family...): what `varnock detect` reads
/// for one chromosome: the genotypes (VCF/BCF), the pedigree, the genotyped
/// relatives with their statuses (children.ped; empty: the VCF's samples
/// the pedigree names), the directory holding the reference panel and the
/// genetic map (a genome's chromosome directory, or a data directory), and
/// the panel individuals to leave out, as --drop-samples takes them.
struct RealFamilyFiles {
    std::string vcf, pedigree, children, directory, dropSamples;
};
class RealFamilyChoice : public DialogModel {
public:
    static constexpr int kId = 137;
    enum Control { kVcf = 1000, kPedigree = 1001, kChildren = 1002, kDirectory = 1003, kDropSamples = 1004 };
    explicit RealFamilyChoice(RealFamilyFiles& files) : files_(files) {}
    int dialogId() const override { return kId; }
    const char* caption() const override { return "open real family"; }
    void doDataExchange(DataExchange& dx) override {
        dx.textField(kVcf, files_.vcf);
        dx.textField(kPedigree, files_.pedigree);
        dx.textField(kChildren, files_.children);
        dx.textField(kDirectory, files_.directory);
        dx.textField(kDropSamples, files_.dropSamples);
    }

private:
    RealFamilyFiles& files_;
};

}  // namespace varnock
