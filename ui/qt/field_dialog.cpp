/*
 * Builds a dialog of line edits from a model's data exchange and writes the edited texts back
 * through the same exchange. The constructor runs doDataExchange with Collect to learn the fields
 * and their values, sorts them by the label table and makes one edit for each, kept in fields_ by
 * control id. OK runs it again with Store, which finds the edits by those ids and parses them into
 * the model. The dialog closes as accepted only when each parse succeeded; otherwise it shows a
 * message and stays open.
 */
#include "ui/qt/field_dialog.h"

#include <cmath>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "engine/observer.h"
#include "state/text_io.h"

namespace varnock::qt {

namespace {

// Keyed by both ids, because dialogs reuse control ids: 1000 is "people No.:" in dialog 131 and
// "step:" in 134.
struct FieldLabel {
    int dialogId;
    int controlId;
    const char* label;
};

// In the order the dialogs show them, which is not the exchange order.
constexpr FieldLabel kLabels[] = {
    {131, 1000, "people No.:"},        {131, 1002, " input individuals No.:"},
    {131, 1001, "diseased position:"}, {131, 1003, "delta:"},
    {131, 1004, "step (unused):"},     {131, 1005, "window (SNPs):"},
    {131, 1006, "meiosis (map or interval):"}, {131, 1007, "interference (map model):"},
    {131, 1020, "penetrance (P affected | carrier):"},
    {131, 1021, "phenocopy rate (P affected | non-carrier):"},
    {131, 1022, "max missing affected:"},
    {134, 1000, "step:"},
    {134, 1001, "d:"},                 {134, 1007, "shift unit:"},
    {134, 1008, "times:"},
    {136, 1000, "carrier (empty: the one affected founder):"},
    {136, 1001, "founder pool (0: 170, or the whole panel when fewer):"},
    {137, 1000, "genotypes (VCF or BCF):"},
    {137, 1001, "pedigree (either layout):"},
    {137, 1002, "genotyped relatives (children.ped; empty: the VCF's samples):"},
    {137, 1003, "directory of the reference panel and genetic map:"},
    {137, 1004, "panel samples to leave out (A,B,...; optional):"},
};

struct FieldInfo {
    int controlId;
    QString text;
};

/// Lists the model's fields with their current values as text.
class Collect : public DataExchange {
public:
    void intField(int id, int& value) override { fields.push_back({id, QString::number(value)}); }
    void realField(int id, double& value) override { fields.push_back({id, realText(value)}); }
    void textField(int id, std::string& value) override { fields.push_back({id, QString::fromStdString(value)}); }
    std::vector<FieldInfo> fields;
};

/// Parses the edit texts into the model's values, stopping at the first bad one.
class Store : public DataExchange {
public:
    // Keeps a reference to the map, which must outlive the exchange.
    explicit Store(const std::map<int, QLineEdit*>& fields) : fields_(fields) {}
    void intField(int id, int& value) override { take(id, "Please enter an integer.", [&](const std::string& t) { return parseInt(t, value); }); }
    void realField(int id, double& value) override { take(id, "Please enter a number.", [&](const std::string& t) { return parseReal(t, value); }); }
    void textField(int id, std::string& value) override {
        // This parse accepts whatever was typed, so the empty message is not shown.
        take(id, "", [&](const std::string& t) {
            value = t;
            return true;
        });
    }
    // The edit whose text was refused, null while all is well; message is set along with it.
    QLineEdit* failed = nullptr;
    const char* message = nullptr;

private:
    template <typename Parse>
    void take(int id, const char* what, Parse parse) {
        // The model goes on through its remaining fields after a failure; they keep their values,
        // while those exchanged earlier already hold the new ones.
        if (failed) return;
        auto it = fields_.find(id);
        // A field without an edit in the dialog keeps the model's value.
        if (it == fields_.end()) return;
        // Blanks around the number are allowed, as a typist leaves them.
        if (!parse(it->second->text().trimmed().toStdString())) {
            failed = it->second;
            message = what;
        }
    }
    const std::map<int, QLineEdit*>& fields_;
};

QString labelFor(int dialogId, int controlId) {
    for (const auto& l : kLabels) {
        if (l.dialogId == dialogId && l.controlId == controlId) return QString::fromUtf8(l.label);
    }
    // A control without a label shows its number, so 1010 reads "1010:".
    return QStringLiteral("%1:").arg(controlId);
}

// Counts the dialog's own table entries ahead of the control: in dialog 131, control 1002 gets 1
// and 1001 gets 2. A control not in the table gets 1000 plus its id, which puts it after the
// listed ones.
int displayRank(int dialogId, int controlId) {
    int rank = 0;
    for (const auto& l : kLabels) {
        if (l.dialogId == dialogId) {
            if (l.controlId == controlId) return rank;
            ++rank;
        }
    }
    return 1000 + controlId;
}

}  // namespace

// Whole numbers below 1e15 keep one decimal, so 2 shows as "2.0" and is seen to be a real field.
// Others get up to 15 significant digits, enough to show 0.1 as "0.1" without binary rounding
// noise; infinities and NaN go that way too.
QString realText(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        return QString::number(value, 'f', 1);
    }
    return QString::number(value, 'g', 15);
}

