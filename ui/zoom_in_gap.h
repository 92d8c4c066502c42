// The "Zoom in a gap" dialog's handlers: the enlarged picture of the gap the
// view's two double-clicks selected, the two-double-click pick of the stretch
// the gap match scans, the pointer read-out and the two-right-click pick of
// the content display's range. The dialog's fields are the ZoomInGap model
// (ui/dialogs.h); its window lives in the hosts, which pass the surfaces.
#pragma once

#include "platform/host.h"
#include "state/analysis_state.h"
#include "ui/content_display.h"
#include "ui/view.h"

namespace varnock {

class ZoomInGapHandlers {
public:
    /// `view` is the chromosome view's state, whose selection set the scale.
    ZoomInGapHandlers(AnalysisState& state, Host& host, ContentDisplay& content, const ViewState& view)
        : state_(state), host_(host), content_(content), view_(view) {}

    /// SNPs a pixel; the selection keeps it at least 1, and so does this, as
    /// the picture divides by it.
    int scale() const;
    /// Dialog x of SNP index i: (i - gapStart) / scale + 10, truncating.
    int zoomX(int snp) const;
    /// SNP index under dialog x: gapStart + (x - 10) * scale, at most gapEnd.
    /// No lower limit: left of the margin it falls below gapStart.
    int snpAt(int x) const;

    void OnPaint(Surface& paint);
    /// `client` is a drawing surface on the dialog's client area.
    void OnLButtonDblClk(Surface& client, int x, int y);
    void OnMouseMove(Surface& client, int x, int y);
    void OnRButtonDown(Surface& client, int x, int y);

private:
    void tick(Surface& client, int x);

    AnalysisState& state_;
    Host& host_;
    ContentDisplay& content_;
    const ViewState& view_;
};

}  // namespace varnock
