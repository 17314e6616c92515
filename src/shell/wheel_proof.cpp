/*
 * Swallows wheel events on chosen widgets with an event filter, and leaves a dynamic property on
 * them that is_wheel_proof() looks for up the parent chain.
 */
#include "wheel_proof.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace {

class WheelBlocker : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

constexpr const char* wheel_proof_property = "wheel_proof";

} // namespace

void make_wheel_proof(QWidget* picker) {
    // The picker is the filter's parent, so Qt deletes the filter together with it.
    picker->installEventFilter(new WheelBlocker(picker));
    picker->setProperty(wheel_proof_property, true);
}

bool is_wheel_proof(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget())
        if (widget->property(wheel_proof_property).toBool())
            return true;
    return false;
}
