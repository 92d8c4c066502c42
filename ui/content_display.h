// The content display (dialog 135, "ZUNQ"): the allele letters of the
// disease-carrying haplotype (member 2's first) over the range picked by two
// right-clicks in the zoom dialog. Its window lives in the hosts; this is the
// model and the paint handler.
#pragma once

#include <string>

#include "platform/host.h"
#include "state/analysis_state.h"

namespace varnock {

class ContentDisplay : public DialogModel {
public:
    static constexpr int kId = 135;
    /// Where the letters start, in the dialog's client coordinates.
    static constexpr int kTextX = 110, kTextY = 110;

    explicit ContentDisplay(AnalysisState& state) : state_(state) {}
    int dialogId() const override { return kId; }
    const char* caption() const override { return "ZUNQ"; }
    void doDataExchange(DataExchange&) override {}  // it edits nothing

    /// The letters at rangeStart..rangeEnd (inclusive), one per SNP. The range
    /// is walked as unsigned 32-bit indices, so a range picked right to left
    /// shows nothing; letters past the haplotype's end are left out.
    std::string text() const;
    void OnPaint(Surface& paint) const;

private:
    AnalysisState& state_;
};

}  // namespace varnock
