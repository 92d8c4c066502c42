// The window's scripted mode, for demonstrations and the smoke test: the
// environment variable VARNOCK_GUI_SCRIPT holds steps separated by ';' that
// are run one after another once the window is up, while every modal dialog
// and message box is answered with OK (and its text written to standard
// error). Steps:
//   field ID TEXT   type TEXT into field ID of the next dialog that has it
//   compute | merge | extend    run that "operation" menu command
//   move X Y | rclick X Y | dclick X Y    pointer events on the view
//   gap FROM TO     double-click the view where SNPs FROM and TO are drawn
//   stretch FROM TO the next "Zoom in a gap" gets double-clicks where SNPs
//                   FROM and TO are drawn in it, then OK
//   tab N           show tab N (0 the view, 1 the plot, 2 the tracks, 3 the
//                   pedigree, 4 the genome)
//   results DIR     File > Open results: a genome-wide run's results directory
//   size W H        the window W by H pixels (no longer maximized)
//   grab FILE       save a picture of the main window (PNG)
//   grabview FILE   save a picture of the view alone (PNG, view pixels)
//   quit            end the program
#pragma once

#include <QString>

namespace varnock::qt {

class GuiApp;

/// Starts running `script` on `app` from the event loop. Unknown steps are
/// reported on standard error and skipped.
void startScript(GuiApp& app, const QString& script);

}  // namespace varnock::qt
