#pragma once

#include <QDialog>

class QPushButton;

namespace vertavo {

// The question before the history is cleared: "Clear all posture history?" once, as its
// heading, the note that settings and calibration are kept, and "Cancel" (the default, also
// Escape) beside the destructive "Clear history". No icon; sized to its texts.
class ClearHistoryDialog final : public QDialog {
    Q_OBJECT

  public:
    explicit ClearHistoryDialog(QWidget* parent);

    [[nodiscard]] QPushButton* clearButton() const { return clear_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    QPushButton* clear_;
};

}  // namespace vertavo
