// A modal dialog built from a DialogModel: one labelled edit field per field
// the model exchanges, OK and Cancel, and optionally a picture (a Canvas)
// above the fields.
#pragma once

#include <map>
#include <vector>

#include <QDialog>

#include "platform/host.h"

class QLineEdit;
class QBoxLayout;

namespace varnock::qt {

class FieldDialog : public QDialog {
public:
    /// Fields laid out one under the other, or in one row under `picture`.
    enum class Layout { Column, Row };
    FieldDialog(DialogModel& model, QWidget* parent, QWidget* picture = nullptr, Layout layout = Layout::Column);

    /// Moves the field texts into the model in its exchange order. The first
    /// invalid text stops it: a message box names what was expected, the
    /// focus goes to that field and false is returned; the fields before it
    /// keep their new values. OK closes the dialog only when this succeeds.
    bool store();

    QLineEdit* field(int controlId) const;
    /// Holds the picture, the fields and the buttons; dialogs add to it.
    QBoxLayout* body() const { return body_; }

private:
    DialogModel& model_;
    std::map<int, QLineEdit*> fields_;
    QBoxLayout* body_ = nullptr;
};

/// The text a real field shows: at least one decimal ("7.0"), otherwise as
/// many digits as the value needs.
QString realText(double value);

}  // namespace varnock::qt
