#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;

// Controls that another one covers whole while it is shown (the browser's
// start screen under its grid) are hidden meanwhile, so that assistive
// technology reads what the screen shows; they come back when it hides.
class CoveredControls : public QObject {
public:
    CoveredControls(QWidget* cover, std::vector<QWidget*> covered);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show(bool shown);
    std::vector<QPointer<QWidget>> covered_;
};
