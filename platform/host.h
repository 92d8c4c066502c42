// Our own small window layer: the services the view's handlers need from a
// window system. The handlers are written against these interfaces only, so
// the same handler runs in the Qt window, from the command line (a headless
// host) and in tests (a recording host).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace varnock {

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Color&, const Color&) = default;
};
inline constexpr Color kBlack{0, 0, 0};
inline constexpr Color kWhite{255, 255, 255};
inline constexpr Color kRed{255, 0, 0};
inline constexpr Color kGreen{0, 255, 0};
inline constexpr Color kBlue{0, 0, 255};
inline constexpr Color kYellow{255, 255, 0};

struct Size {
    int cx = 0, cy = 0;
};

using PenId = int;

/// A drawing surface: the paint surface of a paint cycle, or a surface on a
/// window's client area obtained outside it. Coordinates are client pixels.
class Surface {
public:
    virtual ~Surface() = default;
    /// A solid pen of `width` pixels.
    virtual PenId createPen(int width, Color color) = 0;
    virtual void selectPen(PenId pen) = 0;
    virtual void deletePen(PenId pen) = 0;
    virtual void moveTo(int x, int y) = 0;
    virtual void lineTo(int x, int y) = 0;
    virtual void textOut(int x, int y, std::string_view text) = 0;
    virtual void setTextColor(Color color) = 0;
    virtual void setTransparentBackground() = 0;
    virtual void fillSolidRect(int left, int top, int right, int bottom, Color color) = 0;
    virtual Size textExtent(std::string_view text) = 0;
};

/// Data exchange of a modal dialog: the dialog lists its fields in order;
/// the host moves values into its controls when it opens, and out of them on
/// OK, stopping at the first field whose text is invalid.
class DataExchange {
public:
    virtual ~DataExchange() = default;
    virtual void intField(int controlId, int& value) = 0;
    virtual void realField(int controlId, double& value) = 0;
    /// A field whose text the command that uses it reads (any text is taken).
    virtual void textField(int controlId, std::string& value) = 0;
};

/// A modal dialog's contract with a host.
class DialogModel {
public:
    virtual ~DialogModel() = default;
    virtual int dialogId() const = 0;
    virtual const char* caption() const = 0;
    virtual void doDataExchange(DataExchange& exchange) = 0;
};

enum class DialogResult { Ok, Cancel };

/// The window around the view.
class Host {
public:
    virtual ~Host() = default;
    /// A modal message box with an OK button. `caption` empty means none.
    virtual void messageBox(std::string_view text, std::string_view caption) = 0;
    /// Runs a modal dialog; on Ok the model's fields hold the confirmed values.
    virtual DialogResult runDialog(DialogModel& dialog) = 0;
    /// Marks the whole view for repainting, with background erase if asked.
    virtual void invalidate(bool erase) = 0;
    /// Repaints at once whatever is marked.
    virtual void update() = 0;
    /// A drawing surface on the view's client area.
    virtual std::unique_ptr<Surface> clientSurface() = 0;
    /// Sets the text and width of the status bar's SNP pane.
    virtual void setStatusPane(std::string_view text, int width) = 0;
    /// Long work reports how far it has come (done out of total); hosts may
    /// show it or ignore it. Must not change any result.
    virtual void progress(std::string_view /*what*/, long /*done*/, long /*total*/) {}
    /// Whether the user asked to stop the work the last progress report was
    /// about. Only work that can stop cleanly asks; a host may offer the
    /// choice (a Cancel button) from the first time it is asked.
    virtual bool cancelRequested() { return false; }
};

}  // namespace varnock
