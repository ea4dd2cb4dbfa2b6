/*
 * Asks the question and only reports the answer: the dialog closes as accepted or rejected, and
 * the clearing itself is left to the code that opened it. Cancel is both the default and the
 * focused button, so pressing Enter right after opening rejects.
 */
#include "app/clear_history_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/form_widgets.h"

namespace vertavo {
namespace {

// Wide enough for the heading on one line and the note on two.
constexpr int kTextWidth = 360;

}  // namespace

ClearHistoryDialog::ClearHistoryDialog(QWidget* parent)
    : QDialog(parent), clear_(new form::Button(QStringLiteral("Clear history"), this)) {
    setObjectName(QStringLiteral("clearHistoryConfirmation"));
    // The window's own title names the program; the question is asked once, in the dialog.
    setWindowTitle(QStringLiteral("Vertavo"));
    // Blocks the parent window while open, but not unrelated windows of the program.
    setWindowModality(Qt::WindowModal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Clear all posture history?"), this);
    title->setObjectName(QStringLiteral("clearHistoryTitle"));
    title->setFont(form::textFont(form::TextSize::body, QFont::DemiBold));
    layout->addWidget(title);
    auto* message = new form::Caption(
        QStringLiteral(
            "This removes daily totals from this computer. Settings and calibration are kept."),
        this, form::TextSize::callout, form::Tone::secondary);
    message->setObjectName(QStringLiteral("clearHistoryMessage"));
    // A word-wrapped label has no height of its own until its width is known; the fixed width
    // settles it for the dialog's size.
    message->setFixedWidth(kTextWidth);
    layout->addWidget(message);
    layout->addSpacing(10);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new form::Button(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelClearHistory"));
    cancel->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    clear_->setObjectName(QStringLiteral("confirmClearHistory"));
    // Inside a dialog a push button is auto-default, so Enter would press it once it has the
    // focus. With this off, Enter goes to Cancel even then, and Space still presses the focused
    // button.
    clear_->setAutoDefault(false);
    form::markDestructive(clear_);
    connect(clear_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(clear_);
    layout->addLayout(buttons);

    // Keeps the dialog at its size hint, so the user cannot resize it and it grows with its texts.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    cancel->setFocus();
}

void ClearHistoryDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // The red was chosen for the earlier palette and is stored in the button, so it has to be
    // chosen again for a light or dark change.
    if (event->type() == QEvent::PaletteChange) {
        form::markDestructive(clear_);
    }
}

}  // namespace vertavo
