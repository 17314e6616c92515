#include "browse_field.h"

#include "native_dialogs.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

BrowseField::BrowseField(const QString& button_text, Chooser chooser, const QString& filter, QWidget* parent)
    : QWidget(parent), m_chooser(chooser), m_filter(filter), m_entry(new QLineEdit(this)),
      m_button(new QPushButton(button_text, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_entry, 1);
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &BrowseField::browse);
}

void BrowseField::browse() {
    // The chooser runs its own event loop, in which the dialog may be closed (hidden, destroyed
    // only once that loop has ended) or closed and destroyed; its answer then has nowhere to go.
    const QPointer<BrowseField> alive(this);
    const QPointer<QWidget> dialog = window();
    const bool dialog_shown = dialog->isVisible();
    const QString answer = m_chooser == Chooser::Folder ? native_dialogs::existing_directory(this)
                                                        : native_dialogs::open_file_name(this, m_filter);
    if (!alive || !dialog || (dialog_shown && !dialog->isVisible()))
        return;
    m_entry->setText(answer);
    Q_EMIT chosen(answer);
}
