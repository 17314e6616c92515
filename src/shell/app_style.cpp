/*
 * Wraps Qt's Fusion style to override one metric, passes the others through, and builds the label
 * font.
 */
#include "app_style.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>

namespace {

class TandrelStyle : public QProxyStyle {
public:
    TandrelStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_ScrollBarExtent)
            return 16;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

void install_app_style() {
    // QApplication takes ownership of the style and deletes it when another replaces it or the
    // application ends.
    QApplication::setStyle(new TandrelStyle);
}

QFont gothic_font(int point_size, bool bold) {
    QFont font(QStringLiteral("MS Gothic"), point_size);
    font.setBold(bold);
    return font;
}
