#pragma once

#include "imaging/title_preview.h"

#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <cstdint>

class HandOff;

// What the posting dialog's rows say about the thumbnail, as they stand.
struct ThumbnailInputs {
    QString mode;        // "default", "select" or "ai"
    QString chosen_path; // "select": the path field as typed
    QString width;       // "ai": the size fields
    QString height;
    bool overlay = true;
    QString text_colour; // as the colour buttons hold them
    QString banner_colour;
    bool transparent = false;
};

// Everything that decides the thumbnail: the rows, the default picture and the article's title.
struct ThumbnailChoice : ThumbnailInputs {
    QString default_path; // DEFAULT_THUMBNAIL
    QString title;        // the selected article's title; empty without one
};

// What the preview draws for a choice at full size: the chosen file ("select"), the local file
// DEFAULT_THUMBNAIL names ("default") or a neutral sample of the typed size ("ai"); a sample stands
// in for a file that is missing. The title is drawn when the overlay is ticked and the run would
// draw it: the "default" mode posts a picture already on the site, untouched.
TitlePreviewRequest title_preview_request(const ThumbnailChoice& choice);

// A picture of the thumbnail a posting run would use, about 16:9 and as wide as its place, with a
// caption under it. Every change is drawn on the drawing thread; a newer change makes an older
// drawing stale, and the window never waits for one.
class ThumbnailPreviewPane : public QWidget {
    Q_OBJECT
public:
    ThumbnailPreviewPane(HandOff* hand_off, QWidget* parent = nullptr);

    // UI thread. Asks for the picture of `choice`; returns at once.
    void show_choice(const ThumbnailChoice& choice);

    QImage shown_picture() const { return m_shown; }
    QString caption() const;
    // Whether the picture shown is the one of the last choice at the current size.
    bool is_up_to_date() const { return m_up_to_date; }

Q_SIGNALS:
    // A drawing for the latest choice has been put up.
    void picture_shown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void request();
    void put_up(const TitlePreview& preview);
    QString caption_for(const TitlePreview& preview) const;

    HandOff* m_hand_off;
    QLabel* m_picture;
    QLabel* m_caption;
    TitlePreviewer m_previewer;
    ThumbnailChoice m_choice;
    bool m_have_choice = false;
    bool m_up_to_date = false;
    QImage m_shown;
};