FieldDialog::FieldDialog(DialogModel& model, QWidget* parent, QWidget* picture, Layout layout)
    : QDialog(parent), model_(model) {
    setWindowTitle(QString::fromUtf8(model.caption()));
    setObjectName(QStringLiteral("dialog%1").arg(model.dialogId()));
    auto* body = new QVBoxLayout(this);
    body_ = body;
    if (picture) body->addWidget(picture, 1);

    Collect collect;
    model.doDataExchange(collect);
    std::stable_sort(collect.fields.begin(), collect.fields.end(), [&](const FieldInfo& a, const FieldInfo& b) {
        return displayRank(model.dialogId(), a.controlId) < displayRank(model.dialogId(), b.controlId);
    });
    QFormLayout* form = nullptr;
    QHBoxLayout* row = nullptr;
    if (!collect.fields.empty()) {
        if (layout == Layout::Column) {
            form = new QFormLayout;
            body->addLayout(form);
        } else {
            row = new QHBoxLayout;
            // Together with the stretch added after the last field, this centres the row.
            row->addStretch(1);
            body->addLayout(row);
        }
    }
    for (const auto& info : collect.fields) {
        auto* edit = new QLineEdit(info.text, this);
        edit->setObjectName(QStringLiteral("field%1").arg(info.controlId));
        const QString label = labelFor(model.dialogId(), info.controlId);
        if (form) {
            form->addRow(label, edit);
        } else {
            auto* text = new QLabel(label, this);
            text->setBuddy(edit);
            edit->setMaximumWidth(90);
            row->addWidget(text);
            row->addWidget(edit);
        }
        // store() and field() look the edit up here; without the entry its text would not reach
        // the model.
        fields_[info.controlId] = edit;
    }
    if (row) row->addStretch(1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setCenterButtons(true);
    body->addWidget(buttons);
    // Goes through store() rather than straight to accept, so that a bad value keeps the dialog
    // open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (store()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool FieldDialog::store() {
    Store exchange(fields_);
    model_.doDataExchange(exchange);
    if (!exchange.failed) return true;
    QMessageBox::warning(this, QString::fromUtf8(kAppTitle), QString::fromUtf8(exchange.message));
    // Focus and selection go to the refused text, so typing replaces it at once.
    exchange.failed->setFocus();
    exchange.failed->selectAll();
    return false;
}

// Null when the model did not exchange that control, as for 1006 in a StepInput built without
// meiosis settings.
QLineEdit* FieldDialog::field(int controlId) const {
    auto it = fields_.find(controlId);
    return it == fields_.end() ? nullptr : it->second;
}

}  // namespace varnock::qt
