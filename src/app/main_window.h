#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class LogView;
class QPushButton;

// The main window: the AI status line, the four dialog buttons and the activity log.
// Its close box calls the close handler instead of closing by itself.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Builds the widgets, top to bottom: status bar, button bar, log area.
    void build();
    void set_close_handler(std::function<void()> handler);

    // Built by setup_main_ui; null before.
    QLabel* ai_status_label = nullptr;
    QLabel* runs_label = nullptr; // how many runs are under way; empty when none
    QPushButton* csv_button = nullptr;
    QPushButton* html_button = nullptr;
    QPushButton* wp_button = nullptr;
    QPushButton* settings_button = nullptr;
    LogView* log_view = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> m_close_handler;
};
